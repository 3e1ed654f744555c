# Recording every reading to CSV and the trend window, drawn with QCustomPlot.
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
find_package(QCustomPlotQt6 REQUIRED)

target_sources(meter_console_lib PRIVATE
  main_window_recording.cpp
  recording_control.cpp
  recording_session.cpp
  trend_graph.cpp
  trend_series.cpp
  trend_viewport.cpp
  trend_window.cpp
)
target_link_libraries(meter_console_lib PUBLIC meter::recording QCustomPlotQt6::QCustomPlotQt6)
