# The built launcher page in the launcher's own web view (WebKitGTK) under Xvfb, once per window width: its look,
# its layout with a long error, and screenshots of it in the page tests' folder.
add_executable(page_webkit_tests "${CMAKE_CURRENT_SOURCE_DIR}/page/webkit/main.cpp"
                                 "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/harness.cpp"
                                 "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/site.cpp"
                                 "${CMAKE_CURRENT_SOURCE_DIR}/shell/webview/test_grants.cpp")
target_link_libraries(page_webkit_tests PRIVATE launcher_context launcher_assets shell PkgConfig::BROTLI)
target_compile_definitions(page_webkit_tests PRIVATE
                           VALDRUNE_PAGE_PROBE="${CMAKE_CURRENT_SOURCE_DIR}/page/webkit/probe.js")
foreach(width 920 720 520)
  add_test(NAME page_webkit_${width}
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/again-after-webkit-panic.sh"
                   "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh" $<TARGET_FILE:page_webkit_tests> ${width}
                   "${CMAKE_CURRENT_BINARY_DIR}/page")
  # A screen the window's size: the screen grabs take the window and no more.
  set_tests_properties(page_webkit_${width} PROPERTIES LABELS "webview;page" TIMEOUT 300
                       ENVIRONMENT "XVFB_SIZE=${width}x680x24")
endforeach()
