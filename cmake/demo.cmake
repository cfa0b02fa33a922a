# Copies the example site to a fresh folder and runs "mgraft -r menu.html" there,
# so the site kept in the repository stays pristine; then shows what changed.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SITE}/ DESTINATION ${WORK})
message(STATUS "Running: mgraft -r menu.html  (in ${WORK})")
execute_process(COMMAND ${MGRAFT} -r menu.html WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mgraft exited with ${rc}")
endif()
find_program(DIFF diff)
if(DIFF)
  message(STATUS "What changed (diff -ru between the pristine site and the updated copy):")
  execute_process(COMMAND ${DIFF} -ru -x graftcfg.ini . ${WORK}
                  WORKING_DIRECTORY ${SITE})
endif()
message(STATUS "The updated site is in ${WORK}")
