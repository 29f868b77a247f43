# The local asset server and the application state with its server slot.
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
list(APPEND VALDRUNE_CORE_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/request.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/server.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/../app_state.cpp"
)
list(APPEND VALDRUNE_CORE_LIBS PkgConfig::MICROHTTPD)
