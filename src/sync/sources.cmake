# Client file synchronisation: records, HTTP client, file check and hash index, report, update check,
# synchronisation and downloads.
pkg_check_modules(VALDRUNE_CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(TBB REQUIRED)

list(APPEND VALDRUNE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hashing_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manifest_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/synchronise.cpp
)
list(APPEND VALDRUNE_CORE_LIBS PkgConfig::VALDRUNE_CURL OpenSSL::Crypto TBB::tbb)
