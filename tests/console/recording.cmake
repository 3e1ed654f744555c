# Recording and the trend window.
meter_qtest(trend_viewport_test SOURCES trend_viewport_test.cpp LIBS meter_console_lib)
