# Runs tolvdmi.exe save-window with absolute POSIX file names under Wine and
# checks that the saved window equals the image it read.
file(REMOVE ${OUT})
execute_process(COMMAND ${WINE} ${TOOL} --image ${IMAGE} save-window ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tolvdmi.exe failed (${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${IMAGE} ${OUT} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the saved window differs from ${IMAGE}")
endif()
