/*
 * Runs the bus server in the test process and talks to it as a client through its pseudo-terminal,
 * comparing replies byte for byte. Each test starts its own server with live values frozen, so the
 * expected replies can be written out or built from the server's registers. The server works while
 * the test goes on, so the tests wait for frame or reply counts before they change settings or
 * look at results. Where silence is expected, a sentinel request follows: its reply arriving next
 * proves that nothing else was sent.
 */
#include "sim/pty_bus_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "pty_client.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Read one register of meter 1; its 7-byte reply shows that nothing came before it.
const Bytes kSentinel = fromHex("01 03 00 00 00 01 84 0A");
// Two data bytes with the value 1: register 0 of meter 1, which holds its address. The sentinel
// works only while that meter keeps address 1.
const Bytes kSentinelReply = fromHex("01 03 02 00 01 79 84");

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytesOf(const RequestFrame& frame)
{
    return {frame.begin(), frame.end()};
}

/// Started, with live values frozen so replies are exact.
std::unique_ptr<PtyBusServer> startServer(BusOptions options)
{
    auto server = std::make_unique<PtyBusServer>(std::move(options));
    // This has to come before start(), or a tick could change the registers before they are
    // frozen.
    server->setLiveValues(false);
    std::string error;
    // An ASSERT macro returns without a value and so cannot be used in this function. After a
    // failed start the server is still returned, with the failure recorded.
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

BusOptions fastBus()
{
    BusOptions options;
    options.pacing = false;
    return options;
}

// Built from the registers as they are at the moment of the call, so it equals what the meter
// sends only while nothing changes them in between.
Bytes fullReply(const PtyBusServer& server, int address)
{
    const auto registers = server.registersOf(address);
    return buildReadReply(address, registers);
}

TEST(PtyBusServer, RepliesByteForByte)
{
    struct Case {
        const char* what;
        const char* request;
        const char* reply; // empty: no answer
    };
    // Refusals answer with the function code plus 0x80 and a reason: 01 for an unknown function,
    // 02 for registers beyond 0x22, 03 for a count of zero. Reading two registers from 0x22 is
    // refused whole, although the first exists. A bad CRC, an address nobody has and a broadcast
    // read get no answer at all.
    const std::vector<Case> cases = {
        {"three registers of meter 1", "01 03 00 02 00 03 A4 0B", "01 03 06 03 03 2E E0 04 B0 6E EC"},
        {"meter 3 draws a negative current", "03 03 00 02 00 01 24 28", "03 03 02 03 13 80 B9"},
        {"the last register", "02 03 00 22 00 01 24 33", "02 03 02 00 0C FC 41"},
        {"a write is echoed", "01 06 00 0C 01 2C 49 84", "01 06 00 0C 01 2C 49 84"},
        {"a read past the last register", "01 03 00 22 00 02 64 01", "01 83 02 C0 F1"},
        {"a read starting past the end", "01 03 00 23 00 01 75 C0", "01 83 02 C0 F1"},
        {"a write past the last register", "02 06 00 23 00 05 B8 30", "02 86 02 33 A1"},
        {"a read of no registers", "01 03 00 00 00 00 45 CA", "01 83 03 01 31"},
        {"function 04", "01 04 00 00 00 01 31 CA", "01 84 01 82 C0"},
        {"function 05", "01 05 00 00 FF 00 8C 3A", "01 85 01 83 50"},
        {"a bad CRC", "01 03 00 00 00 23 04 14", ""},
        {"another address", "09 03 00 00 00 23 05 5B", ""},
        {"a broadcast read", "00 03 00 00 00 23 05 C2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each row keeps the register writes of one row away from the next.
        auto server = startServer(fastBus());
        PtyClient client(server->devicePath());
        ASSERT_TRUE(client.isOpen());
        const Bytes request = fromHex(c.request);
        const Bytes expected = fromHex(c.reply) + kSentinelReply;
        // Both requests go out in one piece with no gap between them. Each has eight bytes, which
        // is enough for the bus to tell them apart.
        ASSERT_TRUE(client.send(request + kSentinel));
        EXPECT_EQ(toHex(client.read(expected.size())), toHex(expected));
        EXPECT_EQ(server->received(), request + kSentinel);
        const std::uint64_t replies = std::string(c.reply).empty() ? 1 : 2;
        // The client may have read the last byte before the server has counted the reply, so the
        // count is waited for and then compared exactly.
        EXPECT_TRUE(server->waitForReplies(replies, 5s));
        EXPECT_EQ(server->repliesSent(), replies);
    }
}

TEST(PtyBusServer, FullReadOfEachMeter)
{
    auto server = startServer(fastBus());
    PtyClient client(server->devicePath());
    ASSERT_TRUE(client.isOpen());
    for (int address : {1, 2, 3}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(client.send(bytesOf(buildReadRequest(address))));
        const Bytes reply = client.read(75);
        ASSERT_EQ(reply.size(), 75u);
        EXPECT_EQ(reply, fullReply(*server, address));
        EXPECT_EQ(crc16(reply), 0); // the CRC over a frame with its own CRC is zero
        // The comparison above uses the same reply builder as the rest of the tests. The bytes
        // written out here do not depend on it, so a mistake shared by builder and meter would
        // still show.
        if (address == 1) {
            EXPECT_EQ(toHex(reply), "01 03 46 00 01 00 00 03 03 2E E0 04 B0 00 EB 00 EE 01 F4 00 78 03 E8 00 92 13 88 "
                                    "00 96 00 64 00 64 00 00 03 20 00 32 03 20 00 32 00 0A 00 7D 00 32 77 30 01 F4 00 "
                                    "67 00 96 00 02 00 00 00 01 00 0C 00 96 00 64 77 18 00 11 DF 84");
        }
    }
    server->clearReceived();
    EXPECT_TRUE(server->received().empty());
}

TEST(PtyBusServer, BroadcastWriteReachesEveryMeterAndNobodyAnswers)
{
    auto server = startServer(fastBus());
    PtyClient client(server->devicePath());
    // A broadcast write to address 0, then a read of the same register from each meter. The first
    // bytes back belong to the read of meter 1, so the write itself drew no answer; 01 2C is 300.
    ASSERT_TRUE(client.send(fromHex("00 06 00 0C 01 2C 48 55") + fromHex("01 03 00 0C 00 01 44 09") +
                            fromHex("02 03 00 0C 00 01 44 3A") + fromHex("03 03 00 0C 00 01 45 EB")));
    const Bytes expected =
        fromHex("01 03 02 01 2C B8 09") + fromHex("02 03 02 01 2C FC 09") + fromHex("03 03 02 01 2C C1 C9");
    EXPECT_EQ(toHex(client.read(expected.size())), toHex(expected));
    for (int address : {1, 2, 3})
        EXPECT_EQ(server->registersOf(address)[0x0C], 300);
}

TEST(PtyBusServer, WritingTheAddressRegisterMovesTheMeter)
{
    auto server = startServer(fastBus());
    PtyClient client(server->devicePath());
    // The echo still comes from address 2; after it the meter answers at 7 only.
    ASSERT_TRUE(client.send(fromHex("02 06 00 00 00 07 C8 3B") + fromHex("02 03 00 00 00 01 84 39") +
                            fromHex("07 03 00 00 00 01 84 6C")));
    const Bytes expected = fromHex("02 06 00 00 00 07 C8 3B") + fromHex("07 03 02 00 07 71 86");
    EXPECT_EQ(toHex(client.read(expected.size())), toHex(expected));
    EXPECT_EQ(server->registersOf(7)[0], 7);
    // The two calls report an address without a meter in different ways: registersOf() throws,
    // while setRegister() returns false.
    EXPECT_THROW(server->registersOf(2), std::out_of_range);
    EXPECT_FALSE(server->setRegister(2, 0x0C, 1));
    EXPECT_TRUE(server->setRegister(7, 0x0C, 1));
}

TEST(PtyBusServer, ModeCommandSwitchesToTextLinesAndBack)
{
    auto server = startServer(fastBus());
    PtyClient client(server->devicePath());
    ASSERT_TRUE(client.send(modeCommand()));
    ASSERT_TRUE(server->waitForFrames(1, 5s)); // ended by the silence gap
    for (int address : {1, 2, 3})
        EXPECT_EQ(server->registersOf(address)[0x1B], 1);

    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(1)))); // ignored in text mode
    // An ignored request still counts as a frame. Waiting for it makes sure that it was judged in
    // text mode, before the next command switches the meters back.
    ASSERT_TRUE(server->waitForFrames(2, 5s));
    EXPECT_EQ(client.readLines(3), "V=12.000V I=1.200A T=23.5C\r\n"
                                   "V=11.950V I=1.180A T=23.6C\r\n"
                                   "V=11.900V I=-1.150A T=23.4C\r\n");

    ASSERT_TRUE(client.send(modeCommand()));
    ASSERT_TRUE(server->waitForFrames(3, 5s));
    for (int address : {1, 2, 3})
        EXPECT_EQ(server->registersOf(address)[0x1B], 2);
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(2))));
    // Lines sent just before the switch may still be ahead of the reply.
    const Bytes reply = fullReply(*server, 2);
    Bytes got;
    // Bytes are added one at a time until the end of what was received equals the whole reply,
    // compared from the back. Any number of text lines may come first, and a read that brings
    // nothing ends the test instead of looping for ever.
    while (got.size() < reply.size() || !std::equal(reply.rbegin(), reply.rend(), got.rbegin())) {
        const Bytes more = client.read(1, 5s);
        ASSERT_FALSE(more.empty()) << "no reply after switching back; got " << toHex(got);
        got.push_back(more[0]);
    }
    // Whatever came before the reply must be whole text lines: a reply that cut into a line would
    // leave a piece without its line end.
    const std::string before(got.begin(), got.end() - static_cast<std::ptrdiff_t>(reply.size()));
    EXPECT_TRUE(before.empty() || (before.ends_with("\r\n") && before.starts_with("V="))) << before;
    EXPECT_TRUE(server->waitForReplies(1, 5s));
    EXPECT_EQ(server->repliesSent(), 1u); // the read sent in text mode got none
}

