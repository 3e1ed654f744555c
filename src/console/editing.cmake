# Register editing: the edit logic and the table events that drive it.
target_sources(meter_console_lib PRIVATE
  register_editor.cpp
  table_edit_events.cpp
)
