# The console window and the meter-console program.
add_library(meter_console_lib STATIC
  auto_refresh_check_box.cpp
  channel_panel_view.cpp
  combo_index.cpp
  connection_controller.cpp
  ini_file.cpp
  language_switcher.cpp
  link_indicator.cpp
  main_window.cpp
  operator_choices.cpp
  period_timer.cpp
  poller.cpp
  port_combo_box.cpp
  register_table_view.cpp
  settings_status_label.cpp
  settings_store.cpp
  status_line_label.cpp
)
target_include_directories(meter_console_lib PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(meter_console_lib PUBLIC meter::registers meter_serial Qt6::Widgets)
meter_warnings(meter_console_lib)

# The English translation, built into the library as :/i18n/meter_console_en.qm
# so that the program finds it wherever it is installed. The texts of every
# window under src/ are gathered into the .ts file by
# tools/update-translations.sh, or the same way by the update_translations target.
file(GLOB_RECURSE meter_translated_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h)
qt_add_translations(meter_console_lib
  TS_FILES ${PROJECT_SOURCE_DIR}/translations/meter_console_en.ts
  SOURCES ${meter_translated_sources}
  LUPDATE_OPTIONS -locations relative -source-language zh_CN -target-language en
  RESOURCE_PREFIX /i18n
)

add_executable(meter-console main.cpp)
# --simulate serves simulated meters from inside the program.
target_link_libraries(meter-console PRIVATE meter_console_lib meter::sim)
meter_warnings(meter-console)
set_target_properties(meter-console PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
install(TARGETS meter-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
