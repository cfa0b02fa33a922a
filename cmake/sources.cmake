# The source lists of the runtime library and the tool, shared by the main build and the
# fuzz project (fuzz/CMakeLists.txt), so both always compile the same files.
#
# Before including this file, set MG_ROOT to the repository root. Every list holds paths
# relative to it; mg_prefix_paths() turns a list into absolute paths.
#
# A new .cpp or .hpp goes into exactly one list here; configure fails when one under
# runtime/ or tool/ is in none (mg_check_listed() below).

if(NOT DEFINED MG_ROOT)
  message(FATAL_ERROR "set MG_ROOT to the repository root before including sources.cmake")
endif()

# The runtime library without its operating-system layer.
set(MG_RUNTIME_SOURCES
  runtime/version.cpp
  runtime/values/dyn.cpp
  runtime/values/dyn_arithmetic.cpp
  runtime/values/dyn_bitwise.cpp
  runtime/values/dyn_comparison.cpp
  runtime/values/dyn_containers.cpp
  runtime/values/globals.cpp
  runtime/values/reports.cpp
  runtime/values/shared_payloads.cpp
  runtime/values/text.cpp
  runtime/values/text_operations.cpp
  runtime/arrays/array.cpp
  runtime/arrays/array_operations.cpp
  runtime/arrays/array_sets.cpp
  runtime/arrays/array_sort.cpp
  runtime/arrays/array_utils.cpp
  runtime/arrays/head_meta.cpp
  runtime/arrays/key_list.cpp
  runtime/arrays/line_file.cpp
  runtime/fs/directories.cpp
  runtime/fs/files.cpp
  runtime/fs/path_texts.cpp
  runtime/util/console.cpp
  runtime/util/convert.cpp
  runtime/util/numeric.cpp
  runtime/util/owned.cpp
  runtime/util/process.cpp
  runtime/util/strings.cpp
  runtime/typed/int_array.cpp
  runtime/typed/real_array.cpp
  runtime/typed/typed_array.cpp
  runtime/typed/typed_conversions.cpp
  runtime/typed/typed_dyn.cpp
  # The platform layer's portable part: the Env interface and the policy over it. It
  # includes no system header and calls the system only through the Env in force
  # (env.hpp, os.hpp) and signals.hpp.
  runtime/platform/command_line.cpp
  runtime/platform/directory_listing.cpp
  runtime/platform/env.cpp
  runtime/platform/file_replacer.cpp
  runtime/platform/journal.cpp
  runtime/platform/os.cpp
  runtime/platform/status.cpp
  runtime/platform/stdio_streams.cpp
  runtime/platform/stop_signals.cpp
  runtime/platform/temporary_files.cpp)

# The platform layer's system side: one folder per operating system (its Env, signals and
# start-up), chosen by the target. The headers of a side are private to it.
set(MG_PLATFORM_POSIX_SOURCES
  runtime/platform/posix/posix_env.cpp
  runtime/platform/posix/posix_env_paths.cpp
  runtime/platform/posix/posix_file_identity.cpp
  runtime/platform/posix/signals_posix.cpp
  runtime/platform/posix/startup_posix.cpp)
set(MG_PLATFORM_POSIX_HEADERS
  runtime/platform/posix/posix_env.hpp
  runtime/platform/posix/stat_posix.hpp)
set(MG_PLATFORM_WINDOWS_SOURCES
  runtime/platform/windows/console_windows.cpp
  runtime/platform/windows/signals_windows.cpp
  runtime/platform/windows/startup_windows.cpp
  runtime/platform/windows/win32.cpp
  runtime/platform/windows/windows_env.cpp
  runtime/platform/windows/windows_env_paths.cpp
  runtime/platform/windows/windows_file_identity.cpp)
set(MG_PLATFORM_WINDOWS_HEADERS
  runtime/platform/windows/win32.hpp
  runtime/platform/windows/windows_env.hpp)
if(WIN32)
  set(MG_PLATFORM_SOURCES ${MG_PLATFORM_WINDOWS_SOURCES})
  set(MG_PLATFORM_HEADERS ${MG_PLATFORM_WINDOWS_HEADERS})
else()
  set(MG_PLATFORM_SOURCES ${MG_PLATFORM_POSIX_SOURCES})
  set(MG_PLATFORM_HEADERS ${MG_PLATFORM_POSIX_HEADERS})
endif()

