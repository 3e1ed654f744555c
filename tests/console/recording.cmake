# Recording and the trend window.
meter_qtest(trend_viewport_test SOURCES trend_viewport_test.cpp LIBS meter_console_lib)
meter_qtest(trend_graph_test SOURCES trend_graph_test.cpp LIBS meter_console_lib)
meter_qtest(window_recording_test SOURCES window_recording_test.cpp LIBS console_fixture)
meter_qtest(trend_window_test SOURCES trend_window_test.cpp LIBS console_fixture)
meter_qtest(recording_command_line_test SOURCES recording_command_line_test.cpp LIBS meter::recording Qt6::Core)
target_compile_definitions(recording_command_line_test PRIVATE METER_CONSOLE_PROGRAM="$<TARGET_FILE:meter-console>")
add_dependencies(recording_command_line_test meter-console)
