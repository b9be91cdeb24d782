# Copies the sample data into a fresh folder, runs the program there and
# fails unless it exits with 0, wrote its log and kept its last frame (the
# sample draws its login screen through the OpenGL device), and that frame
# is not one flat colour.
file(REMOVE_RECURSE ${WORK})
file(COPY ${SAMPLE}/ DESTINATION ${WORK})
execute_process(COMMAND ${PROGRAM} -quitAfterFrames=30 WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result TIMEOUT 100 OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Talvor exited with ${result}")
endif()
if(NOT EXISTS ${WORK}/Talvor.ef)
  message(FATAL_ERROR "Talvor wrote no log")
endif()
file(READ ${WORK}/Talvor.ef log)
if(NOT log MATCHES "Game engine started" OR NOT log MATCHES "Game engine shut down")
  message(FATAL_ERROR "Talvor's game engine did not start and shut down: ${log}")
endif()
# Without a sound device the log says so in one line, and the sound
# libraries print nothing of their own.
if(log MATCHES "sound is silent" AND output MATCHES "ALSA lib|AL lib")
  message(FATAL_ERROR "Talvor's sound libraries printed their own lines: ${output}")
endif()
# The picture's path as this system writes it.
if(NOT EXISTS ${WORK}/shot/c0.bmp OR NOT log MATCHES "Wrote the last frame to shot/c0.bmp")
  message(FATAL_ERROR "Talvor kept no picture of its last frame: ${log}")
endif()
# The pixels after the 54-byte header: the title's text makes some of them
# differ from the first one.
file(READ ${WORK}/shot/c0.bmp first OFFSET 54 LIMIT 3 HEX)
file(READ ${WORK}/shot/c0.bmp pixels OFFSET 54 HEX)
string(REPLACE "${first}" "" others "${pixels}")
string(LENGTH "${others}" left)
if(left EQUAL 0)
  message(FATAL_ERROR "Talvor's last frame is one flat colour")
endif()
