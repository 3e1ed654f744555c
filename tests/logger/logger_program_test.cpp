// meter-log itself against simulated meters on a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger_fixture.h"
#include "protocol/request_frame.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;

TEST(LoggerProgram, OnceReadsEachMeterAndSaysWhoDidNotAnswer)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> addresses; ///< of the rows printed, in order
        std::string silent;                 ///< named on standard error
    };
    const std::vector<Case> cases{
        {{"--meters", "1,2,3"}, 0, {"1", "2", "3"}, ""},
        {{"--address", "2"}, 0, {"2"}, ""},
        {{"--meters", "7,1,9"}, 1, {"1"}, "7, 9"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--port", f.link(), "--once"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = f.run(args);
        EXPECT_EQ(run->waitForExit(kWait), c.exitCode) << c.args.back() << run->err();
        const std::string out = run->out();
        std::vector<std::string> addresses;
        std::size_t from = out.find("\r\n") + 2; // after the header
        for (std::size_t end; (end = out.find("\r\n", from)) != std::string::npos; from = end + 2) {
            const std::string line = out.substr(from, end - from);
            // The address is where the header has it: after as many commas.
            const std::string header = out.substr(0, out.find("\r\n"));
            const auto commas = std::count(header.begin(), header.begin() + header.find(",address,") + 1, ',');
            std::size_t a = 0;
            for (long i = 0; i < commas; ++i)
                a = line.find(',', a) + 1;
            addresses.push_back(line.substr(a, line.find(',', a) - a));
        }
        EXPECT_EQ(addresses, c.addresses) << out;
        if (!c.silent.empty()) {
            EXPECT_NE(run->err().find("没有有效读数：" + c.silent), std::string::npos) << run->err();
        }
    }

    // A port that is not there fails at once instead of waiting for it, and
    // prints no header of a table that has no rows.
    const auto missing = f.run({"--port", f.file("nothing"), "--once"});
    EXPECT_EQ(missing->waitForExit(kWait), 1);
    EXPECT_NE(missing->err().find(f.file("nothing")), std::string::npos) << missing->err();
    EXPECT_EQ(missing->out(), "");
}

TEST(LoggerProgram, JsonLinesCarryTheCsvColumnsAndValues)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    const auto csv = f.run({"--port", f.link(), "--once", "--address", "3", "--csv", f.file("once.csv")});
    ASSERT_EQ(csv->waitForExit(kWait), 0) << csv->err();
    const auto json = f.run({"--port", f.link(), "--once", "--address", "3", "--format", "jsonl"});
    ASSERT_EQ(json->waitForExit(kWait), 0) << json->err();

    const CsvFile file = readCsv(f.file("once.csv"));
    ASSERT_EQ(file.rows.size(), 1u);
    const std::string line = json->out();
    ASSERT_EQ(countOf(line, "\n"), 1) << line;
    for (const std::string& column : file.header) {
        if (column == "local_time" || column == "time" || column == "unix_ms")
            continue; // read at another moment
        EXPECT_EQ(jsonField(line, column), file.rows[0].at(column)) << column;
    }
    EXPECT_EQ(file.rows[0].at("current_A"), "-1.150");
}

TEST(LoggerProgram, ARestartGoesOnInTheSameFileAndAForeignFileIsLeftAlone)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}));
    const std::string path = f.file("kept.csv");
    for (int run = 0; run < 2; ++run) {
        const auto once = f.run({"--port", f.link(), "--once", "--meters", "1,2", "--csv", path});
        ASSERT_EQ(once->waitForExit(kWait), 0) << once->err();
    }
    const CsvFile file = readCsv(path);
    EXPECT_EQ(file.rows.size(), 4u);
    EXPECT_EQ(file.badLines, 0);
    EXPECT_EQ(countOf(readText(path), "time,unix_ms"), 1);

    const std::string foreign = f.file("notes.csv");
    std::ofstream(foreign) << "name,phone\r\nAda,123\r\n";
    const auto refused = f.run({"--port", f.link(), "--once", "--csv", foreign});
    EXPECT_EQ(refused->waitForExit(kWait), 2);
    EXPECT_NE(refused->err().find("notes.csv"), std::string::npos) << refused->err();
    EXPECT_EQ(readText(foreign), "name,phone\r\nAda,123\r\n");
}

