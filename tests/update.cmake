# The updater's unpacking tool from outside, on archives made by other tools (the whole update
# of the real program is a window test: e2e.cmake).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET quillrow-unpack-update)
  add_test(NAME update_unpack_tool
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/update/unpack_tool.py $<TARGET_FILE:quillrow-unpack-update>)
  set_tests_properties(update_unpack_tool PROPERTIES TIMEOUT 120)
endif()
