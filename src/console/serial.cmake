# The serial link: the port on its reader thread, port numbers to devices, and
# the status-bar texts for link events.
add_library(meter_serial STATIC
  serial_link.cpp
  port_resolver.cpp
  link_status.cpp
)
target_include_directories(meter_serial PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(meter_serial PUBLIC Qt6::Core Qt6::SerialPort meter::protocol)