TEST(LoggerProgram, MistakesExitWithTwoAndHelpListsEveryOption)
{
    LoggerFixture f;
    const std::vector<std::vector<std::string>> mistakes{
        {"--port", "COM1", "--bogus"},
        {"--port", "COM1", "--interval", "soon"},
        {"--port", "COM1", "--meters", "1,0"},
        {"--port", "COM1", "--mqtt-password", "secret-word"},
        {"--once"},
        {"--port", "COM1", "--csv", f.file("no/such/folder/out.csv")},
        {"--port", "COM1", "--mqtt", "127.0.0.1", "--mqtt-password-file", f.file("missing")},
    };
    for (const std::vector<std::string>& args : mistakes) {
        const auto run = f.run(args);
        EXPECT_EQ(run->waitForExit(kWait), 2) << args.back();
        EXPECT_TRUE(run->out().empty()) << args.back();
        EXPECT_NE(run->err().find("meter-log: "), std::string::npos) << args.back();
        EXPECT_EQ(run->err().find("secret-word"), std::string::npos) << "the password was repeated";
    }

    const auto help = f.run({"--help"});
    EXPECT_EQ(help->waitForExit(kWait), 0);
    for (const char* option : {"--port", "--address", "--meters", "--interval", "--csv", "--format", "--once",
                               "--mqtt ", "--topic", "--ha-discovery", "--mqtt-user", "--mqtt-password-file",
                               "METER_MQTT_PASSWORD", "--mqtt-cafile", "--mqtt-queue", "--help"})
        EXPECT_NE(help->out().find(option), std::string::npos) << option;
}

TEST(LoggerProgram, MetersThatFallSilentAreReportedOnceAndAgainWhenTheyAnswer)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}));
    const auto run = f.run({"--port", f.link(), "--meters", "1,2", "--interval", "0.1", "--csv", f.file("m.csv")});
    ASSERT_TRUE(run->waitForErr("已打开", kWait)) << run->err();
    ASSERT_TRUE(f.bus().waitForReplies(4, kWait));

    FaultOptions silent;
    silent.stopAfter = 1;
    f.bus().setFaults(silent);
    ASSERT_TRUE(run->waitForErr("没有应答", kWait)) << run->err();
    // Another silent round: more timed-out reads, still one report a meter.
    // (Not a third miss each: that makes a meter offline, read every 30 s.)
    const std::uint64_t frames = f.bus().framesReceived();
    ASSERT_TRUE(f.bus().waitForFrames(frames + 2, kWait));
    const std::size_t rowsWhileSilent = readCsv(f.file("m.csv")).rows.size();

    f.bus().setFaults({});
    ASSERT_TRUE(run->waitForErr("恢复应答", kWait, 2)) << run->err();
    const std::string err = run->err();
    for (const char* address : {"1", "2"}) {
        EXPECT_EQ(countOf(err, std::string("仪表 ") + address + " 没有应答"), 1) << err;
        EXPECT_EQ(countOf(err, std::string("仪表 ") + address + " 恢复应答"), 1) << err;
    }
    ASSERT_TRUE(eventually([&] { return readCsv(f.file("m.csv")).rows.size() >= rowsWhileSilent + 4; }));
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
}

TEST(LoggerProgram, AHungUpLineIsReopenedWithABackoffAndTheFileGoesOn)
{
    LoggerFixture f;
    FaultOptions hangUp;
    hangUp.hangUpAfter = 5;
    ASSERT_TRUE(f.startBus({1}, false, false, hangUp));
    const auto run = f.run({"--port", f.link(), "--interval", "0.05", "--csv", f.file("h.csv")});
    ASSERT_TRUE(f.bus().waitForStop(kWait));
    ASSERT_TRUE(run->waitForErr("设备已断开", kWait)) << run->err();
    // The device stays away: each attempt waits twice as long as the one before.
    ASSERT_TRUE(run->waitForErr("2 秒后重新打开串口（第 2 次）", kWait)) << run->err();
    EXPECT_NE(run->err().find("1 秒后重新打开串口（第 1 次）"), std::string::npos) << run->err();
    EXPECT_EQ(readCsv(f.file("h.csv")).rows.size(), 5u);

    // The device comes back (a USB adapter plugged in again) at the same name,
    // and hangs up once more: the backoff starts again from one second.
    ASSERT_TRUE(f.startBus({1}, false, false, hangUp));
    ASSERT_TRUE(run->waitForErr("已打开", kWait, 2)) << run->err();
    ASSERT_TRUE(f.bus().waitForStop(kWait));
    ASSERT_TRUE(run->waitForErr("1 秒后重新打开串口（第 1 次）", kWait, 2)) << run->err();
    EXPECT_EQ(readCsv(f.file("h.csv")).rows.size(), 10u);

    ASSERT_TRUE(f.startBus({1}));
    ASSERT_TRUE(run->waitForErr("已打开", kWait, 3)) << run->err();
    ASSERT_TRUE(eventually([&] { return readCsv(f.file("h.csv")).rows.size() >= 15; }));
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);

    const CsvFile file = readCsv(f.file("h.csv"));
    EXPECT_EQ(countOf(readText(f.file("h.csv")), "time,unix_ms"), 1) << "one header, one file";
    EXPECT_EQ(file.badLines, 0);
    EXPECT_TRUE(file.whole);
    for (std::size_t i = 1; i < file.rows.size(); ++i)
        EXPECT_LE(std::stoll(file.rows[i - 1].at("unix_ms")), std::stoll(file.rows[i].at("unix_ms")));
}

