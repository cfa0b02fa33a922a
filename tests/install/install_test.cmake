# Installs the build into a fresh prefix, then configures, builds and runs programs of other
# projects against it: the consumer (tests/install/consumer), the program of README's library
# section (its output compared with the one the README shows) and the example programs
# (examples/library), each example on its sample data, its output compared with the one
# expected (tests/install/expected).
#   cmake -DBUILD=<build folder> -DSOURCE=<consumer folder> -DREADME=<README.md>
#         -DEXAMPLES=<examples folder> -DEXPECTED=<expected outputs folder> -DWORK=<scratch folder>
#         -P install_test.cmake
# With -DSHARED_FROM=<project source> (and -DCXX=<compiler>) the build is not taken from BUILD:
# the project is first configured and built with that compiler and BUILD_SHARED_LIBS=ON, and
# the test also checks what a shared runtime promises: an SONAME, the programs linked to it,
# only the namespace mg exported.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

if(SHARED_FROM)
  set(BUILD ${WORK}/build)
  run_step(${CMAKE_COMMAND} -S ${SHARED_FROM} -B ${BUILD} -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
           -DMG_BUILD_TESTS=OFF -DCMAKE_CXX_COMPILER=${CXX})
  run_step(${CMAKE_COMMAND} --build ${BUILD} --parallel 6)
endif()

# README's program: the first C++ block of its library section, and the block after "prints".
file(READ ${README} readme_text)
string(FIND "${readme_text}" "## Using the runtime in your own program" at)
if(at LESS 0)
  message(FATAL_ERROR "README.md has no section \"## Using the runtime in your own program\"")
endif()
string(SUBSTRING "${readme_text}" ${at} -1 section)
if(NOT section MATCHES "```cpp\n([^`]*)```\n\nprints\n\n```\n([^`]*)```")
  message(FATAL_ERROR "README's library section shows no program followed by what it prints")
endif()
set(readme_program "${CMAKE_MATCH_1}")
set(readme_output "${CMAKE_MATCH_2}")
file(WRITE ${WORK}/readme-source/main.cpp "${readme_program}")
file(WRITE ${WORK}/readme-source/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(ReadmeProgram LANGUAGES CXX)
find_package(Markgraft REQUIRED)
add_executable(readme main.cpp)
target_link_libraries(readme PRIVATE mg::runtime)
")

set(prefix ${WORK}/prefix)
run_step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(project consumer readme examples)
  if(project STREQUAL "consumer")
    set(source ${SOURCE})
  elseif(project STREQUAL "readme")
    set(source ${WORK}/readme-source)
  else()
    set(source ${EXAMPLES})
  endif()
  run_step(${CMAKE_COMMAND} -S ${source} -B ${WORK}/${project} -G Ninja -DCMAKE_PREFIX_PATH=${prefix})
  run_step(${CMAKE_COMMAND} --build ${WORK}/${project})
endforeach()
run_step(${WORK}/consumer/consumer)
run_step(${WORK}/readme/readme)
if(NOT step_output STREQUAL readme_output)
  message(FATAL_ERROR "README's program printed\n${step_output}\ninstead of what README shows:\n${readme_output}")
endif()

# Each example on its sample data: program, arguments (relative to the examples folder),
# expected output.
set(examples
  "csv_sort|data/people.csv age|csv_sort_age.txt"
  "csv_sort|data/people.csv city|csv_sort_city.txt"
  "word_count|data/texts|word_count.txt"
  "number_stats|data/numbers.txt|number_stats.txt")
foreach(example IN LISTS examples)
  string(REPLACE "|" ";" fields "${example}")
  list(GET fields 0 program)
  list(GET fields 1 arguments)
  list(GET fields 2 expected_file)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${WORK}/examples/${program} ${arguments} WORKING_DIRECTORY ${EXAMPLES}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(READ ${EXPECTED}/${expected_file} expected)
  if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "example ${program} ${arguments} (exit ${result}) printed\n${out}${err}\ninstead of\n${expected}")
  endif()
endforeach()

# The platform layer is private: no installed header is one of its own.
file(GLOB_RECURSE platform_headers RELATIVE ${prefix} ${prefix}/include/*)
list(FILTER platform_headers INCLUDE REGEX "/platform/")
if(platform_headers)
  message(FATAL_ERROR "the install carries platform headers: ${platform_headers}")
endif()

if(SHARED_FROM)
  find_program(READELF readelf REQUIRED)
  find_program(NM nm REQUIRED)
  file(GLOB libraries ${prefix}/lib*/libmg_runtime.so.*.*.*)
  list(LENGTH libraries count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the install holds no single shared runtime: ${libraries}")
  endif()
  run_step(${READELF} -d ${libraries})
  if(NOT step_output MATCHES "Library soname: \\[(libmg_runtime\\.so\\.[0-9.]+)\\]")
    message(FATAL_ERROR "the shared runtime has no SONAME:\n${step_output}")
  endif()
  set(soname ${CMAKE_MATCH_1})
  # The programs load the runtime by its SONAME, the installed tool included (from its own
  # prefix).
  foreach(program ${WORK}/consumer/consumer ${WORK}/examples/word_count ${prefix}/bin/mgraft)
    run_step(${READELF} -d ${program})
    if(NOT step_output MATCHES "Shared library: \\[${soname}\\]")
      message(FATAL_ERROR "${program} does not link ${soname}:\n${step_output}")
    endif()
  endforeach()
  run_step(${prefix}/bin/mgraft --version)
  # Every exported name is one of the namespace mg (or a table or guard of one).
  run_step(${NM} -D -C --defined-only ${libraries})
  string(REPLACE "\n" ";" symbols "${step_output}")
  set(foreign)
  foreach(line IN LISTS symbols)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
    if(NOT name MATCHES "^((typeinfo|typeinfo name|vtable|VTT|guard variable|TLS init function|TLS wrapper function) for )?mg::")
      list(APPEND foreign "${name}")
    endif()
  endforeach()
  if(foreign)
    message(FATAL_ERROR "the shared runtime exports names outside mg:\n${foreign}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
