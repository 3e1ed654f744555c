meter_qtest(serial_link_test SOURCES serial_link_test.cpp serial_pty.cpp LIBS meter_serial meter::protocol)
meter_qtest(port_resolver_test SOURCES port_resolver_test.cpp LIBS meter_serial)
meter_qtest(link_status_test SOURCES link_status_test.cpp LIBS meter_serial)
