# The traffic window and --trace against the simulated meters.
meter_qtest(cached_glyphs_test SOURCES cached_glyphs_test.cpp LIBS console_fixture)
meter_qtest(traffic_window_test SOURCES traffic_window_test.cpp LIBS console_fixture)
target_compile_definitions(traffic_window_test PRIVATE METER_CONSOLE_PROGRAM="$<TARGET_FILE:meter-console>")
add_dependencies(traffic_window_test meter-console)
add_executable(traffic_screenshot traffic_screenshot.cpp)
target_link_libraries(traffic_screenshot PRIVATE console_fixture)
meter_warnings(traffic_screenshot)
