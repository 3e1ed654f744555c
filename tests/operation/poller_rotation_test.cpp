// The console's poller on a made-up line and clock: auto-refresh ticks at an
// interval, the meters that answer do so 80 ms after a read, a silent one
// never does, and the link's indicator follows as the window's does.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "operation/poller.h"
#include "protocol/reply_assembler.h"

using namespace meter::operation;
using namespace meter::protocol;

namespace {

constexpr std::int64_t kReplyMs = 80;

struct Read {
    std::int64_t at;
    int address;
};

/// A poller on a made-up line and clock, auto-refresh on at 1 s, `ticked`
/// meters in the rotation. The line records each request and hands its
/// address to `onSend`, where a test has the meter answer (or not).
struct RotationLine {
    explicit RotationLine(std::array<bool, 3> ticks)
        : ticked(ticks),
          poller(
              Poller::Controls{
                  .channelTicks = [this] { return ticked; },
                  .deviceIdText = [] { return std::string("1"); },
                  .autoRefreshTicked = [] { return true; },
                  .intervalText = [] { return std::string("1"); },
                  .linkState = [this] { return state; },
                  .setLinkState = [this](LinkState s) { state = s; },
              },
              Poller::Link{
                  .sendBytes =
                      [this](std::span<const std::uint8_t> bytes, std::size_t) {
                          sent.push_back({now, bytes[0]});
                          if (onSend)
                              onSend(bytes[0]);
                          return true;
                      },
                  .sendText = [](std::string_view) { return true; },
              },
              assembler, Poller::Timers{[](int) {}, [](int) {}}, [this] { return now; }, [](int) {})
    {
    }

    /// The meter at `address` answers: the indicator turns green, the assembler accepts it.
    void answer(int address)
    {
        state = LinkState::Ready;
        poller.onVerdict(true, address);
    }
    /// The addresses of the requests so far, in order.
    std::vector<int> addresses() const
    {
        std::vector<int> out;
        for (const Read& r : sent)
            out.push_back(r.address);
        return out;
    }

    const std::array<bool, 3> ticked;
    std::int64_t now = 0;
    LinkState state = LinkState::Ready;
    std::vector<Read> sent;
    std::function<void(int address)> onSend;
    ReplyAssembler assembler;
    Poller poller;
};

/// Runs auto-refresh for `durationMs` with `ticked` channels, `silent` never
/// answering; the reads that went out, in order.
std::vector<Read> run(std::array<bool, 3> ticked, int silent, std::int64_t intervalMs, std::int64_t durationMs)
{
    RotationLine line(ticked);
    std::map<std::int64_t, int> replies; // when a reply comes in, from whom
    line.onSend = [&](int address) {
        if (address != silent)
            replies[line.now + kReplyMs] = address;
    };
    for (std::int64_t tick = 0; tick <= durationMs; tick += intervalMs) {
        // What the line brought before this tick: the indicator turns green
        // at the reply, and the assembler accepts it.
        for (auto it = replies.begin(); it != replies.end() && it->first <= tick;) {
            line.now = it->first;
            line.answer(it->second);
            it = replies.erase(it);
        }
        line.now = tick;
        line.poller.requestRead();
    }
    return line.sent;
}

std::string order(const std::vector<Read>& reads, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < reads.size() && i < count; ++i)
        out += static_cast<char>('0' + reads[i].address);
    return out;
}

std::vector<int> tickedOf(std::array<bool, 3> ticked)
{
    std::vector<int> channels;
    for (int c = 1; c <= 3; ++c)
        if (ticked[static_cast<std::size_t>(c - 1)])
            channels.push_back(c);
    return channels;
}

} // namespace

