# The embedded page asset table, checked against the built page it was made from.
target_link_libraries(unit_tests PRIVATE launcher_assets PkgConfig::BROTLI OpenSSL::Crypto)
target_compile_definitions(unit_tests PRIVATE PAGE_DIR="${VALDRUNE_PAGE_DIR}")
