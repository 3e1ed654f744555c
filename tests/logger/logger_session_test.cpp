// meter-log's test sessions and alarms against simulated meters: a session
// that ends itself at the cut-off, its report and its replay, the alarm hook.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "logger_fixture.h"

namespace {

using namespace std::chrono_literals;

/// A script that writes its arguments, '|' after each, one run a line.
std::string argumentRecorder(LoggerFixture& f, const std::string& name, const std::string& into)
{
    const std::string path = f.file(name);
    std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << into << "'\necho >> '" << into << "'\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> sessionArgs(const std::string& csv)
{
    return {"--session", "cell 4", "--note", "falls to the cut-off", "--stop", "voltage<=11.0,for=0.5",
            "--stop", "duration=10m", "--csv", csv};
}

TEST(LoggerSession, EndsByItselfAtTheCutOffWithTheRecordingClosedAndItsReportWritten)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    ASSERT_TRUE(f.bus().setRegister(1, 3, 12500));
    // In a folder whose name has a space: the hook is run by path, no shell splits it.
    ASSERT_EQ(::mkdir(f.file("alarm hooks").c_str(), 0755), 0);
    const std::string hook = argumentRecorder(f, "alarm hooks/on alarm.sh", f.file("calls.txt"));
    std::vector<std::string> args{"--port", f.link(), "--address", "1", "--interval", "0.05",
                                  "--alarm", "low=1:voltage<11.5,hysteresis=0.2", "--alarm-command", hook};
    const auto more = sessionArgs(f.file("run.csv"));
    args.insert(args.end(), more.begin(), more.end());
    const auto run = f.run(args);
    ASSERT_TRUE(run->waitForErr("测试会话“cell 4”开始", kWait)) << run->err();

    // The battery's voltage falls 0.25 V every three readings to 11.25 V,
    // then below the cut-off, where it stays until the session has ended.
    std::uint64_t replies = f.bus().repliesSent();
    for (int mv = 12500; mv >= 11250; mv -= 250) {
        ASSERT_TRUE(f.bus().setRegister(1, 3, static_cast<std::uint16_t>(mv)));
        replies += 3;
        ASSERT_TRUE(f.bus().waitForReplies(replies, kWait)) << run->err();
    }
    ASSERT_TRUE(f.bus().setRegister(1, 3, 10750));
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    const std::string err = run->err();
    EXPECT_NE(err.find("测试会话“cell 4”结束：电压达到截止电压。报告：" + f.file("run.report.html") + "，" +
                       f.file("run.report.md")),
              std::string::npos)
        << err;

    // The recording is whole and ends at the first reading that had been at
    // or below 11.0 V for 0.5 s.
    const CsvFile file = readCsv(f.file("run.csv"));
    ASSERT_TRUE(file.whole);
    ASSERT_GE(file.rows.size(), 20u);
    std::size_t firstLow = 0;
    while (firstLow < file.rows.size() && std::stod(file.rows[firstLow].at("voltage_V")) > 11.0)
        ++firstLow;
    ASSERT_LT(firstLow, file.rows.size());
    const auto msOf = [&](std::size_t i) { return std::stoll(file.rows[i].at("unix_ms")); };
    const std::size_t last = file.rows.size() - 1;
    EXPECT_GE(msOf(last) - msOf(firstLow), 500);
    EXPECT_LT(msOf(last - 1) - msOf(firstLow), 500);
    for (std::size_t i = firstLow; i <= last; ++i)
        EXPECT_LE(std::stod(file.rows[i].at("voltage_V")), 11.0);

    const std::string report = readText(f.file("run.report.md"));
    EXPECT_NE(report.find("| Why it ended | voltage at or below the cut-off |"), std::string::npos) << report;
    EXPECT_NE(report.find(std::to_string(file.rows.size()) + " readings"), std::string::npos) << report;
    EXPECT_NE(report.find("falls to the cut-off"), std::string::npos);
    EXPECT_NE(readText(f.file("run.report.html")).find("<svg"), std::string::npos);

    // The alarm: raised once as the voltage went below 11.5 V; the hook got
    // its name, value and state as three arguments.
    EXPECT_EQ(countOf(err, "告警 low 出现（值 11.25）"), 1) << err;
    EXPECT_EQ(countOf(err, "告警 low"), 1) << err;
    EXPECT_TRUE(eventually([&] { return readText(f.file("calls.txt")) == "low|11.25|on|\n"; }))
        << readText(f.file("calls.txt"));

    // The same file replayed gives the same report.
    std::vector<std::string> replayArgs{"--replay", f.file("run.csv")};
    replayArgs.insert(replayArgs.end(), more.begin(), more.end() - 2);
    const auto replay = f.run(replayArgs);
    ASSERT_EQ(replay->waitForExit(kWait), 0) << replay->err();
    EXPECT_EQ(readText(f.file("run.replay.md")), report);
    EXPECT_EQ(readText(f.file("run.replay.html")), readText(f.file("run.report.html")));
    // A second replay does not overwrite the first one's report.
    const auto again = f.run(replayArgs);
    EXPECT_EQ(again->waitForExit(kWait), 2) << again->err();
    EXPECT_EQ(readText(f.file("run.replay.md")), report);
}

TEST(LoggerSession, StoppedBySigtermItStillClosesTheRecordingAndWritesTheReport)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}, true));
    std::vector<std::string> args{"--port", f.link(), "--meters", "1,2", "--interval", "0.05", "--roles", "1:2"};
    const auto more = sessionArgs(f.file("path.csv"));
    args.insert(args.end(), more.begin(), more.end());
    const auto run = f.run(args);
    ASSERT_TRUE(f.bus().waitForReplies(20, kWait)) << run->err();
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_NE(run->err().find("测试会话“cell 4”结束：程序退出"), std::string::npos) << run->err();
    const CsvFile file = readCsv(f.file("path.csv"));
    EXPECT_TRUE(file.whole);
    const std::string report = readText(f.file("path.report.md"));
    EXPECT_NE(report.find("| Why it ended | program closed |"), std::string::npos) << report;
    EXPECT_NE(report.find("## Power path 1 → 2"), std::string::npos) << report;
    EXPECT_NE(report.find("## Meter 2 (output)"), std::string::npos) << report;

    // With --once the round ends the session, with its report too.
    std::vector<std::string> once{"--port", f.link(), "--address", "1", "--once"};
    const auto oneRound = sessionArgs(f.file("once.csv"));
    once.insert(once.end(), oneRound.begin(), oneRound.end());
    const auto single = f.run(once);
    ASSERT_EQ(single->waitForExit(kWait), 0) << single->err();
    EXPECT_NE(readText(f.file("once.report.md")).find("1 reading, "), std::string::npos) << single->err();
}