TEST(LoggerProgram, TerminatedMidRunTheFileEndsOnAWholeLine)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}, true, true)); // paced: a reply is on the line most of the time
    // SIGHUP: the terminal it was started from closed, or the ssh session dropped.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string path = f.file("t" + std::to_string(signal) + ".csv");
        const auto run = f.run({"--port", f.link(), "--meters", "1,2,3", "--interval", "0", "--csv", path});
        // Counted in the file: a reply to the last run's final request may
        // still be on its way from the bus.
        ASSERT_TRUE(eventually([&] { return readCsv(path).rows.size() >= 6; })) << run->err();
        run->signal(signal);
        EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
        const CsvFile file = readCsv(path);
        EXPECT_TRUE(file.whole);
        EXPECT_EQ(file.badLines, 0);
        EXPECT_GE(file.rows.size(), 6u);
    }
}

TEST(LoggerProgram, UnderNohupAHangUpIsIgnoredAndTheRunGoesOn)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const std::string path = f.file("nohup.csv");
    std::vector<std::string> args{METER_LOG_PROGRAM, "--port", f.link(), "--interval", "0.05", "--csv", path};
    // nohup ignores SIGHUP and then becomes the program: the same process.
    ProgramRun run("/usr/bin/nohup", args);
    ASSERT_TRUE(eventually([&] { return readCsv(path).rows.size() >= 3; })) << run.err();
    run.signal(SIGHUP);
    const std::size_t rows = readCsv(path).rows.size();
    ASSERT_TRUE(eventually([&] { return readCsv(path).rows.size() >= rows + 5; })) << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForExit(kWait), 0) << run.err();
    EXPECT_TRUE(readCsv(path).whole);
}

TEST(LoggerProgram, AReplyToTheRunBeforeDoesNotSpoilTheFirstRead)
{
    // The meter-sim program, paced: a reply takes 80 ms to go out, and what
    // the line holds when no one has it open is lost as on a real one.
    LoggerFixture f;
    const std::string line = f.file("sim-line");
    ProgramRun sim(METER_SIM_PROGRAM, {"--meters", "1", "--link", line});
    ASSERT_TRUE(sim.waitForErr("meter-sim: ", kWait)) << sim.err();
    for (int i = 0; i < 5; ++i) {
        const auto before = f.run({"--port", line, "--interval", "0"});
        // Killed just after a read went out: its reply is still on its way
        // when the next run opens the line.
        ASSERT_TRUE(before->waitFor([](const std::string& out, const std::string&) { return countOf(out, "\n") >= 4; },
                                    kWait))
            << before->err();
        before->signal(SIGKILL);
        EXPECT_EQ(before->waitForExit(kWait), -1);
        EXPECT_EQ(before->err().find("没有应答"), std::string::npos) << "run " << i << ": " << before->err();

        const auto once = f.run({"--port", line, "--once"});
        EXPECT_EQ(once->waitForExit(kWait), 0) << "run " << i << ": " << once->err();
        EXPECT_EQ(countOf(once->out(), "\n"), 2) << once->out();
    }
}

} // namespace

namespace {

/// "ignored as too soon N" from meter-sim's summary; -1 without one.
long ignoredAsTooSoon(const std::string& err)
{
    const std::string key = "ignored as too soon ";
    const std::size_t at = err.find(key);
    return at == std::string::npos ? -1 : std::stol(err.substr(at + key.size()));
}

} // namespace

TEST(LoggerProgram, TheRequestGapKeepsAMeterThatNeedsAPauseAnswering)
{
    // A meter that ignores a request coming sooner than 50 ms after its last
    // reply: back to back, meter-log loses reads to it; with a 60 ms pause none.
    struct Case {
        std::vector<std::string> gap;
        bool ignored;
    };
    const std::vector<Case> cases{{{}, true}, {{"--request-gap", "60"}, false}};
    for (const Case& c : cases) {
        ProgramRun sim(METER_SIM_PROGRAM, {"--meters", "1", "--no-pacing", "--min-request-gap", "50"});
        ASSERT_TRUE(sim.waitFor([](const std::string& out, const std::string&) { return out.find('\n') != std::string::npos; },
                                kWait));
        const std::string device = sim.out().substr(0, sim.out().find('\n'));
        TempFolder folder;
        const std::string csv = folder.path() + "/gap.csv";
        std::vector<std::string> args{"--port", device, "--interval", "0", "--csv", csv, "--lang", "en"};
        args.insert(args.end(), c.gap.begin(), c.gap.end());
        ProgramRun run(METER_LOG_PROGRAM, args);
        ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= 10; })) << run.err();
        run.signal(SIGTERM);
        EXPECT_EQ(run.waitForExit(kWait), 0);
        sim.signal(SIGTERM);
        ASSERT_TRUE(sim.waitForErr("ignored as too soon", kWait)) << sim.err();
        const long ignored = ignoredAsTooSoon(sim.err());
        if (c.ignored) {
            EXPECT_GT(ignored, 0) << sim.err();
        } else {
            EXPECT_EQ(ignored, 0) << sim.err();
            EXPECT_EQ(run.err().find("is not answering"), std::string::npos) << run.err();
        }
    }
}
