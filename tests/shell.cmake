# The shell's tests: display-free unit tests of shell_core, and the real web view under a fresh Xvfb per
# scenario.
file(GLOB shell_unit_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/shell/unit/*.cpp")
add_executable(shell_unit_tests ${shell_unit_sources})
target_include_directories(shell_unit_tests PRIVATE "${PROJECT_SOURCE_DIR}/shell")
target_link_libraries(shell_unit_tests PRIVATE shell_core PkgConfig::BROTLI GTest::gtest GTest::gtest_main)
valdrune_display_free_test(shell_unit_tests)

# The real web view: each scenario in its own process on its own Xvfb.
file(GLOB shell_webview_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/*.cpp")
add_executable(shell_webview_tests ${shell_webview_sources})
# The hostile-page scenario also reaches into the web view itself, as an attacker stronger than any page.
target_link_libraries(shell_webview_tests PRIVATE shell PkgConfig::WEBKIT PkgConfig::BROTLI)
# The app-scheme scenario reads the bridge's message limit where the shell keeps it.
target_include_directories(shell_webview_tests PRIVATE "${PROJECT_SOURCE_DIR}/shell")
set(with_xvfb "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh")
foreach(scenario bridge windows hostile app_scheme)
  add_test(NAME shell_webview_${scenario} COMMAND "${with_xvfb}" $<TARGET_FILE:shell_webview_tests> ${scenario})
endforeach()
add_test(NAME shell_webview_exit
         COMMAND sh -c "\"$0\" \"$1\" exit; code=$?; [ $code -eq 7 ] || { echo \"exit code $code, expected 7\"; exit 1; }"
                 "${with_xvfb}" $<TARGET_FILE:shell_webview_tests>)
set_tests_properties(shell_webview_bridge shell_webview_windows shell_webview_exit shell_webview_hostile
                     shell_webview_app_scheme PROPERTIES LABELS webview TIMEOUT 300)