TEST(PtyBusServer, FaultSwitches)
{
    struct Case {
        const char* what;
        FaultOptions faults;
        std::vector<int> reads;
        // r<a>: the reply of meter a, c<a>: the same with its CRC inverted, g<n>: n garbage bytes
        const char* expected;
    };
    // The counts run over all replies, dropped ones included. In the last row reply 2 is
    // corrupted, reply 3 dropped and reply 4 corrupted, which gives r1 c2 c1. If dropped replies
    // were not counted, the last one would be number 3 and not come out as c1.
    const std::vector<Case> cases = {
        {"drop every 2nd", {.dropEvery = 2}, {1, 2, 3, 1, 2}, "r1 r3 r2"},
        {"corrupt every 2nd", {.corruptEvery = 2}, {1, 2, 3, 1}, "r1 c2 r3 c1"},
        {"garbage before every 2nd", {.garbageBytes = 3, .garbageEvery = 2}, {1, 2, 3}, "r1 g3 r2 r3"},
        {"garbage before every reply", {.garbageBytes = 2, .garbageEvery = 1}, {1, 2}, "g2 r1 g2 r2"},
        {"stop after 2", {.stopAfter = 2}, {1, 2, 3, 1}, "r1 r2"},
        {"drop every 3rd, corrupt every 2nd", {.dropEvery = 3, .corruptEvery = 2}, {1, 2, 3, 1}, "r1 c2 c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = startServer(fastBus());
        server->setFaults(c.faults);
        PtyClient client(server->devicePath());
        Bytes requests;
        for (int address : c.reads)
            requests = requests + bytesOf(buildReadRequest(address));
        ASSERT_TRUE(client.send(requests));
        // Every reply is decided once its request has ended; switching the
        // faults off then lets the sentinel through and shows nothing else came.
        ASSERT_TRUE(server->waitForFrames(c.reads.size(), 5s));
        // With the faults still on, the sentinel's reply would itself be counted and could be
        // dropped, corrupted or held back.
        server->setFaults({});
        ASSERT_TRUE(client.send(kSentinel));

        Bytes expected;
        std::istringstream tokens(c.expected);
        for (std::string token; tokens >> token;) {
            const int n = std::stoi(token.substr(1));
            if (token[0] == 'g') {
                expected = expected + Bytes(static_cast<std::size_t>(n), 0xFF);
                continue;
            }
            Bytes reply = fullReply(*server, n);
            if (token[0] == 'c') {
                // The CRC is in the last two of the 75 bytes, 73 and 74. The rest of the frame
                // stays intact, so nothing but the CRC check can tell that it is bad.
                reply[73] ^= 0xFF;
                reply[74] ^= 0xFF;
            }
            expected = expected + reply;
        }
        expected = expected + kSentinelReply;
        EXPECT_EQ(toHex(client.read(expected.size())), toHex(expected));
    }
}

TEST(PtyBusServer, HangUpClosesTheLineAfterTheNthReply)
{
    BusOptions options = fastBus();
    options.faults.hangUpAfter = 2;
    auto server = startServer(options);
    PtyClient client(server->devicePath());
    // All three requests are sent before the line closes, so the third is there to be answered;
    // only two replies may come out.
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(1)) + bytesOf(buildReadRequest(2)) + bytesOf(buildReadRequest(3))));
    const Bytes expected = fullReply(*server, 1) + fullReply(*server, 2);
    EXPECT_EQ(toHex(client.read(expected.size())), toHex(expected));
    EXPECT_TRUE(client.waitForHangUp());
    EXPECT_TRUE(server->waitForStop(5s));
    EXPECT_FALSE(server->isServing());
    EXPECT_EQ(server->repliesSent(), 2u);
}

