# End to end: the built launcher on a fresh Xvfb per scenario, driven from outside by tests/e2e/e2e.py
# (files, loopback HTTP, xdotool, screenshots). The bind() shim is preloaded into the launcher by one scenario.
add_library(e2e_bind_shim MODULE "${CMAKE_CURRENT_SOURCE_DIR}/e2e/bind_shim.c")
target_link_libraries(e2e_bind_shim PRIVATE ${CMAKE_DL_LIBS})
# glibc declares bind() with a transparent union and dlsym() returns an object pointer: both only ISO-pedantic.
target_compile_options(e2e_bind_shim PRIVATE -Wno-pedantic)
set_target_properties(e2e_bind_shim PROPERTIES PREFIX "")

set(e2e_driver "${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.py")
set(e2e_scenarios defaults first_sync second_start repair play path_escape server_down bind_failure two_launchers
                  three_launchers)
foreach(scenario IN LISTS e2e_scenarios)
  set(extra)
  if(scenario STREQUAL "bind_failure")
    set(extra $<TARGET_FILE:e2e_bind_shim>)
  endif()
  add_test(NAME e2e_${scenario}
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh" "${Python3_EXECUTABLE}" "${e2e_driver}"
                   $<TARGET_FILE:brisgard> ${scenario} ${extra})
  # Room for three launcher windows side by side.
  set(screen)
  if(scenario MATCHES "_launchers$")
    set(screen ";XVFB_SIZE=2900x900x24")
  endif()
  set_tests_properties(e2e_${scenario} PROPERTIES
    LABELS e2e
    TIMEOUT 400
    ENVIRONMENT "VALDRUNE_GAME_HOST=${VALDRUNE_GAME_HOST}${screen}")
endforeach()
