# The libFuzzer programs built with clang in a tree of their own, each run once over its seed corpus.
add_test(NAME fuzz_targets_clang COMMAND "${PROJECT_SOURCE_DIR}/scripts/run-fuzz.sh" 0 "${CMAKE_BINARY_DIR}/fuzz-clang")
# Its build runs four compilers: CTest counts them among the tests it runs at once.
set_tests_properties(fuzz_targets_clang PROPERTIES LABELS clang TIMEOUT 1800 SKIP_RETURN_CODE 77
                     ENVIRONMENT "FUZZ_BUILD_JOBS=4" PROCESSORS 4)
