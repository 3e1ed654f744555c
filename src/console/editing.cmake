# Register editing: the edit logic and the table events that drive it. Joins
# the console library once window.cmake has made it.
if(TARGET meter_console_lib)
  target_sources(meter_console_lib PRIVATE
    register_editor.cpp
    table_edit_events.cpp
  )
endif()
