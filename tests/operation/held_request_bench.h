#pragma once

// A poller on a made-up clock whose one-shot and read-back timers the test
// fires itself, with the frames it sent and the writes it told of.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operation/poller.h"
#include "protocol/reply_assembler.h"

namespace meter::operation::testing {

struct Bench {
    std::int64_t nowMs = 10'000;
    std::vector<int> sent;      // the address of every frame that went out, in order
    std::vector<int> functions; // and its function code
    std::vector<Poller::ReadAttempt> attempts;
    LinkState state = LinkState::Ready;
    std::array<bool, 3> ticked{false, false, false};
    std::string deviceId = "1";
    std::optional<int> heldTimer; // the one-shot's last setting
    std::vector<int> readBackPeriods;
    std::vector<int> pauses;
    bool writeHold = false;
    bool linkOpen = true; // the link's send fails while false
    /// Every write the listener was told of: its register, whether it went out, and when.
    struct Told {
        int reg;
        bool sent;
        std::int64_t atMs;
    };
    std::vector<Told> writes;
    meter::protocol::ReplyAssembler assembler;
    Poller poller;

    Bench()
        : poller(
              Poller::Controls{
                  .channelTicks = [this] { return ticked; },
                  .deviceIdText = [this] { return deviceId; },
                  .autoRefreshTicked = [] { return false; },
                  .intervalText = [] { return std::string("1"); },
                  .linkState = [this] { return state; },
                  .setLinkState = [this](LinkState s) { state = s; },
              },
              Poller::Link{
                  .sendBytes =
                      [this](std::span<const std::uint8_t> bytes, std::size_t) {
                          if (!linkOpen)
                              return false;
                          sent.push_back(bytes[0]);
                          functions.push_back(bytes[1]);
                          return true;
                      },
                  .sendText = [](std::string_view) { return true; },
              },
              assembler,
              Poller::Timers{
                  .setReadBackPeriod = [this](int ms) { readBackPeriods.push_back(ms); },
                  .setAutoRefreshPeriod = [](int) {},
                  .startHeldRequestTimer = [this](int ms) { heldTimer = ms; },
              },
              [this] { return nowMs; }, [this](int ms) { pauses.push_back(ms); })
    {
        poller.setReadListener([this](const Poller::ReadAttempt& attempt) { attempts.push_back(attempt); });
        poller.setRereadHold([this] { return writeHold; });
        poller.setWriteListener(
            [this](const WriteOrder& order, bool went) { writes.push_back(Told{order.reg, went, nowMs}); });
    }

    void open(std::chrono::milliseconds gap, std::chrono::milliseconds openDelay, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000))
    {
        BusTiming timing;
        timing.requestGap = gap;
        timing.openDelay = openDelay;
        timing.replyTimeout = timeout;
        poller.lineOpened(timing);
    }
    /// A reply from `address` has come in whole, as the window sees it.
    void reply(int address)
    {
        state = LinkState::Ready;
        poller.onVerdict(true, address);
        poller.onReplyCompleted();
    }
    /// The one-shot fires at `atMs`, as its owner would when it runs out.
    void fireHeld(std::int64_t atMs)
    {
        nowMs = atMs;
        heldTimer.reset();
        poller.onHeldRequestDue();
    }
};

} // namespace meter::operation::testing
