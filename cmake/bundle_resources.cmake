# The bot SDK and the starter bots ship in the application bundle's Resources folder, where the
# game looks for them beside its executable. Copied file by file at build time, so edits reach
# the bundle and Python's caches in the source tree do not.
set(QUILLROW_BUNDLE_RESOURCES ${PROJECT_BINARY_DIR}/Quillrow-RTS.app/Contents/Resources)
file(GLOB_RECURSE QUILLROW_BOT_RESOURCES CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/resources
  ${PROJECT_SOURCE_DIR}/resources/sdk/*.py ${PROJECT_SOURCE_DIR}/resources/sdk/*.md
  ${PROJECT_SOURCE_DIR}/resources/bots/*.py)
set(QUILLROW_BUNDLED_BOT_FILES)
foreach(rel IN LISTS QUILLROW_BOT_RESOURCES)
  set(dest ${QUILLROW_BUNDLE_RESOURCES}/${rel})
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/${rel} ${dest}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/${rel})
  list(APPEND QUILLROW_BUNDLED_BOT_FILES ${dest})
endforeach()
add_custom_target(quillrow_bot_resources ALL DEPENDS ${QUILLROW_BUNDLED_BOT_FILES})
