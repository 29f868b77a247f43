# The shell's tests: display-free unit tests against the sanitizer build of shell_core, and the real web view
# under a fresh Xvfb per scenario.
file(GLOB shell_unit_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/shell/unit/*.cpp")
add_executable(shell_unit_tests ${shell_unit_sources})
target_include_directories(shell_unit_tests PRIVATE "${PROJECT_SOURCE_DIR}/shell")
target_link_libraries(shell_unit_tests PRIVATE shell_core_asan GTest::gtest GTest::gtest_main)
gtest_discover_tests(shell_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
