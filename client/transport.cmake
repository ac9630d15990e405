# UDP game transport (netcode client and packet framing): no window, so tools, tests and fuzz
# targets use it alone.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
quillrow_sources(TRANSPORT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/transport)
add_library(quillrow_transport STATIC ${TRANSPORT_SOURCES})
target_include_directories(quillrow_transport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(quillrow_transport PUBLIC quillrow_engine PkgConfig::SODIUM)

# The transport's tests need no window; some talk to the Python test server in tests/netserver.
quillrow_tests(transport_tests ${CMAKE_CURRENT_LIST_DIR}/src/transport quillrow_transport nlohmann_json::nlohmann_json)
