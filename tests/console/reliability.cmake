# Fault runs of the real window, and the soak run.
meter_qtest(fault_runs_test SOURCES fault_runs_test.cpp serial_pty.cpp LIBS console_fixture Qt6::SerialPort BOTH_READERS)

# 50,000 reads take minutes, more under the sanitizers: .ci/run runs them once
# on the plain build (soak 50000); the suite keeps a short run, which under
# the sanitizers also gives LeakSanitizer a whole console life to check.
add_executable(soak soak.cpp)
target_link_libraries(soak PRIVATE meter_console_lib meter::sim)
meter_warnings(soak)
add_test(NAME soak_short COMMAND soak 1000)
set_tests_properties(soak_short PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
