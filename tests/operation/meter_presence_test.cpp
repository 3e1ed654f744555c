/*
 * Feeds scripted replies and misses to a MeterPresence and checks the change each one reports, the
 * offline state left behind and when a meter may be read again. Misses are counted per address,
 * and a reply clears the count. The object is handed its time points by the caller, so the retry
 * test needs no waiting: it reports each send with readSent, then the outcome, and asks readDue
 * about later moments.
 */
#include "operation/meter_presence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using meter::operation::MeterPresence;
using Change = MeterPresence::Change;
using namespace std::chrono_literals;

namespace {

// 'r' an accepted reply, 'm' a missed one; the changes they bring, in order.
std::vector<Change> run(MeterPresence& p, int address, const std::string& events)
{
    std::vector<Change> changes;
    for (char e : events)
        changes.push_back(e == 'r' ? p.replyReceived(address) : p.replyMissed(address));
    return changes;
}

} // namespace

TEST(MeterPresence, OfflineAfterTheLimitOfMissesInARowOnlineAtTheNextReply)
{
    // changes holds one entry per character of events, in the same order.
    struct Case {
        std::string events;
        std::vector<Change> changes;
        bool offlineAfter;
    };
    const Change N = Change::None, Off = Change::WentOffline, On = Change::CameOnline;
    const std::vector<Case> cases = {
        {"mm", {N, N}, false},
        {"mmm", {N, N, Off}, true},
        {"mmmm", {N, N, Off, N}, true},              // said once
        {"mmrmm", {N, N, N, N, N}, false},           // a reply between restarts the count
        {"mmmr", {N, N, Off, On}, false},
        {"mmmrmmm", {N, N, Off, On, N, N, Off}, true},
        {"rrr", {N, N, N}, false},
    };
    for (const Case& c : cases) {
        // A fresh object per case, with the default limit: the third miss in a row is the one that
        // reports WentOffline.
        MeterPresence p;
        EXPECT_EQ(run(p, 2, c.events), c.changes) << c.events;
        EXPECT_EQ(p.isOffline(2), c.offlineAfter) << c.events;
    }
}

TEST(MeterPresence, MetersAreJudgedApartAndTheLimitIsAtLeastOne)
{
    MeterPresence p(2);
    run(p, 1, "mm");
    run(p, 3, "m");
    EXPECT_TRUE(p.isOffline(1));
    EXPECT_FALSE(p.isOffline(3));
    EXPECT_FALSE(p.isOffline(2));
    EXPECT_EQ(p.missesInARow(3), 1);

    // A limit of 0 is raised to 1, so the very first miss takes the meter offline.
    MeterPresence strict(0);
    EXPECT_EQ(strict.missLimit(), 1);
    EXPECT_EQ(strict.replyMissed(5), Change::WentOffline);
    p.reset();
    EXPECT_FALSE(p.isOffline(1));
}

TEST(MeterPresence, AnOfflineMeterIsReadOnlyEveryRetryPeriod)
{
    MeterPresence p;
    const auto t0 = MeterPresence::TimePoint{} + 1h;
    EXPECT_TRUE(p.readDue(1, t0));
    for (int i = 0; i < 3; ++i) {
        p.readSent(1, t0 + i * 1s);
        p.replyMissed(1);
    }
    // The third and last read went out at t0 + 2s; the retry period runs from that send, and its
    // exact end already counts as due.
    const auto last = t0 + 2s;
    EXPECT_FALSE(p.readDue(1, last + 1s));
    EXPECT_FALSE(p.readDue(1, last + MeterPresence::kOfflineRetry - 1ms));
    EXPECT_TRUE(p.readDue(1, last + MeterPresence::kOfflineRetry));
    EXPECT_TRUE(p.readDue(2, last + 1s)); // the others keep their period

    // The reply to the retry brings the meter back online, so a read one second later is due again
    // without the long wait.
    p.readSent(1, last + MeterPresence::kOfflineRetry);
    p.replyReceived(1);
    EXPECT_TRUE(p.readDue(1, last + MeterPresence::kOfflineRetry + 1s));
}
