#pragma once

#include <optional>
#include <string>

#include "session/session_report.h"

namespace meter::session {

/// Writes `text` to `path` by the rule for every file written
/// (recording::openOutputFile) with no file counted as ours: a new or empty
/// file is written, anything else (a file with content, a folder, a device,
/// a FIFO) is refused, so that a report never overwrites what is there
/// (recording::isNewOrEmpty tells beforehand). The error is in English, with
/// the path and the reason.
std::optional<std::string> writeNewFile(const std::string& path, const std::string& text);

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
