# Tests of the console window against the simulated meters on a pseudo-terminal.
add_library(console_fixture STATIC console_fixture.cpp)
target_link_libraries(console_fixture PUBLIC meter_console_lib meter::sim Qt6::Test)
meter_warnings(console_fixture)

meter_qtest(console_parts_test SOURCES console_parts_test.cpp LIBS meter_console_lib)
meter_qtest(register_table_view_test SOURCES register_table_view_test.cpp LIBS meter_console_lib)
meter_qtest(window_startup_test SOURCES window_startup_test.cpp LIBS console_fixture BOTH_READERS)
meter_qtest(window_link_test SOURCES window_link_test.cpp LIBS console_fixture BOTH_READERS)
meter_qtest(window_polling_test SOURCES window_polling_test.cpp LIBS console_fixture BOTH_READERS)
meter_qtest(window_flood_test SOURCES window_flood_test.cpp serial_pty.cpp process_memory.cpp LIBS console_fixture BOTH_READERS)
meter_qtest(settings_file_test SOURCES settings_file_test.cpp LIBS console_fixture)
meter_qtest(window_language_test SOURCES window_language_test.cpp text_fit.cpp LIBS console_fixture)
meter_qtest(windows_language_test SOURCES windows_language_test.cpp text_fit.cpp LIBS console_fixture)
# The program itself, started as a child process.
meter_qtest(console_program_test SOURCES console_program_test.cpp LIBS Qt6::Gui)
add_dependencies(console_program_test meter-console)
target_compile_definitions(console_program_test PRIVATE METER_CONSOLE_PROGRAM="$<TARGET_FILE:meter-console>")
# Two floods at once on a small machine measure each other, not the window.
set_tests_properties(window_flood_test window_flood_test_qt_reader PROPERTIES RUN_SERIAL TRUE)
