/*
 * Runs sessions over made-up readings and checks the reports they give and the files these go to.
 * The central test feeds a live session while recording it, replays the recording with the same
 * configuration and expects both reports to match byte for byte. The replay cases carry totals
 * worked out by hand, so two reports that are equally wrong do not pass. Further tests cover input
 * that is no recording, escaping and charts in the HTML, and the rules for naming and writing
 * report files.
 */
#include "session/session_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>  // mkfifo: a FIFO where a report should go
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "recording/csv_recorder.h"
#include "recording/output_file_rule.h"
#include "session/report_files.h"
#include "session/session_replay.h"
#include "session_readings.h"

namespace meter::session {
namespace {

using test::kStartMs;
using test::Sample;
using test::series;

// Reads in binary so that line ends count in comparisons. A file that cannot be opened gives empty
// text, so the replay test asserts that both reports were written before it compares them.
std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An empty list of stops gives a session that has no condition to end it, so the caller has to
// stop it.
SessionConfig configOf(const std::string& roles, const std::vector<std::string>& stops)
{
    SessionConfig config{"bench 7", "a note", {}, {}};
    EXPECT_TRUE(parseRoles(roles, config.roles));
    for (const auto& s : stops)
        EXPECT_FALSE(parseStopCondition(s, config.stop)) << s;
    return config;
}

struct ReplayCase {
    const char* name;
    SessionConfig config;
    std::vector<recording::Reading> readings;
    EndReason reason;
    std::int64_t endSinceStartMs;
    std::vector<std::string> saying; ///< lines the Markdown summary holds
};

// Takes turns by index and does not look at the times. The result is in time order just because
// the second series lags the first by less than one period; leftovers of the longer list follow at
// the end.
std::vector<recording::Reading> interleaved(const std::vector<recording::Reading>& a, const std::vector<recording::Reading>& b)
{
    std::vector<recording::Reading> out;
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i < a.size())
            out.push_back(a[i]);
        if (i < b.size())
            out.push_back(b[i]);
    }
    return out;
}

std::vector<ReplayCase> replayCases()
{
    // The meter's counters start at 0.5 Ah and 6 Wh, so a report that showed them as they stand
    // would differ from one that shows their rise. After 1800 s they have risen by 2 × 0.5 h = 1
    // Ah and 24 × 0.5 h = 12 Wh.
    const auto constant = [](std::int64_t t) {
        return Sample{0, 12.0, 2.0, 1, 0.5 + 2.0 * static_cast<double>(t) / 3.6e6, 6 + 24.0 * static_cast<double>(t) / 3.6e6};
    };
    // At 1160 s the voltage is 12.6 − 1.16 = 11.44 V and its mean (12.6 + 11.44) / 2 = 12.02 V;
    // 1.5 A for 1160 s make 0.483 Ah.
    const auto falling = [](std::int64_t t) { return Sample{0, 12.6 - static_cast<double>(t) / 1e6, 1.5}; };
    auto gapped = series(1000, 600000, constant);
    // Both bounds are strict, so the readings at 200 s and 290 s stay and the gap between them is
    // 90 s long.
    std::erase_if(gapped, [](const recording::Reading& r) { return r.unixMs > kStartMs + 200000 && r.unixMs < kStartMs + 290000; });
    const auto in = series(1000, 120000, [](std::int64_t) { return Sample{0, 24.0, 5.0, 1}; });
    auto out = series(1000, 120000, [](std::int64_t) { return Sample{0, 12.0, 9.0, 2}; });
    // Building the reading anew puts the 300 ms into both times that readingOf passes on; series
    // itself stamps whole periods.
    for (recording::Reading& r : out)
        r = test::readingOf({r.unixMs + 300, 12.0, 9.0, 2});
    // The first two series run on to 3600 s, far past the expected end, so a stop that fails or
    // comes late shows in the end time.
    return {
        {"constant 2 A for 30 min", configOf("1", {"duration=30m"}), series(1000, 3600000, constant),
         EndReason::Duration, 1800000,
         {"| Why it ended | duration reached |", "| Duration | 0:30:00 |", "| Charge | 1.000 Ah | 1.0 Ah |",
          "| Energy | 12.000 Wh | 12 Wh |", "| Voltage (V) | 12.000 | 12.000 | 12.000 |", "No gaps."}},
        // 12.6 V falling 1 mV a second: at or below 11.5 V from 1100 s, held
        // for 60 s at 1160 s.
        {"voltage through the cut-off", configOf("1", {"voltage<=11.5,for=60"}), series(1000, 3600000, falling),
         EndReason::VoltageCutoff, 1160000,
         {"| Why it ended | voltage at or below the cut-off |", "| Duration | 0:19:20 |",
          "| Charge | 0.483 Ah | 0.0 Ah |", "| Voltage (V) | 11.440 | 12.020 | 12.600 |",
          "| Stop conditions | voltage\\<=11.5,for=1m |"}},
        // 89 s without readings at 1 s: a gap, said with its length, and left
        // out of the integral (510 s of 2 A remain); the counters kept on.
        {"a gap in the file", configOf("1", {}), gapped, EndReason::EndOfRecording, 600000,
         {"| Why it ended | end of the recording |", "| Charge | 0.283 Ah | 0.3 Ah |",
          "1 gap without readings, 0:01:30 in all: not bridged, so the totals from the readings leave them out; the "
          "meter's counters kept counting.",
          "| Energy | 3.400 Wh | 4 Wh |"}},
        // 120 W in, 108 W out 300 ms later: 90 %, 12 W lost. The input's
        // reading at 60 s ends it, before its round's output: 60 rounds, and
        // 59 s of the output's 108 W.
        {"power path", configOf("1:2", {"duration=1m"}), interleaved(in, out), EndReason::Duration, 60000,
         {"| Efficiency P2/P1 | 90.00 % | 60 |", "| Loss P1 − P2 | 12.000 W | 60 |", "## Meter 2 (output)",
          "| Energy | 1.770 Wh | 0 Wh |"}},
    };
}

