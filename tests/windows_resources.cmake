add_test(NAME windows_resources
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-windows-resources.sh" "${CMAKE_BINARY_DIR}/windows"
                 "${PROJECT_VERSION}")
set_tests_properties(windows_resources PROPERTIES LABELS lint SKIP_RETURN_CODE 77)