TEST(PtyBusServer, ClientsMayComeAndGo)
{
    // The server holds the line open itself, so a client closing it neither
    // ends the service nor leaves the next client without answers.
    auto server = startServer(fastBus());
    for (int address : {1, 2, 3}) {
        PtyClient client(server->devicePath());
        ASSERT_TRUE(client.send(bytesOf(buildReadRequest(address))));
        EXPECT_EQ(client.read(75), fullReply(*server, address));
    }
    EXPECT_TRUE(server->isServing());
    server->stop();
    EXPECT_FALSE(server->isServing());
    // Stopping a server that has already stopped must do no harm.
    server->stop();
}

TEST(PtyBusServer, PacedReadCycleTakesTheLineTime)
{
    // 8 request bytes and 75 reply bytes at 10 bits each, 9600 baud: 86.5 ms
    // at the least. Only that physical bound is checked; the figure is printed.
    auto server = startServer(BusOptions{});
    PtyClient client(server->devicePath());
    std::vector<double> cycles;
    // Fifteen rounds read each meter five times. After sorting, entry 7 is the median, and the
    // shortest round is the one held against the physical bound.
    for (int i = 0; i < 15; ++i) {
        const int address = 1 + i % 3;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.send(bytesOf(buildReadRequest(address))));
        const Bytes reply = client.read(75);
        const auto end = std::chrono::steady_clock::now();
        ASSERT_EQ(reply, fullReply(*server, address));
        cycles.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(cycles.begin(), cycles.end());
    std::printf("paced read cycle at 9600 baud (8-byte request, 75-byte reply): min %.1f ms, median %.1f ms, "
                "max %.1f ms; line minimum 86.5 ms\n",
                cycles.front(), cycles[cycles.size() / 2], cycles.back());
    EXPECT_GE(cycles.front(), 86.5);
}