TEST(SessionReplay, ReplayOfTheRecordingGivesTheLiveReport)
{
    for (const ReplayCase& c : replayCases()) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string recording = folder.file("run.csv");

        // Live: each reading recorded, then handed to the session, until it ends.
        TestSession live(c.config);
        recording::CsvRecorder recorder;
        ASSERT_TRUE(recorder.start(recording));
        for (const recording::Reading& r : c.readings) {
            // The clock is moved before the reading is recorded: if the time alone ends the
            // session, this reading goes neither into the file nor into the session. A reading
            // that ends the session through add is already in the file, so the replay meets it
            // too.
            if (live.tick(r.unixMs))
                break;
            ASSERT_TRUE(recorder.append(r));
            if (live.add(r))
                break;
        }
        recorder.stop();
        // Supplies the reason in the gap case, which has no stop condition. In the other cases the
        // session has already ended, and this call must not replace the reason and time checked
        // below.
        live.stop(live.endMs(), EndReason::EndOfRecording);
        EXPECT_EQ(live.endReason(), c.reason);
        EXPECT_EQ(live.endMs() - live.startMs(), c.endSinceStartMs);
        // Both reports get the same context because its contents are printed in them; a different
        // one would break the byte comparison.
        const ReportContext context{"run.csv", 0};
        ASSERT_FALSE(writeReport(live, context, reportPaths(recording)));

        const ReplayResult replay = replayRecording(recording, c.config);
        ASSERT_TRUE(replay.read);
        EXPECT_EQ(replay.errorCount, 0u);
        // The extra word gives the second report files of its own, run.replay.html and
        // run.replay.md, beside those of the live report.
        ASSERT_FALSE(writeReport(replay.session, context, reportPaths(recording, "replay")));

        const std::string markdown = contentsOf(folder.file("run.report.md"));
        EXPECT_EQ(contentsOf(folder.file("run.replay.md")), markdown);
        EXPECT_EQ(contentsOf(folder.file("run.replay.html")), contentsOf(folder.file("run.report.html")));
        for (const std::string& line : c.saying)
            EXPECT_NE(markdown.find(line), std::string::npos) << line << "\n---\n" << markdown;
    }
}

TEST(SessionReplay, AFileThatIsNotARecordingIsSaid)
{
    TempFolder folder;
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the replay opens the file.
    std::ofstream(folder.file("other.csv")) << "a,b,c\r\n1,2,3\r\n";
    const auto other = replayRecording(folder.file("other.csv"), configOf("1", {}));
    EXPECT_FALSE(other.read);
    ASSERT_FALSE(other.errors.empty());
    EXPECT_EQ(other.errors.front().line, 1);
    const auto missing = replayRecording(folder.file("missing.csv"), configOf("1", {}));
    EXPECT_FALSE(missing.read);
    EXPECT_EQ(missing.fileProblem.refusal, meter::recording::FileRefusal::Missing);
    const auto fifo = folder.file("fifo");
    // Opening a FIFO to read blocks until a writer comes, and none does here. The file type must
    // be checked before the open, or this test hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const auto notAFile = replayRecording(fifo, configOf("1", {}));
    EXPECT_FALSE(notAFile.read);
    EXPECT_EQ(notAFile.fileProblem.refusal, meter::recording::FileRefusal::Fifo) << "refused, never waited on";
}

