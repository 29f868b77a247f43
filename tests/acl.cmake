# The permission model and the launcher's permission data; no display needed.
file(GLOB acl_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/acl/*.cpp")
add_executable(acl_tests ${acl_test_sources})
target_link_libraries(acl_tests PRIVATE launcher_config GTest::gtest_main)
valdrune_display_free_test(acl_tests)