# Headers installed with the library: everything but the platform layer, which is private
# (no installed header includes one of its headers: fs/ hands out a handle of its own).
set(MG_RUNTIME_PUBLIC_HEADERS
  runtime/runtime.hpp
  runtime/version.hpp
  runtime/values/dyn.hpp
  runtime/values/format.hpp
  runtime/values/globals.hpp
  runtime/values/reports.hpp
  runtime/values/text.hpp
  runtime/arrays/array.hpp
  runtime/arrays/array_utils.hpp
  runtime/arrays/key_list.hpp
  runtime/fs/directories.hpp
  runtime/fs/file_status.hpp
  runtime/fs/files.hpp
  runtime/fs/fs.hpp
  runtime/fs/path_texts.hpp
  runtime/util/console.hpp
  runtime/util/convert.hpp
  runtime/util/function_ref.hpp
  runtime/util/numeric.hpp
  runtime/util/owned.hpp
  runtime/util/process.hpp
  runtime/util/strings.hpp
  runtime/util/util.hpp
  runtime/typed/int_array.hpp
  runtime/typed/real_array.hpp
  runtime/typed/text_keeper.hpp
  runtime/typed/typed_array.hpp
  runtime/typed/typed_dyn.hpp)

# Headers never installed: the runtime's internal ones and the platform layer's, which the
# tool, built in the same tree, includes too.
set(MG_RUNTIME_PRIVATE_HEADERS
  runtime/arrays/key_decimal.hpp
  runtime/values/dyn_support.hpp
  runtime/values/shared_payloads.hpp
  runtime/platform/command_line.hpp
  runtime/platform/directory_listing.hpp
  runtime/platform/env.hpp
  runtime/platform/env_wrapper.hpp
  runtime/platform/file_identity.hpp
  runtime/platform/file_replacer.hpp
  runtime/platform/journal.hpp
  runtime/platform/os.hpp
  runtime/platform/os_calls.hpp
  runtime/platform/signals.hpp
  runtime/platform/startup.hpp
  runtime/platform/status.hpp
  runtime/platform/stdio_streams.hpp
  runtime/platform/stop_signals.hpp
  runtime/platform/file_info.hpp
  runtime/platform/temporary_files.hpp
  runtime/platform/utf8.hpp)

# The tool without its driver: the library mgraft_core, linked by mgraft, the tool's tests
# and the fuzz targets.
set(MG_TOOL_SOURCES
  tool/block_shape.cpp
  tool/exclude.cpp
  tool/globals.cpp
  tool/json_lines.cpp
  tool/options.cpp
  tool/named_pages.cpp
  tool/page_edit.cpp
  tool/page_pool.cpp
  tool/page_update.cpp
  tool/prepend.cpp
  tool/report.cpp
  tool/settings.cpp
  tool/source_block.cpp
  tool/target_file.cpp
  tool/unified_diff.cpp
  tool/walk.cpp)
set(MG_TOOL_HEADERS
  tool/block_shape.hpp
  tool/exclude.hpp
  tool/json_lines.hpp
  tool/mgraft.hpp
  tool/options.hpp
  tool/named_pages.hpp
  tool/page_edit.hpp
  tool/page_pool.hpp
  tool/page_update.hpp
  tool/prepend.hpp
  tool/report.hpp
  tool/settings.hpp
  tool/source_block.hpp
  tool/target_file.hpp
  tool/unified_diff.hpp
  tool/walk.hpp)
# The driver: main() and the usage text.
set(MG_TOOL_MAIN tool/main.cpp)

# mg_prefix_paths(<out-var> <list>...): the paths of the lists made absolute under MG_ROOT.
function(mg_prefix_paths out)
  set(paths)
  foreach(path IN LISTS ARGN)
    list(APPEND paths ${MG_ROOT}/${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# mg_check_listed(DIR <dir> GLOBS <pattern>... LISTS <list>... [IN_DIR] [WHERE <file>]):
# fails configure when a file under MG_ROOT/<dir> that matches one of the patterns is in none
# of the lists, so a new file cannot be left out of the build unnoticed. The lists hold paths
# relative to MG_ROOT, or to MG_ROOT/<dir> with IN_DIR; WHERE names the file that holds them. The glob only checks the lists; it never decides what is built. A listed file
# that does not exist is already an error of the build itself.
function(mg_check_listed)
  cmake_parse_arguments(PARSE_ARGV 0 arg "IN_DIR" "DIR;WHERE" "GLOBS;LISTS")
  if(NOT arg_WHERE)
    set(arg_WHERE ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  endif()
  set(listed)
  foreach(list IN LISTS arg_LISTS)
    foreach(file IN LISTS ${list})
      if(arg_IN_DIR)
        set(file ${arg_DIR}/${file})
      endif()
      list(APPEND listed ${file})
    endforeach()
  endforeach()
  set(patterns)
  foreach(pattern IN LISTS arg_GLOBS)
    list(APPEND patterns ${MG_ROOT}/${arg_DIR}/${pattern})
  endforeach()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${MG_ROOT} ${patterns})
  set(missing)
  foreach(file IN LISTS found)
    if(NOT file IN_LIST listed)
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    list(JOIN arg_LISTS ", " lists)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "these files are in no source list; add each to one of ${lists} "
            "in ${arg_WHERE}:\n  ${text}")
  endif()
endfunction()
