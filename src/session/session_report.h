#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/test_session.h"

namespace meter::session {

/// What a report says besides the session itself.
struct ReportContext {
    /// The recording's file name, without its folder.
    std::string recordingName;
    /// Rows of a replayed file that could not be read (0 for a live session).
    std::uint64_t unreadRows = 0;
};

/// The report's content once, for both of its forms: sections of paragraphs
/// and tables, and which meters' charts follow them.
struct ReportTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    /// Numbers after the first column, aligned right; false for a table of texts.
    bool numeric = true;
};
struct ReportSection {
    std::string heading;
    std::vector<std::string> paragraphs;
    std::vector<ReportTable> tables;
    int chartMeter = 0; ///< charts of this meter after the section; 0: none
};
struct ReportDocument {
    std::string title;
    std::vector<ReportSection> sections;
};

ReportDocument sessionReport(const TestSession& session, const ReportContext& context);
/// The summary in Markdown.
std::string reportMarkdown(const ReportDocument& report);
/// The whole report as one HTML file with its charts as inline SVG.
std::string reportHtml(const ReportDocument& report, const TestSession& session);

} // namespace meter::session
