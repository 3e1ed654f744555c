// The plain classes behind what the status bar says about the line: the
// no-reply and checksum alarms, which values are fresh, and what became of a
// write. Time is made up.

#include <optional>
#include <vector>

#include <QTest>

#include "operation/freshness.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "operation/reply_watch.h"
#include "operation/write_follow_up.h"

// Replays short event scripts against ReplyWatch, Freshness and WriteFollowUp and compares the
// state they end in. In the first two, a data row holds events as strings such as "s1@0", and the
// test body turns each into a call on an object built anew for that row. Times are plain
// millisecond numbers passed into the calls, so no test waits. The write tests build an order,
// feed the answer byte by byte, then announce a read and hand over the registers it brought. The
// metatype declaration lets an optional alarm sit in a QTest data column.
Q_DECLARE_METATYPE(std::optional<ReplyWatch::Alarm>)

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
    // Register 0 holds the meter's own address, so after a write there the value is where the
    // meter will answer: orderFor(1, 0, 9) reads back from 9, orderFor(2, 12, 300) from 2.
    order.readBackAddress = reg == 0 ? value : address;
    return order;
}

// Builds address, function with its high bit set (0x06 becomes 0x86), code and a two-byte
// checksum. That makes five bytes, hence the index 4 expected wherever such a reply settles the
// answer.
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
    // Stops at the byte that settles the answer, so later bytes are not passed on; a test that
    // wants to try one calls onByte itself.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (follow.onByte(bytes[i]))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::uint16_t> registersWith(int reg, std::uint16_t value)
{
    // Parentheses matter: braces would make two registers, 35 and 7. The filler 7 differs from the
    // values the tests write or expect, so a look at the wrong register shows. reg must be below
    // 35, as the index is not checked.
    std::vector<std::uint16_t> registers(35, 7);
    registers[static_cast<std::size_t>(reg)] = value;
    return registers;
}

} // namespace

// QTest runs the private slots as tests, except that a slot ending in _data supplies the rows for
// the slot it is named after. The two names must keep matching.
class LineWatchTest : public QObject {
    Q_OBJECT

private slots:
    void replyWatch_data();
    void replyWatch();
    void noReplyDeadlineIsOneSecond();

    void freshness_data();
    void freshness();

    void writeAnswer_data();
    void writeAnswer();
    void readBack();
    void refusedAddressChangeReadsTheOldAddress();
};

void LineWatchTest::replyWatch_data()
{
    // Events: "s<a>@t" read sent to a at t ms, "ok", "crc", "o<a>" reply from
    // address a, "c@t" a check at t ms.
    QTest::addColumn<QStringList>("events");
    // In an alarm, the kind is followed by the address that was read and then a number that
    // depends on the kind: 0 for NoReply, the length of the run for CrcErrors, the address that
    // did answer for OtherAddress.
    QTest::addColumn<std::optional<Alarm>>("alarm");

    QTest::newRow("answered") << QStringList{"s1@0", "ok", "c@5000"} << std::optional<Alarm>();
    QTest::newRow("silent") << QStringList{"s1@0", "c@999"} << std::optional<Alarm>();
    QTest::newRow("silent a second") << QStringList{"s2@0", "c@1000"} << std::optional(Alarm{Kind::NoReply, 2, 0});
    // No check runs in between: sending at 1500 itself finds the read of 0 overdue. The alarm must
    // name meter 1, not the meter 2 now being read.
    QTest::newRow("next read judges the last")
        << QStringList{"s1@0", "s2@1500"} << std::optional(Alarm{Kind::NoReply, 1, 0});
    QTest::newRow("good reply clears it")
        << QStringList{"s1@0", "c@1000", "s1@1100", "ok"} << std::optional<Alarm>();
    QTest::newRow("two bad checksums") << QStringList{"s1@0", "crc", "s1@10", "crc"} << std::optional<Alarm>();
    // The check at 5000 comes 4980 ms after the last read and must not turn this into NoReply,
    // because a reply with a bad checksum still ends the wait.
    QTest::newRow("three bad checksums")
        << QStringList{"s1@0", "crc", "s1@10", "crc", "s1@20", "crc", "c@5000"}
        << std::optional(Alarm{Kind::CrcErrors, 1, 3});
    // Four bad checksums in all, but only two on either side of the good reply, so the run never
    // reaches three.
    QTest::newRow("a good reply breaks the run")
        << QStringList{"s1@0", "crc", "crc", "ok", "crc", "crc"} << std::optional<Alarm>();
    // The read of 10 is 1000 ms old at 1010, which raises NoReply and drops the two bad checksums
    // counted so far. The last one is therefore the first of a new run, and it does not clear the
    // alarm either.
    QTest::newRow("silence breaks the run and is said")
        << QStringList{"s1@0", "crc", "crc", "s1@10", "c@1010", "s1@1100", "crc"}
        << std::optional(Alarm{Kind::NoReply, 1, 0});
    QTest::newRow("another meter answered") << QStringList{"s1@0", "o4", "c@5000"}
                                            << std::optional(Alarm{Kind::OtherAddress, 1, 4});
    QTest::newRow("then the right one") << QStringList{"s1@0", "o4", "s1@10", "ok"} << std::optional<Alarm>();
}

