# The updater from outside: the unpacking tool on archives made by other tools, and a whole
# update of the real program under Xvfb (version server on 127.0.0.1, swap, relaunch).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET quillrow-unpack-update)
  add_test(NAME update_unpack_tool
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/update/unpack_tool.py $<TARGET_FILE:quillrow-unpack-update>)
  set_tests_properties(update_unpack_tool PROPERTIES TIMEOUT 120)
endif()
if(TARGET quillrow-rts AND Python3_Interpreter_FOUND AND QUILLROW_XVFB AND QUILLROW_XDOTOOL AND QUILLROW_IMPORT)
  add_test(NAME e2e_update
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/e2e/update_e2e.py $<TARGET_FILE:quillrow-rts>
      ${PROJECT_SOURCE_DIR}/client/src/update/testdata/update_server.py)
  set_tests_properties(e2e_update PROPERTIES TIMEOUT 180)
endif()