TEST(SessionReport, HtmlHoldsChartsAndNoMarkupFromTheOperatorsText)
{
    SessionConfig config = configOf("1:2", {});
    config.name = "<script>alert(1)</script>";
    config.note = "cell | one\nline two *bold* <b>";
    TestSession session(config);
    // Even seconds go to meter 1 and odd ones to meter 2, so each meter has a steady 2 s period
    // and its chart lines have no break.
    for (const recording::Reading& r : series(1000, 60000, [](std::int64_t t) { return Sample{0, 12.0, 1.0, t % 2000 ? 2 : 1}; }))
        session.add(r);
    session.stop(kStartMs + 60000, EndReason::Operator);
    const ReportDocument report = sessionReport(session, {"run.csv", 3});
    const std::string html = reportHtml(report, session);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    // The escaped form is looked for as well, since the missing tag alone would also be seen if
    // the name were dropped from the report.
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // Three charts for each of the two meters, each drawn with a line.
    std::size_t charts = 0;
    std::size_t lines = 0;
    for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1))
        ++charts;
    for (std::size_t at = html.find("<polyline"); at != std::string::npos; at = html.find("<polyline", at + 1))
        ++lines;
    EXPECT_EQ(charts, 6u);
    EXPECT_EQ(lines, 6u);

    const std::string md = reportMarkdown(report);
    // A bare pipe or line break would split the Markdown table row, so the pipe is escaped and the
    // line break becomes a space.
    EXPECT_NE(md.find("cell \\| one line two \\*bold\\* \\<b\\>"), std::string::npos) << md;
    EXPECT_NE(md.find("| Rows not read | 3 (see the reader's errors) |"), std::string::npos) << md;
    EXPECT_NE(md.find("| Why it ended | stopped by the operator |"), std::string::npos) << md;
}

TEST(SessionReport, ChartLineIsBrokenAtAGap)
{
    TestSession session(configOf("1", {}));
    // Leaves readings up to 99 s and from 401 s on, a hole of 302 s at a period of 1 s.
    for (const recording::Reading& r : series(1000, 600000, [](std::int64_t) { return Sample{0, 12.0, 2.0}; }))
        if (r.unixMs < kStartMs + 100000 || r.unixMs > kStartMs + 400000)
            session.add(r);
    session.stop(kStartMs + 600000, EndReason::Operator);
    const std::string html = reportHtml(sessionReport(session, {"run.csv", 0}), session);
    std::size_t lines = 0;
    std::size_t gaps = 0;
    for (std::size_t at = html.find("<polyline"); at != std::string::npos; at = html.find("<polyline", at + 1))
        ++lines;
    for (std::size_t at = html.find("class=\"gap\""); at != std::string::npos; at = html.find("class=\"gap\"", at + 1))
        ++gaps;
    EXPECT_EQ(lines, 6u); // two pieces in each of the three charts
    EXPECT_EQ(gaps, 3u);
}

TEST(ReportFiles, OnlyANewOrEmptyFileIsWritten)
{
    TempFolder folder;
    std::ofstream(folder.file("empty.html")).flush();
    std::ofstream(folder.file("full.html")) << "keep me";
    std::filesystem::create_directory(folder.file("folder.html"));
    ASSERT_EQ(::mkfifo(folder.file("fifo.html").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder.file("full.html"), folder.file("link.html"));
    // The link gets an empty file of its own, because the case that writes empty.html comes first
    // and fills it.
    std::ofstream(folder.file("empty2.html")).flush();
    std::filesystem::create_symlink(folder.file("empty2.html"), folder.file("link-to-empty.html"));
    std::filesystem::create_symlink(folder.file("gone.html"), folder.file("dangling.html"));
    // A path in a folder that is not there is free, but cannot be written.
    // Links count as what they lead to, as for every file the programs write.
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"new.html", true, true},     {"empty.html", true, true}, {"full.html", false, false},
        {"folder.html", false, false}, {"fifo.html", false, false}, {"link.html", false, false},
        {"link-to-empty.html", true, true}, {"dangling.html", false, false},
        {"missing/new.html", true, false},
    };
    for (const auto& [name, free, written] : cases) {
        SCOPED_TRACE(name);
        // Must be asked before the write, which leaves a new or empty file with contents and so
        // changes the answer.
        EXPECT_EQ(meter::recording::isNewOrEmpty(folder.file(name)), free);
        const auto error = writeNewFile(folder.file(name), "report");
        EXPECT_EQ(!error, written) << error.value_or("");
        if (written)
            EXPECT_EQ(contentsOf(folder.file(name)), "report");
        else
            EXPECT_NE(error->find(folder.file(name)), std::string::npos);
    }
    // Two cases aimed at this file, one by its name and one through link.html, and neither may
    // have touched it.
    EXPECT_EQ(contentsOf(folder.file("full.html")), "keep me");
}

TEST(ReportFiles, PathsBesideTheRecording)
{
    // Only the last extension is cut: "day.1.csv" keeps "day.1". The dot in the folder "data.d" is
    // not taken for an extension, nor is the leading dot of ".hidden", which would otherwise leave
    // an empty name.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"run.csv", "run.report.html", "run.report.md"},
        {"data/day.1.csv", "data/day.1.report.html", "data/day.1.report.md"},
        {"data.d/run", "data.d/run.report.html", "data.d/run.report.md"},
        {".hidden", ".hidden.report.html", ".hidden.report.md"},
    };
    for (const auto& [recording, html, md] : cases) {
        const ReportPaths paths = reportPaths(recording);
        EXPECT_EQ(paths.html, html);
        EXPECT_EQ(paths.markdown, md);
    }
}

} // namespace
} // namespace meter::session
