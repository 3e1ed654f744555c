# Recording and the trend window.
meter_qtest(trend_viewport_test SOURCES trend_viewport_test.cpp LIBS meter_console_lib)
meter_qtest(window_recording_test SOURCES window_recording_test.cpp LIBS console_fixture)
meter_qtest(trend_window_test SOURCES trend_window_test.cpp LIBS console_fixture)
