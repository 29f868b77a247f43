# Each layer linked whole with only what its target declares, so an arrow the build does not allow fails here.
foreach(layer shell_core launcher_base launcher_json url launcher_settings launcher_sync launcher_local_server
              launcher_state launcher_game_window launcher_core launcher_config)
  add_executable(layer_check_${layer} "${CMAKE_CURRENT_SOURCE_DIR}/layers/main.cpp")
  target_link_libraries(layer_check_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  add_dependencies(display_free_tests layer_check_${layer})
endforeach()

# The display-free programs load neither GTK nor WebKitGTK.
add_test(NAME no_display_libraries
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-no-display.sh" $<TARGET_FILE:unit_tests>
                 $<TARGET_FILE:shell_unit_tests> $<TARGET_FILE:acl_tests> $<TARGET_FILE:layer_check_launcher_core>)
set_tests_properties(no_display_libraries PROPERTIES LABELS unit)
