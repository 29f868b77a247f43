# Packaging: what `cmake --install` puts in place, and a configure step with the tests turned off.
# `cmake --install` into a temporary prefix: the program, its desktop entry and its icons.
add_test(NAME install_layout COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-install.sh" "${CMAKE_BINARY_DIR}")
set_tests_properties(install_layout PROPERTIES LABELS packaging)

# With tests off, configuring needs none of the test tools.
add_test(NAME configure_without_tests
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-configure-without-tests.sh" "${PROJECT_SOURCE_DIR}")
set_tests_properties(configure_without_tests PROPERTIES LABELS packaging)
