list(APPEND VALDRUNE_CORE_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/client_script.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/start_game.cpp"
)
