# The launcher page in Debian's Chromium, driven by Playwright (tests/page; its node_modules come from
# scripts/install-deps.sh). It loads the built copy of the page, brought up to date first, so that a bare ctest
# run after an edit in dist/ tests the edit.
add_test(NAME page_dist COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target launcher_page)
set_tests_properties(page_dist PROPERTIES FIXTURES_SETUP page_dist LABELS page)
add_test(NAME page_browser
  COMMAND "${NODE_EXECUTABLE}" --test page.test.mjs
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/tests/page")
set_tests_properties(page_browser PROPERTIES
  FIXTURES_REQUIRED page_dist
  LABELS page
  TIMEOUT 300
  ENVIRONMENT "VALDRUNE_PAGE_DIR=${VALDRUNE_PAGE_DIR};VALDRUNE_GAME_HOST=${VALDRUNE_GAME_HOST};VALDRUNE_PAGE_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/page")