TEST(LoggerSession, RefusesWhatItCouldNotFinish)
{
    LoggerFixture f;
    std::ofstream(f.file("used.csv")) << "not empty\n";
    std::ofstream(f.file("fresh.report.md")) << "an earlier report\n";
    std::ofstream(f.file("plain.txt")) << "#!/bin/sh\n";
    std::ofstream(f.file("other.csv")) << "a,b\r\n1,2\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--session", "s", "--csv", f.file("used.csv")}, f.file("used.csv")},
        {{"--session", "s", "--csv", f.file("fresh.csv")}, f.file("fresh.report.md")},
        {{"--session", "s"}, "--session 需要 --csv FILE"},
        {{"--stop", "duration=1m"}, "--stop 需要同时给出 --session 或 --replay"},
        {{"--session", "s", "--csv", f.file("r.csv"), "--stop", "voltage<10"}, "voltage<10"},
        {{"--session", "s", "--csv", f.file("r.csv"), "--roles", "1:4"}, "--roles"},
        {{"--alarm", "x=1:voltage>1", "--alarm-command", f.file("plain.txt")}, f.file("plain.txt")},
        {{"--alarm", "x=1:voltage>1", "--alarm", "x=1:current>1"}, "x=1:current>1"},
        {{"--replay", f.file("missing.csv")}, f.file("missing.csv")},
        {{"--replay", f.file("other.csv")}, f.file("other.csv")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--port", f.file("no-port"), "--meters", "1,2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = f.run(args);
        EXPECT_EQ(run->waitForExit(kWait), 2) << c.said;
        EXPECT_NE(run->err().find(c.said), std::string::npos) << run->err();
    }
    EXPECT_EQ(readText(f.file("used.csv")), "not empty\n");
    EXPECT_EQ(readText(f.file("fresh.report.md")), "an earlier report\n");
}

TEST(LoggerSession, EndsByItselfAgainstMeterSimScriptedToFallToTheCutOff)
{
    // meter-sim's meter 1 reads 2 A and falls from 12.6 V to 11.0 V over 4 s:
    // 11.5 V at 2.75 s, held 0.5 s at 3.25 s.
    LoggerFixture f;
    const std::string line = f.file("sim-line");
    ProgramRun sim(METER_SIM_PROGRAM, {"--meters", "1", "--no-pacing", "--discharge", "1:2.0:12.6:11.0:4", "--link", line});
    ASSERT_TRUE(sim.waitForErr("meter-sim: ", kWait)) << sim.err();
    const auto run = f.run({"--port", line, "--address", "1", "--interval", "0.1", "--session", "scripted", "--stop",
                            "voltage<=11.5,for=0.5", "--stop", "duration=5m", "--csv", f.file("sim.csv")});
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_NE(run->err().find("测试会话“scripted”结束：电压达到截止电压"), std::string::npos) << run->err();

    const CsvFile file = readCsv(f.file("sim.csv"));
    ASSERT_TRUE(file.whole);
    ASSERT_GE(file.rows.size(), 10u);
    EXPECT_LE(std::stod(file.rows.back().at("voltage_V")), 11.5);
    const std::string report = readText(f.file("sim.report.md"));
    EXPECT_NE(report.find("| Why it ended | voltage at or below the cut-off |"), std::string::npos) << report;
    EXPECT_NE(report.find("| Current (A) | 2.000 | 2.000 | 2.000 |"), std::string::npos) << report;
    // The charge is 2 A over the span of the rows, as the rows say (a stall
    // of the machine long enough to be a gap would leave that stretch out).
    const double spanS =
        static_cast<double>(std::stoll(file.rows.back().at("unix_ms")) - std::stoll(file.rows.front().at("unix_ms"))) / 1000.0;
    char charge[64];
    std::snprintf(charge, sizeof charge, "| Charge | %.3f Ah |", 2.0 * spanS / 3600.0);
    if (report.find("No gaps.") != std::string::npos)
        EXPECT_NE(report.find(charge), std::string::npos) << charge << "\n" << report;
    else
        EXPECT_NE(report.find("without readings"), std::string::npos) << report;
}

} // namespace
