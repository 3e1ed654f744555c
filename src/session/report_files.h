#pragma once

#include <optional>
#include <string>

#include "session/session_report.h"

namespace meter::session {

/// Writes `text` to `path` when the path is new or an empty file; anything
/// else (a file with content, a folder, a device, a FIFO) is refused, so that
/// a report never overwrites what is there. The error is in English with the
/// system's reason.
std::optional<std::string> writeNewFile(const std::string& path, const std::string& text);

/// Whether `path` is free for a file of its own: not there, or an empty
/// regular file (what writeNewFile takes).
bool isNewOrEmpty(const std::string& path);

struct ReportPaths {
    std::string html;
    std::string markdown;
};
/// Beside the recording: "run.csv" gives "run.report.html" and
/// "run.report.md" ("run.replay.html" and ".md" with kind "replay").
ReportPaths reportPaths(const std::string& recordingPath, const std::string& kind = "report");

/// Both files of the report; the first error, if any.
std::optional<std::string> writeReport(const TestSession& session, const ReportContext& context, const ReportPaths& paths);

} // namespace meter::session
