add_test(NAME clang_format COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-format.sh")
set_tests_properties(clang_format PROPERTIES LABELS lint SKIP_RETURN_CODE 77)
