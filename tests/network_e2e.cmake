# The real executable in a network match under Xvfb, against the scripted match server.
if(TARGET quillrow-rts)
  find_package(Python3 COMPONENTS Interpreter)
  find_program(QUILLROW_XVFB Xvfb)
  find_program(QUILLROW_XDOTOOL xdotool)
  find_program(QUILLROW_XWININFO xwininfo)
  find_program(QUILLROW_IMPORT import)
  if(Python3_Interpreter_FOUND AND QUILLROW_XVFB AND QUILLROW_XDOTOOL AND QUILLROW_XWININFO AND QUILLROW_IMPORT)
    add_test(NAME e2e_connect
      COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/connect_e2e.py $<TARGET_FILE:quillrow-rts>
        ${CMAKE_CURRENT_SOURCE_DIR}/netserver/match_server.py)
    set_tests_properties(e2e_connect PROPERTIES TIMEOUT 180)
  endif()
endif()
