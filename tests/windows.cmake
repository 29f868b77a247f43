# The portable core cross-compiled for Windows (tests/windows) and its unit tests run under Wine.
find_program(VALDRUNE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(VALDRUNE_WINE wine)
if(VALDRUNE_MINGW_CXX AND VALDRUNE_WINE)
  include(ExternalProject)
  set(windows_build "${CMAKE_BINARY_DIR}/windows-core")
  ExternalProject_Add(windows_core
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}/windows"
    BINARY_DIR "${windows_build}"
    CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake"
               -DCMAKE_BUILD_TYPE=RelWithDebInfo
               "-DVALDRUNE_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               "-DVALDRUNE_GAME_HOST=${VALDRUNE_GAME_HOST}"
               "-DVALDRUNE_WERROR=${VALDRUNE_WERROR}"
    BUILD_BYPRODUCTS "${windows_build}/unit_tests.exe"
    INSTALL_COMMAND "")
  # Its own build knows which of these each object needs; this build only has to start it when any of the
  # files it may read has changed (a file added to a folder counts too).
  file(GLOB_RECURSE windows_inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false
       "${PROJECT_SOURCE_DIR}/src/*" "${PROJECT_SOURCE_DIR}/config/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/windows/*"
       "${CMAKE_CURRENT_SOURCE_DIR}/unit/*")
  ExternalProject_Add_StepDependencies(windows_core build ${windows_inputs}
                                       "${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake"
                                       "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/binary_bytes.bin")
  add_test(NAME windows_unit_tests
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/run-under-wine.sh" "${windows_build}/unit_tests.exe")
else()
  # The target stays, empty, so that ./x can build it on its own either way.
  add_custom_target(windows_core)
  add_test(NAME windows_unit_tests
           COMMAND sh -c "echo 'skipped: needs MinGW-w64 and Wine (scripts/install-deps.sh installs them)'; exit 77")
  set_tests_properties(windows_unit_tests PROPERTIES SKIP_RETURN_CODE 77)
endif()
set_tests_properties(windows_unit_tests PROPERTIES LABELS windows)