void LineWatchTest::replyWatch()
{
    QFETCH(QStringList, events);
    QFETCH(std::optional<Alarm>, alarm);

    ReplyWatch watch;
    for (const QString& event : events) {
        // "s1@0" splits into "s1" and "0"; "ok" and "crc" give a single part, so at[1] may be used
        // only in the branches for events with a time.
        const QStringList at = event.split(QLatin1Char('@'));
        // The order and form of these tests matter: "c@" is matched with its sign because "crc"
        // also begins with c, and "ok" is compared whole before the bare o, or it would pass as a
        // reply from another address.
        if (event.startsWith(QLatin1Char('s')))
            watch.onReadSent(at[0].mid(1).toInt(), at[1].toLongLong());
        else if (event.startsWith(QLatin1String("c@")))
            watch.check(at[1].toLongLong());
        else if (event == QLatin1String("ok"))
            watch.onAccepted();
        else if (event == QLatin1String("crc"))
            watch.onBadCrc();
        else if (event.startsWith(QLatin1Char('o')))
            watch.onOtherAddress(event.mid(1).toInt());
        else
            QFAIL(qPrintable(event));
    }
    QCOMPARE(watch.alarm(), alarm);
}

void LineWatchTest::noReplyDeadlineIsOneSecond()
{
    ReplyWatch watch;
    QVERIFY(!watch.deadline());
    QVERIFY(!watch.onReadSent(3, 500));
    QCOMPARE(watch.deadline(), std::optional<std::int64_t>(1500));
    QVERIFY(!watch.check(1499));
    QVERIFY(watch.check(1500));
    // Said once per unanswered read.
    QVERIFY(!watch.deadline());
    QVERIFY(!watch.check(9000));
    // The read of 500 has already been reported, so this send has nothing to judge. It starts a
    // new wait, which the send at 10000 finds exactly 1000 ms old and reports again.
    QVERIFY(!watch.onReadSent(3, 9000));
    QVERIFY(watch.onReadSent(3, 10000));
}

