// The plain classes behind what the status bar says about the line: the
// no-reply and checksum alarms, which values are fresh, and what became of a
// write. Time is made up.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operation/freshness.h"
#include "operation/reply_watch.h"
#include "operation/write_follow_up.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

using namespace meter::operation;
using namespace meter::protocol;

namespace {

using Alarm = ReplyWatch::Alarm;
using Kind = ReplyWatch::Alarm::Kind;

WriteOrder orderFor(int address, int reg, int value)
{
    WriteOrder order;
    order.request = buildWriteRequest(address, reg, value);
    order.address = address;
    order.reg = reg;
    order.value = value;
    order.readBackAddress = reg == 0 ? value : address;
    return order;
}

std::vector<std::uint8_t> exceptionReply(int address, std::uint8_t function, std::uint8_t code)
{
    std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(function | 0x80),
                                    code};
    appendCrc(reply);
    return reply;
}

/// Feeds bytes one by one; the index of the byte that settled the answer, or -1.
int feed(WriteFollowUp& follow, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (follow.onByte(bytes[i]))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::uint16_t> registersWith(int reg, std::uint16_t value)
{
    std::vector<std::uint16_t> registers(35, 7);
    registers[static_cast<std::size_t>(reg)] = value;
    return registers;
}

/// Parts of an event such as "s1@500": its letters before the number, the
/// number, and the time after '@' (0 without one).
struct Event {
    std::string tag;
    int number = 0;
    std::int64_t at = 0;
};

Event parse(const std::string& text)
{
    Event e;
    std::size_t i = 0;
    while (i < text.size() && text[i] >= 'a' && text[i] <= 'z')
        e.tag += text[i++];
    const std::size_t atSign = text.find('@');
    const std::string number = text.substr(i, atSign == std::string::npos ? std::string::npos : atSign - i);
    if (!number.empty())
        e.number = std::stoi(number);
    if (atSign != std::string::npos)
        e.at = std::stoll(text.substr(atSign + 1));
    return e;
}

TEST(ReplyWatch, SaysSilenceBadChecksumsAndOtherMeters)
{
    // Events: "s<a>@t" read sent to a at t ms, "ok", "crc", "o<a>" reply from
    // address a, "c@t" a check at t ms.
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::optional<Alarm> alarm;
    };
    const Case cases[] = {
        {"answered", {"s1@0", "ok", "c@5000"}, std::nullopt},
        {"silent", {"s1@0", "c@999"}, std::nullopt},
        {"silent a second", {"s2@0", "c@1000"}, Alarm{Kind::NoReply, 2, 1000}},
        {"next read judges the last", {"s1@0", "s2@1500"}, Alarm{Kind::NoReply, 1, 1000}},
        {"good reply clears it", {"s1@0", "c@1000", "s1@1100", "ok"}, std::nullopt},
        {"two bad checksums", {"s1@0", "crc", "s1@10", "crc"}, std::nullopt},
        {"three bad checksums", {"s1@0", "crc", "s1@10", "crc", "s1@20", "crc", "c@5000"}, Alarm{Kind::CrcErrors, 1, 3}},
        {"a good reply breaks the run", {"s1@0", "crc", "crc", "ok", "crc", "crc"}, std::nullopt},
        {"silence breaks the run and is said",
         {"s1@0", "crc", "crc", "s1@10", "c@1010", "s1@1100", "crc"},
         Alarm{Kind::NoReply, 1, 1000}},
        {"another meter answered", {"s1@0", "o4", "c@5000"}, Alarm{Kind::OtherAddress, 1, 4}},
        {"then the right one", {"s1@0", "o4", "s1@10", "ok"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyWatch watch;
        for (const std::string& text : c.events) {
            const Event e = parse(text);
            if (e.tag == "s")
                watch.onReadSent(e.number, e.at);
            else if (e.tag == "c")
                watch.check(e.at);
            else if (e.tag == "ok")
                watch.onAccepted();
            else if (e.tag == "crc")
                watch.onBadCrc();
            else if (e.tag == "o")
                watch.onOtherAddress(e.number);
            else
                FAIL() << text;
        }
        EXPECT_EQ(watch.alarm(), c.alarm);
    }
}

TEST(ReplyWatch, NoReplyDeadlineIsOneSecond)
{
    ReplyWatch watch;
    EXPECT_FALSE(watch.deadline());
    EXPECT_FALSE(watch.onReadSent(3, 500));
    EXPECT_EQ(watch.deadline(), std::optional<std::int64_t>(1500));
    EXPECT_FALSE(watch.check(1499));
    EXPECT_TRUE(watch.check(1500));
    // Said once per unanswered read.
    EXPECT_FALSE(watch.deadline());
    EXPECT_FALSE(watch.check(9000));
    EXPECT_FALSE(watch.onReadSent(3, 9000));
    EXPECT_TRUE(watch.onReadSent(3, 10000));
}

TEST(Freshness, ValuesGoStaleAfterThreeReadPeriodsWithoutAReply)
{
    // Events: "r<a>" a read due for meter a (0: no address), "a<a>" a reply from a.
    struct Case {
        const char* what;
        std::vector<std::string> events;
        bool table;
        std::array<bool, 3> panels;
    };
    const Case cases[] = {
        {"before any reply", {}, false, {false, false, false}},
        {"a read, no reply yet", {"r1"}, false, {false, false, false}},
        {"meter 2 answered", {"r2", "a2"}, true, {false, true, false}},
        {"two reads without", {"r1", "a1", "r1", "r1"}, true, {true, false, false}},
        {"three reads without", {"r1", "a1", "r1", "r1", "r1"}, false, {false, false, false}},
        {"fresh again", {"r1", "a1", "r1", "r1", "r1", "a1"}, true, {true, false, false}},
        // Three meters in turn: each is read every third time and stays fresh.
        {"rotation", {"r1", "a1", "r2", "a2", "r3", "a3", "r1", "a1", "r2", "a2", "r3", "a3", "r1"}, true,
         {true, true, true}},
        {"rotation, meter 2 silent three times",
         {"r1", "a1", "r2", "a2", "r3", "a3", "r1", "a1", "r2", "r3", "a3", "r1", "a1", "r2", "r3", "a3", "r1", "a1",
          "r2"},
         true,
         {true, false, true}},
        // A meter no longer polled goes grey after three whole rounds.
        {"meter 2 left out",
         {"r2", "a2", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1",
          "r1", "a1"},
         true,
         {true, false, false}},
        {"meter 2 left out, eight reads",
         {"r2", "a2", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1"},
         true,
         {true, true, false}},
        // Reads that go nowhere still count as periods gone by.
        {"blank device ID", {"r1", "a1", "r0", "r0", "r0"}, false, {true, false, false}},
        {"meter 7: the table only", {"r7", "a7"}, true, {false, false, false}},
        // "c0": the line closed; nothing shown is live any more.
        {"line closed", {"r1", "a1", "r2", "a2", "c0"}, false, {false, false, false}},
        {"answered after reopening", {"r1", "a1", "r2", "a2", "c0", "r1", "a1"}, true, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Freshness fresh;
        std::int64_t at = 1000;
        bool meter7 = false;
        for (const std::string& text : c.events) {
            const Event e = parse(text);
            if (e.tag == "r") {
                fresh.onRead(e.number);
            } else if (e.tag == "c") {
                fresh.onLineClosed();
            } else {
                fresh.onReply(e.number, at += 10);
                meter7 = meter7 || e.number == 7;
            }
        }
        EXPECT_EQ(fresh.tableFresh(), c.table);
        EXPECT_EQ((std::array<bool, 3>{fresh.panelFresh(1), fresh.panelFresh(2), fresh.panelFresh(3)}), c.panels);
        if (meter7) {
            ASSERT_TRUE(fresh.tableReply());
            EXPECT_EQ(fresh.tableReply()->address, 7);
        }
    }
}

TEST(LineWatch, TheAwaitedAnswerWaitsThePortsReplyTimeout)
{
    // The port's reply time-out, not a fixed second, decides when silence
    // counts: both for a read and for the answer to a write.
    for (const std::int64_t timeout : {300, 1000, 2000}) {
        SCOPED_TRACE(timeout);
        ReplyWatch watch;
        EXPECT_FALSE(watch.onReadSent(3, 500, timeout));
        EXPECT_EQ(watch.deadline(), std::optional<std::int64_t>(500 + timeout));
        EXPECT_FALSE(watch.check(500 + timeout - 1));
        EXPECT_TRUE(watch.check(500 + timeout));
        // The alarm says how long it waited, for the message to name it.
        EXPECT_EQ(watch.alarm(), (ReplyWatch::Alarm{ReplyWatch::Alarm::Kind::NoReply, 3, static_cast<int>(timeout)}));

        WriteFollowUp follow;
        follow.start(orderFor(2, 12, 300), 500, timeout);
        EXPECT_FALSE(follow.check(500 + timeout - 1));
        EXPECT_TRUE(follow.awaitingAnswer());
        EXPECT_TRUE(follow.check(500 + timeout));
        EXPECT_EQ(follow.stage(), WriteFollowUp::Stage::Refused);
        EXPECT_EQ(follow.timeoutMs(), timeout);
    }
}

TEST(WriteFollowUp, TheAnswerToAWriteSettlesItsStage)
{
    const RequestFrame write = buildWriteRequest(2, 12, 300);
    const std::vector<std::uint8_t> echo(write.begin(), write.end());
    const auto spoil = [](std::vector<std::uint8_t> frame, std::size_t at) {
        frame[at] = static_cast<std::uint8_t>(frame[at] ^ 0x01);
        return frame;
    };
    using Stage = WriteFollowUp::Stage;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> answer;
        int settledAt; // index of the byte that settles it; -1: still waiting
        Stage stage;
        int code;
    };
    const Case cases[] = {
        {"echo", echo, 7, Stage::Accepted, 0},
        {"echo, half", std::vector<std::uint8_t>(echo.begin(), echo.begin() + 5), -1, Stage::AwaitingAnswer, 0},
        {"exception 04", exceptionReply(2, 0x06, 0x04), 4, Stage::Refused, 4},
        {"exception 02", exceptionReply(2, 0x06, 0x02), 4, Stage::Refused, 2},
        {"exception, bad checksum", spoil(exceptionReply(2, 0x06, 0x04), 3), 4, Stage::Unconfirmed, 0},
        {"exception from another meter", exceptionReply(3, 0x06, 0x04), 4, Stage::Unconfirmed, 0},
        {"other value echoed", spoil(echo, 5), 7, Stage::Unconfirmed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFollowUp follow;
        follow.start(orderFor(2, 12, 300), 0);
        EXPECT_TRUE(follow.awaitingAnswer());
        EXPECT_EQ(feed(follow, c.answer), c.settledAt);
        EXPECT_EQ(follow.stage(), c.stage);
        EXPECT_EQ(follow.exceptionCode(), c.code);
        // Bytes after the answer are not its business.
        EXPECT_FALSE(follow.onByte(0x02));
        EXPECT_EQ(follow.stage(), c.stage);
        // An answer that never came is a refusal a second later.
        EXPECT_FALSE(follow.check(999));
        EXPECT_EQ(follow.check(1000), c.stage == Stage::AwaitingAnswer);
        if (c.settledAt < 0) {
            EXPECT_EQ(follow.stage(), Stage::Refused);
        }
    }
}

TEST(WriteFollowUp, TheReadBackIsTheFirstReplyFromTheWrittenMeterAfterTheAnswer)
{
    const RequestFrame write = buildWriteRequest(2, 12, 300);
    const std::vector<std::uint8_t> echo(write.begin(), write.end());
    struct Case {
        const char* what;
        int readTo;
        int replyFrom;
        std::uint16_t held;
        bool isReadBack;
    };
    const Case cases[] = {
        {"holds the value", 2, 2, 300, true},
        {"holds another", 2, 2, 299, true},
        {"the next meter read first", 3, 3, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFollowUp follow;
        follow.start(orderFor(2, 12, 300), 0);
        // A reply before the read-back went out is not it.
        EXPECT_FALSE(follow.onReply(2, registersWith(12, 1)));
        EXPECT_EQ(feed(follow, echo), 7);
        follow.onReadSent(c.readTo);
        EXPECT_EQ(follow.onReply(c.replyFrom, registersWith(12, c.held)), c.isReadBack);
        if (c.isReadBack) {
            EXPECT_EQ(follow.stage(), WriteFollowUp::Stage::ReadBack);
            EXPECT_EQ(follow.heldValue(), int(c.held));
            // Only once.
            EXPECT_FALSE(follow.onReply(2, registersWith(12, 5)));
        }
    }

    // A read that goes out before the answer has come loses it: unconfirmed,
    // and that read is the read-back.
    WriteFollowUp follow;
    follow.start(orderFor(2, 12, 300), 0);
    follow.onReadSent(2);
    EXPECT_EQ(follow.stage(), WriteFollowUp::Stage::Unconfirmed);
    EXPECT_FALSE(follow.check(5000));
    EXPECT_TRUE(follow.onReply(2, registersWith(12, 300)));
}

TEST(WriteFollowUp, RefusedAddressChangeReadsTheOldAddress)
{
    WriteFollowUp follow;
    follow.start(orderFor(1, 0, 9), 0);
    EXPECT_EQ(follow.readBackAddress(), 9);
    EXPECT_TRUE(follow.check(1000));
    EXPECT_EQ(follow.stage(), WriteFollowUp::Stage::Refused);
    EXPECT_EQ(follow.exceptionCode(), 0);
    EXPECT_EQ(follow.readBackAddress(), 1);

    // Never sent: the same, at once.
    follow.notSent(orderFor(1, 0, 9));
    EXPECT_EQ(follow.stage(), WriteFollowUp::Stage::Refused);
    EXPECT_EQ(follow.readBackAddress(), 1);
    EXPECT_FALSE(follow.onByte(0x01));

    // Accepted, the meter answers at its new address.
    follow.start(orderFor(1, 0, 9), 0);
    const RequestFrame write = buildWriteRequest(1, 0, 9);
    EXPECT_EQ(feed(follow, std::vector<std::uint8_t>(write.begin(), write.end())), 7);
    EXPECT_EQ(follow.readBackAddress(), 9);
    follow.onReadSent(9);
    EXPECT_TRUE(follow.onReply(9, registersWith(0, 9)));
}

} // namespace
