# Runs the launcher in an empty folder: it must show that its files are
# missing and end with 0, touching nothing else.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Headless: with a display the message would wait for the user.
unset(ENV{DISPLAY})
execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Wendrel exited with ${result}")
endif()
# The missing-files message, in UTF-8.
string(FIND "${errors}" "缺少文件" found)
if(found EQUAL -1)
  message(FATAL_ERROR "Wendrel did not say its files are missing: ${errors}")
endif()
file(GLOB left ${WORK}/*)
if(left)
  message(FATAL_ERROR "Wendrel wrote into an empty folder: ${left}")
endif()
