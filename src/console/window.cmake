# The console window and the meter-console program.
add_library(meter_console_lib STATIC
  auto_refresh_check_box.cpp
  channel_panel_view.cpp
  combo_index.cpp
  connection_controller.cpp
  link_indicator.cpp
  main_window.cpp
  period_timer.cpp
  poller.cpp
  port_combo_box.cpp
  register_table_view.cpp
  settings_store.cpp
)
target_include_directories(meter_console_lib PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(meter_console_lib PUBLIC meter::registers meter_serial Qt6::Widgets)
meter_warnings(meter_console_lib)

add_executable(meter-console main.cpp)
# --simulate serves simulated meters from inside the program.
target_link_libraries(meter-console PRIVATE meter_console_lib meter::sim)
meter_warnings(meter-console)
set_target_properties(meter-console PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
