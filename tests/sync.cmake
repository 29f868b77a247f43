# The synchronisation's unit tests start the fake game server as a subprocess.
target_compile_definitions(unit_tests PRIVATE
  VALDRUNE_FAKE_GAME_SERVER="${PROJECT_SOURCE_DIR}/tests/fixtures/fake_game_server.py")