TEST(PollerRotation, ASilentMeterNeverStopsTheRotation)
{
    // Each position of the silent meter among one, two and three ticked
    // meters, at intervals shorter and longer than the reply time-out.
    const std::vector<std::array<bool, 3>> tickSets = {
        {true, false, false}, {false, true, false}, {true, true, false},
        {false, true, true},  {true, false, true},  {true, true, true},
    };
    for (const std::int64_t interval : {600, 1500}) {
        for (const auto& ticked : tickSets) {
            const std::vector<int> channels = tickedOf(ticked);
            for (const int silent : channels) {
                const std::string name = "interval " + std::to_string(interval) + " ms, ticked "
                                         + std::to_string(channels.size()) + " meters, silent "
                                         + std::to_string(silent);
                const std::vector<Read> reads = run(ticked, silent, interval, 70'000);
                // Until the silent meter is offline (three misses) every meter
                // is read in turn: a time-out moves on as a reply does.
                std::string expected;
                for (std::size_t i = 0; i < 3 * channels.size(); ++i)
                    expected += static_cast<char>('0' + channels[i % channels.size()]);
                EXPECT_EQ(order(reads, expected.size()), expected) << name;

                // Over the minute after, the silent meter is tried every 30 s,
                // and each other meter keeps its period within 10 %: one read
                // every interval × the meters that answer.
                const std::int64_t from = 10'000, to = 70'000;
                std::map<int, std::vector<std::int64_t>> at;
                for (const Read& r : reads)
                    if (r.at >= from && r.at < to)
                        at[r.address].push_back(r.at);
                EXPECT_LE(at[silent].size(), 3u) << name;
                EXPECT_GE(at[silent].size(), 1u) << name;
                const auto answering = static_cast<std::int64_t>(channels.size() - 1);
                for (const int c : channels) {
                    if (c == silent)
                        continue;
                    const std::vector<std::int64_t>& times = at[c];
                    ASSERT_GE(times.size(), 2u) << name << ", meter " << c;
                    const double mean = double(times.back() - times.front()) / double(times.size() - 1);
                    const double period = double(interval * answering);
                    EXPECT_NEAR(mean, period, period * 0.10) << name << ", meter " << c;
                }
            }
        }
    }
}

TEST(PollerRotation, OfflineMeterAnsweringAgainRejoinsTheRotation)
{
    // Meter 2 silent at first; once offline, a reply to its retry brings it back.
    RotationLine line({true, true, false});
    Poller& poller = line.poller;
    std::int64_t& now = line.now;
    std::vector<std::pair<int, MeterPresence::Change>> changes;
    bool twoAnswers = false;
    line.onSend = [&](int address) {
        if (address == 1 || twoAnswers)
            line.answer(address);
    };
    poller.setPresenceListener([&](int address, MeterPresence::Change c) { changes.emplace_back(address, c); });
    for (; now < 8'000; now += 1'200)
        poller.requestRead();
    EXPECT_TRUE(poller.presence().isOffline(2));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(2, MeterPresence::Change::WentOffline));
    twoAnswers = true;
    line.sent.clear();
    for (; now < 40'000; now += 1'200)
        poller.requestRead();
    EXPECT_FALSE(poller.presence().isOffline(2));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::make_pair(2, MeterPresence::Change::CameOnline));
    // After its retry it is read in turn again.
    const std::vector<int> sent = line.addresses();
    const std::string tail = [&] {
        std::string s;
        for (std::size_t i = sent.size() - 4; i < sent.size(); ++i)
            s += static_cast<char>('0' + sent[i]);
        return s;
    }();
    EXPECT_TRUE(tail == "1212" || tail == "2121") << tail;
}

TEST(PollerRotation, ReadBackIsNoTurnOfTheRotation)
{
    // Meters 1, 2, 3 in turn; after meter 2's read a write to it is read back
    // (twice, the second held back while the first is awaited): the next
    // read of the rotation goes to meter 3.
    RotationLine line({true, true, true});
    Poller& poller = line.poller;
    const auto answer = [&] { line.answer(line.sent.back().address); };
    poller.requestRead();
    answer();
    poller.requestRead();
    answer();
    poller.scheduleReread(2);
    poller.runRereadSequence();
    answer();
    poller.requestRead();
    EXPECT_EQ(line.addresses(), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(poller.pollChannel(), 3);
}
