# The traffic window: the monitor fed by the link, its list, its counters.
target_sources(meter_console_lib PRIVATE
  cached_glyphs.cpp
  frame_counts_label.cpp
  traffic_counters_panel.cpp
  traffic_feed.cpp
  traffic_list_view.cpp
  traffic_model.cpp
  traffic_window.cpp
)
target_link_libraries(meter_console_lib PUBLIC meter::traffic)
