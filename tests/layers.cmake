# Each layer linked whole with only what its target declares, so an arrow the build does not allow fails here.
foreach(layer shell_core launcher_base launcher_json url launcher_settings launcher_store launcher_sync
              launcher_local_server launcher_state launcher_game_window launcher_core launcher_config)
  add_executable(layer_check_${layer} "${CMAKE_CURRENT_SOURCE_DIR}/layers/main.cpp")
  target_link_libraries(layer_check_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  add_dependencies(display_free_tests layer_check_${layer})
endforeach()

# The display-free programs load neither GTK nor WebKitGTK.
add_test(NAME no_display_libraries
         COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-no-display.sh" $<TARGET_FILE:unit_tests>
                 $<TARGET_FILE:shell_unit_tests> $<TARGET_FILE:acl_tests> $<TARGET_FILE:layer_check_launcher_core>)
set_tests_properties(no_display_libraries PROPERTIES LABELS unit)

# Each layer sees only the headers of the layers its target declares: a header of an undeclared layer is not
# found. Per row: the layer, a header it may include, one it may not. The first half of a row shows that the
# compile works with the layer's include roots, so the second fails for the missing arrow alone.
set(include_rows
    "url|url/url.h|base/text.h"
    "shell_core|url/url.h|base/text.h"
    "launcher_base|base/text.h|json/value.h"
    "launcher_settings|json/record.h|store/settings_store.h"
    "launcher_store|settings/settings.h|local_server/server.h"
    "launcher_store|store/data_folders.h|sync/synchronise.h"
    "launcher_sync|store/data_folders.h|store/settings_store.h"
    "launcher_sync|base/file_io.h|settings/settings.h"
    "launcher_sync|url/url.h|local_server/server.h"
    "launcher_local_server|base/file_io.h|settings/settings.h"
    "launcher_game_window|app/app_state.h|app/commands.h"
    "launcher_state|local_server/server.h|sync/synchronise.h")
foreach(row IN LISTS include_rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 layer)
  set(includes "$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>")
  set(definitions "$<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>")
  foreach(kind allowed forbidden)
    if(kind STREQUAL "allowed")
      list(GET row 1 header)
    else()
      list(GET row 2 header)
    endif()
    string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
    set(probe "${CMAKE_CURRENT_BINARY_DIR}/include_check/${name}.cpp")
    file(WRITE "${probe}" "#include \"${header}\"\n")
    add_test(NAME include_${kind}_${name}
             COMMAND "${CMAKE_CXX_COMPILER}" -std=c++23 -fsyntax-only "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
                     "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>" "${probe}"
             COMMAND_EXPAND_LISTS)
    set_tests_properties(include_${kind}_${name} PROPERTIES LABELS unit)
    if(kind STREQUAL "forbidden")
      set_tests_properties(include_${kind}_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
    endif()
  endforeach()
endforeach()
