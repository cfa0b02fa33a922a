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
file(REMOVE_RECURSE ${WORK})
