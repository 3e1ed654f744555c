// meter-log's --csv by the rule for every file the programs write: paths that
// are no regular file, or files that are not its own, end the run at once
// with exit 2 and the path named, and are left as they were.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger_fixture.h"

namespace {

TEST(LoggerOutputPaths, WhatIsNoFileOfOursIsRefusedAtOnceAndLeftAlone)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const std::string fifo = f.file("fifo");
    // Opening a FIFO for writing normally blocks until a reader appears. No reader ever comes
    // here, so a program that simply opened the path would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::filesystem::create_directory(f.file("folder"));
    // A link may be made before its target exists, so the pair can point at each other. Following
    // either one never reaches a file.
    std::filesystem::create_symlink("loop-b", f.file("loop-a"));
    std::filesystem::create_symlink("loop-a", f.file("loop-b"));
    std::ofstream(f.file("notes.txt")) << "notes about the bench\n";
    std::ofstream(f.file("rows.csv")) << "time,unix_ms\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string said;
    };
    // The path must stay the last argument of each row, because the loop looks for args.back() in
    // the error text. The last word of a row is matched against the English message.
    const std::vector<Case> cases = {
        {"a FIFO with no reader", {"--csv", fifo}, "FIFO"},
        {"a FIFO with no reader, JSON lines", {"--format", "jsonl", "--csv", fifo}, "FIFO"},
        {"a folder", {"--csv", f.file("folder")}, "folder"},
        {"a device", {"--csv", "/dev/null"}, "device"},
        {"a loop of links", {"--csv", f.file("loop-a")}, "loop"},
        {"another program's text", {"--csv", f.file("notes.txt")}, "did not write"},
        {"a CSV file of ours in another format", {"--format", "jsonl", "--csv", f.file("rows.csv")}, "did not write"},
    };
    for (const Case& c : cases) {
        // English is asked for explicitly, as the messages are Chinese by default and the expected
        // words would not be found.
        std::vector<std::string> args{"--lang", "en", "--port", f.link(), "--once"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto started = std::chrono::steady_clock::now();
        const auto run = f.run(args);
        EXPECT_EQ(run->waitForExit(kWait), 2) << c.what << run->err();
        // The limit separates an immediate refusal from a program that blocks or keeps retrying
        // before it gives up.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.what;
        EXPECT_NE(run->err().find(c.args.back()), std::string::npos) << c.what << ": " << run->err();
        EXPECT_NE(run->err().find(c.said), std::string::npos) << c.what << ": " << run->err();
    }
    // Comparing the whole content shows that the refused files were neither cut short nor appended
    // to.
    EXPECT_EQ(readText(f.file("notes.txt")), "notes about the bench\n");
    EXPECT_EQ(readText(f.file("rows.csv")), "time,unix_ms\r\n");
}

TEST(LoggerOutputPaths, JsonLinesOfOursAreContinued)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const std::string path = f.file("readings.jsonl");
    // Both runs write to the same path: the first creates the file, the second must recognise it
    // and append.
    for (int run = 0; run < 2; ++run) {
        const auto once = f.run({"--port", f.link(), "--once", "--format", "jsonl", "--csv", path});
        ASSERT_EQ(once->waitForExit(kWait), 0) << once->err();
    }
    const std::string text = readText(path);
    // One meter read once gives one line per run, so two runs leave two line ends. A count of 1
    // would mean that the second run had overwritten the first.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_EQ(text.find("{\"local_time\":"), 0u) << text;
}

} // namespace
