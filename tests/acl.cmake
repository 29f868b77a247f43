# The permission model and the launcher's permission data; no display needed, built with the sanitizers.
file(GLOB acl_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/acl/*.cpp")
add_executable(acl_tests ${acl_test_sources})
target_link_libraries(acl_tests PRIVATE launcher_config_asan GTest::gtest_main)
gtest_discover_tests(acl_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
