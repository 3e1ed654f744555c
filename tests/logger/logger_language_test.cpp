// meter-log's two languages, the real program against simulated meters.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "logger_fixture.h"

namespace {

// Runs the program in each language and compares what it prints with fixed texts. The first test
// polls a bus where meter 1 answers and meter 9 does not exist, so one run yields both a reading
// and a complaint, and then repeats the same arguments with --once. The second needs no bus: it
// asks for help and makes mistakes in the options, which end the run before any reading.
TEST(LoggerLanguage, StandardErrorIsChineseUnlessEnglishIsAsked)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    struct Case {
        std::vector<std::string> lang;
        std::string opened;
        std::string silent;
        std::string unanswered; ///< the --once run's last word
        bool english;
    };
    // No option and zh must give the same texts. The last case also covers the value joined with =
    // and written in capitals.
    const std::vector<Case> cases{
        {{}, " 已打开，9600 8N1", "仪表 9 没有应答", "这些仪表没有有效读数：9", false},
        {{"--lang", "zh"}, " 已打开，9600 8N1", "仪表 9 没有应答", "这些仪表没有有效读数：9", false},
        {{"--lang", "en"}, " open, 9600 8N1", "meter 9 is not answering", "no good reading from these meters: 9",
         true},
        {{"--lang=EN"}, " open, 9600 8N1", "meter 9 is not answering", "no good reading from these meters: 9",
         true},
    };
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, so the case without options gets a label of its
        // own.
        const std::string label = c.lang.empty() ? "(default)" : c.lang.back();
        std::vector<std::string> args{"--port", f.link(), "--meters", "1,9", "--interval", "0.1"};
        args.insert(args.end(), c.lang.begin(), c.lang.end());
        const auto run = f.run(args);
        // The port has to be open before a meter can fail to answer, so once this message is there
        // the opening line can be checked without another wait.
        ASSERT_TRUE(run->waitForErr(c.silent, kWait)) << label << ": " << run->err();
        // The port given by its path is called by it, not a made-up COM1.
        EXPECT_NE(run->err().find("meter-log: " + f.link() + c.opened), std::string::npos) << label << ": " << run->err();
        EXPECT_EQ(run->err().find("COM1"), std::string::npos) << label << ": " << run->err();
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0) << label;
        // Works both ways: an English run may hold no Chinese character, and a Chinese one must
        // hold some.
        EXPECT_EQ(plainAscii(run->err()), c.english) << label << ": " << run->err();
        EXPECT_NE(countOf(run->out(), "\n"), 0) << "meter 1 was read: " << label;

        args.push_back("--once");
        const auto once = f.run(args);
        // Meter 1 gave a reading, but one meter without any is enough for a --once run to end with
        // 1.
        EXPECT_EQ(once->waitForExit(kWait), 1) << label << ": " << once->err();
        EXPECT_NE(once->err().find(c.unanswered), std::string::npos) << label << ": " << once->err();
        EXPECT_EQ(plainAscii(once->err()), c.english) << label << ": " << once->err();
    }
}

TEST(LoggerLanguage, HelpAndMistakesFollowTheLanguage)
{
    LoggerFixture f;
    const auto english = f.run({"--help", "--lang", "en"});
    EXPECT_EQ(english->waitForExit(kWait), 0);
    // rfind from position 0 matches only at the very start, so nothing may be printed before the
    // usage line.
    EXPECT_EQ(english->out().rfind("Usage: meter-log --port", 0), 0u) << english->out();
    EXPECT_TRUE(plainAscii(english->out())) << english->out();
    // The space after --mqtt matters: without it, --mqtt-user would satisfy the search even if
    // --mqtt itself were not listed.
    for (const char* option : {"--port", "--address", "--meters", "--interval", "--csv", "--format", "--once",
                               "--mqtt ", "--topic", "--ha-discovery", "--mqtt-user", "--mqtt-password-file",
                               "METER_MQTT_PASSWORD", "--mqtt-cafile", "--mqtt-queue", "--lang zh|en", "--help"})
        EXPECT_NE(english->out().find(option), std::string::npos) << option;

    const auto chinese = f.run({"--help"});
    EXPECT_EQ(chinese->waitForExit(kWait), 0);
    EXPECT_EQ(chinese->out().rfind("用法：meter-log --port", 0), 0u) << chinese->out();
    EXPECT_NE(chinese->out().find("--lang zh|en"), std::string::npos) << chinese->out();

    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // The last two cases never name a usable language, so their messages come in the default,
    // Chinese.
    const std::vector<Case> mistakes{
        {{"--lang", "en", "--port", "COM1", "--bogus"}, "meter-log: unknown option --bogus\nmeter-log --help lists"},
        // Told in English though --lang comes after the mistake.
        {{"--port", "COM1", "--interval", "soon", "--lang", "en"}, "meter-log: --interval: invalid value 'soon'"},
        {{"--lang", "en", "--once"}, "meter-log: --port is missing"},
        {{"--port", "COM1", "--lang", "fr"}, "meter-log: --lang 只能是 zh（中文）或 en（English），不能是“fr”"},
        {{"--port", "COM1", "--lang"}, "meter-log: --lang 需要一个值"},
    };
    for (const Case& c : mistakes) {
        const auto run = f.run(c.args);
        EXPECT_EQ(run->waitForExit(kWait), 2) << c.said;
        EXPECT_NE(run->err().find(c.said), std::string::npos) << run->err();
        // Mistakes go to standard error alone, so whoever reads the rows from standard output gets
        // no stray text.
        EXPECT_TRUE(run->out().empty()) << c.said;
    }
}

} // namespace
