# What the line really did, said to the operator: no reply, bad checksums,
# replies from another meter, stale values, the fate of a write.
target_sources(meter_console_lib PRIVATE
  freshness.cpp
  line_watcher.cpp
  message_label.cpp
  reply_watch.cpp
  write_follow_up.cpp
)
