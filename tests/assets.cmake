# The embedded page asset table, checked against the built page it was made from.
pkg_check_modules(TEST_BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(OpenSSL REQUIRED)
target_link_libraries(unit_tests PRIVATE launcher_assets PkgConfig::TEST_BROTLI OpenSSL::Crypto)
target_compile_definitions(unit_tests PRIVATE PAGE_DIR="${VALDRUNE_PAGE_DIR}")
