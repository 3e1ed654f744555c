# The no-reply and checksum alarms, stale values and the fate of a write.
meter_qtest(line_watch_test SOURCES line_watch_test.cpp LIBS meter_console_lib)
meter_qtest(window_line_watch_test SOURCES window_line_watch_test.cpp LIBS console_fixture)
