# Installs the build into a fresh prefix, then configures, builds and runs a program of
# another project against it (tests/install/consumer).
#   cmake -DBUILD=<build folder> -DSOURCE=<consumer folder> -DWORK=<scratch folder> -P install_test.cmake
file(REMOVE_RECURSE ${WORK})
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD};--prefix;${WORK}/prefix"
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${WORK}/consumer;-G;Ninja;-DCMAKE_PREFIX_PATH=${WORK}/prefix"
    "${CMAKE_COMMAND};--build;${WORK}/consumer"
    "${WORK}/consumer/consumer")
  execute_process(COMMAND ${step} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${step}\n${out}\n${err}")
  endif()
endforeach()
# The platform layer is private: no installed header is one of its own.
file(GLOB_RECURSE platform_headers RELATIVE ${WORK}/prefix ${WORK}/prefix/include/*)
list(FILTER platform_headers INCLUDE REGEX "/platform/")
if(platform_headers)
  message(FATAL_ERROR "the install carries platform headers: ${platform_headers}")
endif()
file(REMOVE_RECURSE ${WORK})
