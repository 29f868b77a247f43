# The launcher page in Debian's Chromium, driven by Playwright (tests/page, node_modules from scripts/install-deps.sh).
# It loads the built copy of the page (the launcher_page target, part of every build).
find_program(NODE_EXECUTABLE node REQUIRED)
add_test(NAME page_browser
  COMMAND "${NODE_EXECUTABLE}" --test page.test.mjs
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/tests/page")
set_tests_properties(page_browser PROPERTIES
  LABELS page
  TIMEOUT 300
  ENVIRONMENT "VALDRUNE_DIST_DIR=${VALDRUNE_DIST_DIR};VALDRUNE_GAME_HOST=${VALDRUNE_GAME_HOST};VALDRUNE_PAGE_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/page")
