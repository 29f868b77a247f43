# The launcher's commands through the real bridge and permission tables, on the real web view under Xvfb.
add_executable(launcher_bridge_tests "${CMAKE_CURRENT_SOURCE_DIR}/launcher/bridge_test.cpp"
                                     "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/harness.cpp"
                                     "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/site.cpp"
                                     "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/test_grants.cpp")
target_link_libraries(launcher_bridge_tests PRIVATE launcher_startup launcher_store PkgConfig::BROTLI)
add_test(NAME launcher_bridge COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh" $<TARGET_FILE:launcher_bridge_tests>)
set_tests_properties(launcher_bridge PROPERTIES LABELS webview TIMEOUT 300)