TEST(PtyBusServer, RequestWrittenMidReplyIsDroppedAndTheNextAnswered)
{
    auto server = startServer(BusOptions{}); // paced: the 75-byte reply takes 78 ms
    PtyClient client(server->devicePath());
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(1))));
    // Having ten bytes in hand proves that the reply is under way, with about 68 ms of it left.
    // The next request therefore arrives while the line is busy, without any sleep in the test.
    const Bytes start = client.read(10);
    ASSERT_EQ(start.size(), 10u);
    ASSERT_TRUE(client.send(bytesOf(buildReadRequest(2)))); // while meter 1 is still talking
    const Bytes rest = client.read(65);
    EXPECT_EQ(start + rest, fullReply(*server, 1));
    ASSERT_TRUE(server->waitForFrames(2, 10s));
    // Had the second request been queued, its 75-byte reply would come before this one.
    ASSERT_TRUE(client.send(kSentinel));
    EXPECT_EQ(toHex(client.read(kSentinelReply.size())), toHex(kSentinelReply));
    const RequestStats stats = server->requestStats();
    // Three requests of eight bytes make 24. The dropped one counts as received, but not as
    // answered.
    EXPECT_EQ(stats.requests(), 3u);
    EXPECT_EQ(stats.droppedBusy(), 1u);
    EXPECT_EQ(stats.answered(), 2u);
    EXPECT_EQ(stats.bytesReceived(), 24u);
}

TEST(PtyBusServer, ListenerHearsTheOtherMasterAndTheMeters)
{
    BusOptions options = fastBus();
    options.secondMaster = SecondMaster{{1, 3}, 20, 3, 6, SecondMaster::Write{3, 12, 4321}, 3};
    auto server = startServer(options);
    PtyClient listener(server->devicePath());
    ASSERT_TRUE(listener.isOpen());

    // The tap hears whole polls; what was sent before the listener opened may
    // have been let go, so wait for a request to meter 1 to line up on.
    Bytes heard = listener.read(4 * (8 + 17) + 2 * 8);
    // The 116 bytes read above are enough for four polls and one write: a poll is 8 bytes of
    // request and 3 + 12 + 2 = 17 of reply, a write 8 bytes and its echo another 8.
    const RequestFrame write = buildWriteRequest(3, 12, 4321);
    const Bytes writeBytes(write.begin(), write.end());
    const auto contains = [&](const Bytes& needle) {
        return std::search(heard.begin(), heard.end(), needle.begin(), needle.end()) != heard.end();
    };
    Bytes readOne = fromHex("01 03 00 03 00 06");
    appendCrc(readOne);
    // The write goes to meter 3 and live values are frozen, so the registers of meter 1 are still
    // those it had when the poll was heard.
    const auto registers = server->registersOf(1);
    const Bytes replyOne = buildReadReply(1, std::span<const std::uint16_t>(registers).subspan(3, 6));
    EXPECT_TRUE(contains(readOne + replyOne)) << toHex(heard);
    // A meter confirms a write by sending the same bytes back, so on the line the frame appears
    // twice in a row.
    EXPECT_TRUE(contains(writeBytes + writeBytes)) << "the write and its echo: " << toHex(heard);
    // The listener has sent nothing, so the frames counted here are those of the other master.
    EXPECT_TRUE(server->waitForFrames(6, 10s));
    EXPECT_EQ(server->registersOf(3)[12], 4321);
}

} // namespace
