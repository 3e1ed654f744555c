#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "traffic/traffic_frame.h"

namespace meter::traffic {

// One frame as one line of text, for the trace file and for the monitor's
// copy and save. The fields are separated by tabs, so that a spreadsheet
// takes them apart: time (UTC), TX or RX, the bytes, the verdict, the
// response time and the duration in milliseconds (empty where there is none).
// The text is English and fixed whatever the window's language, so that a
// trace sent with a support request reads the same to everyone.

/// "2026-12-22T07:45:01.123Z".
std::string formatUtc(std::int64_t unixMs);
/// "01 03 00 00"; a text line as its text in quotes, with CR and LF escaped.
std::string formatBytes(const TrafficFrame& frame);
std::string formatHex(std::span<const std::uint8_t> bytes);
/// "reply OK, slave 1, 70 bytes", "exception 02 (illegal data address), slave 1", ...
std::string describeVerdict(const TrafficFrame& frame);
/// "3.104"
std::string formatMilliseconds(std::chrono::nanoseconds duration);
/// The whole line, without its line end.
std::string traceLine(const TrafficFrame& frame);

} // namespace meter::traffic
