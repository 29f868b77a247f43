# The launcher page compiled into the program: embed_assets compresses the built page folder and generates the
# asset table source; launcher_assets is the library that holds it.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
find_package(OpenSSL REQUIRED)

add_executable(embed_assets "${CMAKE_CURRENT_LIST_DIR}/tools/embed_assets.cpp")
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto fmt::fmt)

if(NOT DEFINED VALDRUNE_PAGE_DIR)
  set(VALDRUNE_PAGE_DIR "${PROJECT_SOURCE_DIR}/dist")
endif()
if(NOT EXISTS "${VALDRUNE_PAGE_DIR}/index.html")
  return()  # no page to embed yet
endif()
file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${VALDRUNE_PAGE_DIR}/*")

set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${generated}/embedded_assets.cpp" "${generated}/embedded_assets.S"
  COMMAND embed_assets "${VALDRUNE_PAGE_DIR}" "${generated}"
  DEPENDS embed_assets ${page_files} ${VALDRUNE_PAGE_DEPENDS}
  COMMENT "Compressing the launcher page"
  VERBATIM)

add_library(launcher_assets STATIC "${generated}/embedded_assets.cpp" "${generated}/embedded_assets.S")
target_include_directories(launcher_assets PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