void LineWatchTest::freshness_data()
{
    // Events: "r<a>" a read due for meter a (0: no address), "a<a>" a reply from a.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("table");
    // Panels are those of meters 1, 2 and 3. The table goes stale after three reads in a row
    // without a reply; a panel does so after three unanswered reads of its own meter, or nine
    // reads of whatever meter since its last reply.
    QTest::addColumn<QList<bool>>("panels");

    QTest::newRow("before any reply") << QStringList{} << false << QList<bool>{false, false, false};
    QTest::newRow("a read, no reply yet") << QStringList{"r1"} << false << QList<bool>{false, false, false};
    QTest::newRow("meter 2 answered") << QStringList{"r2", "a2"} << true << QList<bool>{false, true, false};
    QTest::newRow("two reads without") << QStringList{"r1", "a1", "r1", "r1"} << true << QList<bool>{true, false, false};
    QTest::newRow("three reads without")
        << QStringList{"r1", "a1", "r1", "r1", "r1"} << false << QList<bool>{false, false, false};
    QTest::newRow("fresh again") << QStringList{"r1", "a1", "r1", "r1", "r1", "a1"} << true
                                 << QList<bool>{true, false, false};
    // Three meters in turn: each is read every third time and stays fresh.
    QTest::newRow("rotation")
        << QStringList{"r1", "a1", "r2", "a2", "r3", "a3", "r1", "a1", "r2", "a2", "r3", "a3", "r1"} << true
        << QList<bool>{true, true, true};
    // Meter 2 is read three times after its only reply, the last being the final event. The others
    // answer in between, which keeps the table fresh.
    QTest::newRow("rotation, meter 2 silent three times")
        << QStringList{"r1", "a1", "r2", "a2", "r3", "a3", "r1", "a1", "r2", "r3", "a3",
                       "r1", "a1", "r2", "r3", "a3", "r1", "a1", "r2"}
        << true << QList<bool>{true, false, true};
    // A meter no longer polled goes grey after three whole rounds.
    QTest::newRow("meter 2 left out")
        << QStringList{"r2", "a2", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1",
                       "a1", "r1", "a1", "r1", "a1"}
        << true << QList<bool>{true, false, false};
    // One read fewer than the row above: eight reads since a2 leave panel 2 fresh, the ninth turns
    // it grey.
    QTest::newRow("meter 2 left out, eight reads")
        << QStringList{"r2", "a2", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1", "a1", "r1",
                       "a1", "r1", "a1"}
        << true << QList<bool>{true, true, false};
    // Reads that go nowhere still count as periods gone by.
    QTest::newRow("blank device ID") << QStringList{"r1", "a1", "r0", "r0", "r0"} << false
                                     << QList<bool>{true, false, false};
    QTest::newRow("meter 7: the table only") << QStringList{"r7", "a7"} << true << QList<bool>{false, false, false};
}

void LineWatchTest::freshness()
{
    QFETCH(QStringList, events);
    QFETCH(bool, table);
    QFETCH(QList<bool>, panels);

    Freshness fresh;
    // Only replies carry a time, and each gets a later one. Reads carry none, since age is counted
    // in reads here and not in milliseconds.
    std::int64_t at = 1000;
    for (const QString& event : events) {
        if (event.startsWith(QLatin1Char('r')))
            fresh.onRead(event.mid(1).toInt());
        else
            fresh.onReply(event.mid(1).toInt(), at += 10);
    }
    QCOMPARE(fresh.tableFresh(), table);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<bool>{fresh.panelFresh(1), fresh.panelFresh(2), fresh.panelFresh(3)}), panels);
    if (events.contains(QStringLiteral("a7")))
        QCOMPARE(fresh.tableReply()->address, 7);
}

void LineWatchTest::writeAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("settledAt"); // index of the byte that settles it; -1: still waiting
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("code");

    const RequestFrame write = buildWriteRequest(2, 12, 300);
    const QByteArray echo(reinterpret_cast<const char*>(write.data()), 8);
    const auto bytes = [](const std::vector<std::uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
    };
    // Takes the frame by value, so echo stays intact for the other rows, and leaves the checksum
    // as it was.
    const auto spoil = [](QByteArray frame, qsizetype at) {
        frame[at] = static_cast<char>(frame[at] ^ 0x01);
        return frame;
    };
    using Stage = WriteFollowUp::Stage;
    QTest::newRow("echo") << echo << 7 << int(Stage::Accepted) << 0;
    // Five bytes would complete an exception reply, but the function byte lacks the high bit, so
    // the wait must go on for all eight.
    QTest::newRow("echo, half") << echo.left(5) << -1 << int(Stage::AwaitingAnswer) << 0;
    QTest::newRow("exception 04") << bytes(exceptionReply(2, 0x06, 0x04)) << 4 << int(Stage::Refused) << 4;
    QTest::newRow("exception 02") << bytes(exceptionReply(2, 0x06, 0x02)) << 4 << int(Stage::Refused) << 2;
    // Index 3 is the first checksum byte. The 4 in the frame is then not believed, and the code
    // stays 0.
    QTest::newRow("exception, bad checksum")
        << spoil(bytes(exceptionReply(2, 0x06, 0x04)), 3) << 4 << int(Stage::Unconfirmed) << 0;
    QTest::newRow("exception from another meter")
        << bytes(exceptionReply(3, 0x06, 0x04)) << 4 << int(Stage::Unconfirmed) << 0;
    QTest::newRow("other value echoed") << spoil(echo, 5) << 7 << int(Stage::Unconfirmed) << 0;
}

