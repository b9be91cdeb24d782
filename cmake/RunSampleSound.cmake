# Runs the sample with the sound device through OpenAL Soft's file output:
# the program must choose the real sound layer, say so in its log, and the
# device must have written its output file, and not silence alone.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SAMPLE}/ DESTINATION ${WORK})
file(WRITE ${WORK}/alsoft.conf "[general]\nchannels=stereo\n[wave]\nfile=${WORK}/out.wav\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ALSOFT_CONF=${WORK}/alsoft.conf ALSOFT_DRIVERS=wave
                        ${PROGRAM} -quitAfterFrames=60
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result TIMEOUT 100)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Talvor exited with ${result}")
endif()
file(READ ${WORK}/Talvor.ef log)
if(NOT log MATCHES "Sound: OpenAL output device" OR NOT log MATCHES "Game engine shut down")
  message(FATAL_ERROR "Talvor did not start its sound on OpenAL: ${log}")
endif()
if(NOT EXISTS ${WORK}/out.wav)
  message(FATAL_ERROR "OpenAL's file output wrote nothing")
endif()
# The login screen's music plays from its first ticks: what follows the
# file's header is not digital silence.
file(READ ${WORK}/out.wav played OFFSET 100 HEX)
if(played STREQUAL "" OR played MATCHES "^0+$")
  message(FATAL_ERROR "OpenAL's file output holds only silence")
endif()
