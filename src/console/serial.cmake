# The serial link: a facade over a reader thread (the POSIX reader or Qt
# SerialPort's), the port lock, port numbers to devices, and the status-bar
# texts for link events.
add_library(meter_serial STATIC
  serial_link.cpp
  reader_channel.cpp
  reader_choice.cpp
  reader_thread.cpp
  qt_serial_reader.cpp
  line_rate_gauge.cpp
  link_failure.cpp
  port_resolver.cpp
  link_status.cpp
  link_address.cpp
)
if(UNIX)
  target_sources(meter_serial PRIVATE posix_serial_reader.cpp port_lock.cpp tcp_reader.cpp stream_framing.cpp)
endif()
target_include_directories(meter_serial PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(meter_serial PUBLIC Qt6::Core Qt6::SerialPort meter::protocol)
meter_warnings(meter_serial)