void LineWatchTest::writeAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, settledAt);
    QFETCH(int, stage);
    QFETCH(int, code);

    WriteFollowUp follow;
    follow.start(orderFor(2, 12, 300), 0);
    QVERIFY(follow.awaitingAnswer());
    QCOMPARE(feed(follow, std::vector<std::uint8_t>(answer.begin(), answer.end())), settledAt);
    QCOMPARE(int(follow.stage()), stage);
    QCOMPARE(follow.exceptionCode(), code);
    // Bytes after the answer are not its business.
    QVERIFY(!follow.onByte(0x02));
    // For the half echo this was a sixth byte, still short of eight, so that row goes on waiting.
    QCOMPARE(int(follow.stage()), stage);
    // An answer that never came is a refusal a second later.
    QVERIFY(!follow.check(999));
    // Returns true only in the row still waiting; an answer already settled is not overturned by
    // the deadline.
    QCOMPARE(follow.check(1000), stage == int(WriteFollowUp::Stage::AwaitingAnswer));
    if (settledAt < 0)
        QCOMPARE(follow.stage(), WriteFollowUp::Stage::Refused);
}

void LineWatchTest::readBack()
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
    // In the last case meter 3 happens to hold the 300 written to meter 2, so only the address can
    // show that this is not the read-back.
    const Case cases[] = {
        {"holds the value", 2, 2, 300, true},
        {"holds another", 2, 2, 299, true},
        {"the next meter read first", 3, 3, 300, false},
    };
    for (const Case& c : cases) {
        WriteFollowUp follow;
        follow.start(orderFor(2, 12, 300), 0);
        // A reply before the read-back went out is not it.
        QVERIFY2(!follow.onReply(2, registersWith(12, 1)), c.what);
        QCOMPARE(feed(follow, echo), 7);
        follow.onReadSent(c.readTo);
        QCOMPARE(follow.onReply(c.replyFrom, registersWith(12, c.held)), c.isReadBack);
        if (c.isReadBack) {
            // The stage is the same for 300 and 299: the follow-up reports what the register holds
            // and leaves the comparison to its caller.
            QCOMPARE(follow.stage(), WriteFollowUp::Stage::ReadBack);
            QCOMPARE(follow.heldValue(), int(c.held));
            // Only once.
            QVERIFY(!follow.onReply(2, registersWith(12, 5)));
        }
    }

    // A read that goes out before the answer has come loses it: unconfirmed,
    // and that read is the read-back.
    WriteFollowUp follow;
    follow.start(orderFor(2, 12, 300), 0);
    follow.onReadSent(2);
    QCOMPARE(follow.stage(), WriteFollowUp::Stage::Unconfirmed);
    QVERIFY(!follow.check(5000));
    QVERIFY(follow.onReply(2, registersWith(12, 300)));
}

void LineWatchTest::refusedAddressChangeReadsTheOldAddress()
{
    WriteFollowUp follow;
    follow.start(orderFor(1, 0, 9), 0);
    QCOMPARE(follow.readBackAddress(), 9);
    QVERIFY(follow.check(1000));
    QCOMPARE(follow.stage(), WriteFollowUp::Stage::Refused);
    // Silence brings no exception reply, so the code is 0, unlike a refusal the meter sent. The
    // read-back address falls from 9 to 1, since the change is taken not to have happened.
    QCOMPARE(follow.exceptionCode(), 0);
    QCOMPARE(follow.readBackAddress(), 1);

    // Never sent: the same, at once.
    follow.notSent(orderFor(1, 0, 9));
    QCOMPARE(follow.stage(), WriteFollowUp::Stage::Refused);
    QCOMPARE(follow.readBackAddress(), 1);
    QVERIFY(!follow.onByte(0x01));

    // Accepted, the meter answers at its new address.
    follow.start(orderFor(1, 0, 9), 0);
    const RequestFrame write = buildWriteRequest(1, 0, 9);
    // The echo still carries address 1, where the request went; only the read after it goes to 9.
    QCOMPARE(feed(follow, std::vector<std::uint8_t>(write.begin(), write.end())), 7);
    QCOMPARE(follow.readBackAddress(), 9);
    follow.onReadSent(9);
    QVERIFY(follow.onReply(9, registersWith(0, 9)));
}

QTEST_MAIN(LineWatchTest)
#include "line_watch_test.moc"
