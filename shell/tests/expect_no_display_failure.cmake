# The shipped shell started where no display can be opened must print the one failure line, in
# the front end's form, and exit with a failure status.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${SHELL}
                RESULT_VARIABLE status ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout TIMEOUT 60)
if(status EQUAL 0)
  message(FATAL_ERROR "tallywise exited successfully without a display")
endif()
if(NOT stderr MATCHES "^\\[Tallywise:shell\\.startup\\] failed to run Tallywise: cannot open a display\n$")
  message(FATAL_ERROR "tallywise failed without its failure line; stderr was: ${stderr}")
endif()
