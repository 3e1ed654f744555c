// meter-log against simulated meters whose replies arrive garbled: told for
// what they are, not as a meter that does not answer.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "logger_fixture.h"

using namespace meter::sim;

namespace {

// One run's language: the arguments that choose it and the texts expected on stderr. Empty args
// stand for the default, Chinese, and the tests pick their expected text by that.
struct Language {
    std::vector<std::string> args;
    std::string opened;
    std::string silent;
    std::string answers;
};

const std::vector<Language> kLanguages{
    {{}, "已打开", "没有应答", "仪表 2 恢复应答"},
    {{"--lang", "en"}, "open", "not answering", "meter 2 answers again"},
};

// Spoils every reply, so the first poll after setFaults already shows the fault.
FaultOptions corruptCrc()
{
    FaultOptions f;
    f.corruptEvery = 1;
    return f;
}

// The test polls only meter 2, so a reply naming address 5 can't pass for the one expected.
FaultOptions fromAddress5()
{
    FaultOptions f;
    f.replyAddress = 5;
    return f;
}

// Puts 3 stray bytes before every reply, so the logger doesn't find the frame where it should
// begin.
FaultOptions garbageInFront()
{
    FaultOptions f;
    f.garbageBytes = 3;
    f.garbageEvery = 1;
    return f;
}

TEST(LoggerGarbledReply, IsToldOnceForWhatItIsAndTheNextGoodReplyCountsAgain)
{
    struct Case {
        FaultOptions faults;
        std::string chinese;
        std::string english;
    };
    const std::vector<Case> cases{
        {corruptCrc(), "仪表 2：应答没有通过 CRC 校验", "meter 2: reply failed its CRC check"},
        {fromAddress5(), "仪表 2：应答来自地址 5，应为 2", "meter 2: reply from address 5, expected 2"},
        {garbageInFront(), "仪表 2：应答格式不对", "meter 2: malformed reply"},
    };
    LoggerFixture f;
    for (const Case& c : cases) {
        for (const Language& language : kLanguages) {
            const std::string& said = language.args.empty() ? c.chinese : c.english;
            ASSERT_TRUE(f.startBus({2}, false, true)); // paced: the rest of a reply comes after its frame
            const std::string csv = f.file("g.csv");
            std::vector<std::string> args{"--port", f.link(), "--address", "2", "--interval", "0.05", "--csv", csv};
            args.insert(args.end(), language.args.begin(), language.args.end());
            const auto run = f.run(args);
            ASSERT_TRUE(run->waitForErr(language.opened, kWait)) << run->err();
            // Two good rows first: the meter has to be known as answering, so that the later
            // message reports a recovery and not a first contact.
            ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= 2; })) << run->err();

            // The fault is switched on while the logger runs, with the same bus and line, so
            // nothing but the replies changes.
            f.bus().setFaults(c.faults);
            ASSERT_TRUE(run->waitForErr(said, kWait)) << run->err();
            // Good again at once: three garbled replies in a row would make the
            // meter offline by the one rule, read only every 30 s.
            const std::size_t rowsWhileGarbled = readCsv(csv).rows.size();

            f.bus().setFaults({});
            ASSERT_TRUE(run->waitForErr(language.answers, kWait)) << run->err();
            // Counted from the rows present during the fault, so the earlier good rows can't
            // satisfy it: with 4 then, 6 are needed.
            ASSERT_TRUE(eventually([&] { return readCsv(csv).rows.size() >= rowsWhileGarbled + 2; })) << run->err();
            run->signal(SIGTERM);
            EXPECT_EQ(run->waitForExit(kWait), 0);

            const std::string err = run->err();
            // At one poll every 0.05 s more than one reply may be garbled before the fault is
            // lifted, yet the message may appear only once.
            EXPECT_EQ(countOf(err, said), 1) << err;
            EXPECT_EQ(countOf(err, language.answers), 1) << err;
            EXPECT_EQ(err.find(language.silent), std::string::npos) << "a garbled reply is not silence: " << err;
            // Checks both directions: an English run has no byte outside ASCII, and a Chinese run
            // must have some.
            EXPECT_EQ(plainAscii(err), !language.args.empty()) << err;
            EXPECT_EQ(readCsv(csv).badLines, 0);
            ::unlink(csv.c_str());
        }
    }
}

TEST(LoggerGarbledReply, OnceNamesTheMeterWhoseReplyWasGarbled)
{
    LoggerFixture f;
    FaultOptions secondReply;
    // With meters 1, 2 and 3 each asked once in that order, the second reply is meter 2's and the
    // third is good again.
    secondReply.corruptEvery = 2;
    for (const Language& language : kLanguages) {
        // A new bus for each language, so that the second run doesn't continue the first one's
        // sequence of replies, where the fourth would be meter 1's.
        ASSERT_TRUE(f.startBus({1, 2, 3}, false, false, secondReply));
        std::vector<std::string> args{"--port", f.link(), "--meters", "1,2,3", "--once"};
        args.insert(args.end(), language.args.begin(), language.args.end());
        const auto run = f.run(args);
        // One meter without a reading is enough for exit status 1, although the other two are
        // still printed.
        EXPECT_EQ(run->waitForExit(kWait), 1) << run->err();
        EXPECT_EQ(countOf(run->out(), "\n"), 3) << "a header and meters 1 and 3: " << run->out();
        const std::string err = run->err();
        EXPECT_NE(err.find(language.args.empty() ? "这些仪表没有有效读数：2\n" : "no good reading from these meters: 2\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(err.find(language.silent), std::string::npos) << err;
    }
}

} // namespace
