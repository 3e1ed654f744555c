/*
 * Feeds limit alarms made-up readings and presence changes, and checks which calls return an event
 * and what state is left behind. Alarms are built from spec text through the same parser that the
 * last test covers, so a parser fault shows up in the other tests too. An alarm remembers whether
 * it is raised, and its result depends on the calls before, so the steps of a case go to one
 * object in time order. A SessionWatch holds several alarms and compares them with the presence as
 * a whole instead of with single changes.
 */
#include "session/limit_alarm.h"

#include <gtest/gtest.h>

#include "session/session_watch.h"
#include "session_readings.h"

namespace meter::session {
namespace {

using test::kStartMs;

// EXPECT is used because ASSERT needs a function that returns void. After a failed parse the test
// goes on with a default spec instead of reading an empty optional.
AlarmSpec specOf(const std::string& text)
{
    const AlarmSpecParse parsed = parseAlarmSpec(text);
    EXPECT_TRUE(parsed.spec) << text << ": " << parsed.error;
    return parsed.spec.value_or(AlarmSpec{});
}

// The time counts from kStartMs, not from the epoch.
struct Step {
    std::int64_t ms;
    double volts;
};
struct AlarmCase {
    const char* name;
    const char* spec;
    std::vector<Step> steps;
    /// The event each step fires: +1 raised, -1 cleared, 0 none.
    std::vector<int> events;
};

// The limit itself does not count as past it: 12 does not raise ">12", and without hysteresis 12
// already clears it. Below a limit the hysteresis is added, so "<10.5" with 0.2 clears at 10.7 and
// not at 10.6. With "for=2" the count restarts at 2000 ms, so 3999 is still too early and 4000
// raises.
TEST(LimitAlarm, EachCrossingFiresOneEventAndTheHysteresisHoldsItOff)
{
    const std::vector<AlarmCase> cases = {
        {"above, no hysteresis", "hi=1:voltage>12", {{0, 11}, {1, 12}, {2, 12.5}, {3, 13}, {4, 12}, {5, 11}, {6, 12.1}},
         {0, 0, 1, 0, -1, 0, 1}},
        // Back to 11.5 is not back past 12 - 1: still raised; 11 clears it.
        {"above, hysteresis 1", "hi=1:voltage>12,hysteresis=1", {{0, 12.5}, {1, 11.5}, {2, 12.5}, {3, 11}, {4, 11.5}, {5, 12.01}},
         {1, 0, 0, -1, 0, 1}},
        // A value wavering about the limit fires once, not at every reading.
        {"wavering", "hi=1:voltage>12,hysteresis=0.5", {{0, 12.1}, {1, 11.9}, {2, 12.1}, {3, 11.9}, {4, 12.1}, {5, 11.4}},
         {1, 0, 0, 0, 0, -1}},
        {"below, hysteresis 0.2", "lo=1:voltage<10.5,hysteresis=0.2",
         {{0, 11}, {1, 10.4}, {2, 10.6}, {3, 10.3}, {4, 10.7}, {5, 10.5}, {6, 10.49}}, {0, 1, 0, 0, -1, 0, 1}},
        // Past the limit for 2 s before it is raised; a return in between starts the count again.
        {"minimum duration", "hi=1:voltage>12,for=2",
         {{0, 13}, {1000, 13}, {1500, 11}, {2000, 13}, {3999, 13}, {4000, 13}, {5000, 13}, {6000, 11}},
         {0, 0, 0, 0, 0, 1, 0, -1}},
    };
    for (const AlarmCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the indexing of events below, which runs to the number of steps.
        ASSERT_EQ(c.steps.size(), c.events.size());
        LimitAlarm alarm(specOf(c.spec));
        bool raised = false;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto event = alarm.onReading(test::readingOf({kStartMs + c.steps[i].ms, c.steps[i].volts, 1.0}));
            const int got = event ? (event->active ? 1 : -1) : 0;
            EXPECT_EQ(got, c.events[i]) << "step " << i;
            if (event) {
                EXPECT_EQ(event->name, alarm.spec().name);
                // Exact equality holds because the steps have at most three decimals; readingOf
                // rounds volts to thousandths.
                EXPECT_EQ(event->value, c.steps[i].volts);
                EXPECT_EQ(event->unixMs, kStartMs + c.steps[i].ms);
            }
            // The state follows the expected events, not those received, so a wrong event cannot
            // hide a wrong active().
            if (c.events[i] != 0)
                raised = c.events[i] > 0;
            EXPECT_EQ(alarm.active(), raised) << "step " << i;
        }
    }
}

TEST(LimitAlarm, WatchesOnlyItsMeterAndItsValue)
{
    LimitAlarm alarm(specOf("hot=2:temperature1>25"));
    // 25.1 °C would be past the limit of 25, so the address alone keeps the alarm quiet.
    EXPECT_FALSE(alarm.onReading(test::readingOf({kStartMs, 99, 1, 1}))); // meter 1 at 25.1 °C
    const auto event = alarm.onReading(test::readingOf({kStartMs, 12, 1, 2}));
    ASSERT_TRUE(event);
    EXPECT_DOUBLE_EQ(event->value, 25.1);
    // A reply whose decimals give no number changes nothing.
    recording::Reading unknown = test::readingOf({kStartMs + 1000, 12, 1, 2});
    unknown.temperature1.decimals = -1;
    EXPECT_FALSE(alarm.onReading(unknown));
    EXPECT_TRUE(alarm.active());
}

TEST(LimitAlarm, NotAnsweringFollowsThePresenceRule)
{
    operation::MeterPresence presence;
    LimitAlarm alarm(specOf("gone=3:offline"));
    std::vector<AlarmEvent> events;
    const auto note = [&](int address, operation::MeterPresence::Change change, std::int64_t ms) {
        if (auto e = alarm.onPresence(address, change, ms))
            events.push_back(*e);
    };
    // The third miss, at i = 2, raises the alarm, and the two after it add nothing. Meter 2 misses
    // just as often and goes to the same alarm, which must ignore it.
    for (int i = 0; i < 5; ++i) {
        note(3, presence.replyMissed(3), i);
        note(2, presence.replyMissed(2), i);
    }
    note(3, presence.replyReceived(3), 10);
    note(3, presence.replyReceived(3), 11);
    const std::vector<AlarmEvent> expected = {{"gone", true, 1.0, 2}, {"gone", false, 0.0, 10}};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(alarm.onReading(test::readingOf({kStartMs, 12, 1, 3})));
}

TEST(SessionWatch, NotAnsweringAlarmsFollowThePresenceAsItIsNow)
{
    // Meter 2 went offline before the watch began; meter 3 answers; meter 1
    // has no offline alarm, only a value's, which the presence leaves alone.
    operation::MeterPresence presence;
    // Uses up the misses before the watch exists, so no change is left for it to see and it has to
    // look at the state.
    for (int i = 0; i < presence.missLimit(); ++i)
        presence.replyMissed(2);
    presence.replyReceived(3);
    SessionWatch watch(std::nullopt, {specOf("gone2=2:offline"), specOf("gone3=3:offline"), specOf("hi=1:voltage>1")});

    const std::vector<AlarmEvent> raised = {{"gone2", true, 1.0, 5}};
    EXPECT_EQ(watch.followPresence(presence, 5).alarms, raised);
    // Again with nothing changed: no second event.
    EXPECT_TRUE(watch.followPresence(presence, 6).alarms.empty());
    // A new connection forgets every meter, as the panels do: the alarm clears.
    presence.reset();
    const std::vector<AlarmEvent> cleared = {{"gone2", false, 0.0, 7}};
    EXPECT_EQ(watch.followPresence(presence, 7).alarms, cleared);
    EXPECT_FALSE(watch.alarms()[0].active());
    EXPECT_FALSE(watch.alarms()[2].active());
}

TEST(AlarmSpec, ParsedAndWrittenBack)
{
    // For an offline alarm the quantity and limits have no use but still take part in the
    // comparison, so the parser must leave them at Voltage and 0.
    const std::vector<std::pair<std::string, AlarmSpec>> good = {
        {"hi=1:voltage>14.4", {"hi", 1, AlarmSpec::Kind::Above, Quantity::Voltage, 14.4, 0, 0}},
        {"cold_2=2:temperature2<-5,hysteresis=1.5,for=30s",
         {"cold_2", 2, AlarmSpec::Kind::Below, Quantity::Temperature2, -5, 1.5, 30000}},
        {"load=3:power>1000,for=1.5s", {"load", 3, AlarmSpec::Kind::Above, Quantity::Power, 1000, 0, 1500}},
        {"dead-meter=247:offline", {"dead-meter", 247, AlarmSpec::Kind::NotAnswering, Quantity::Voltage, 0, 0, 0}},
    };
    for (const auto& [text, spec] : good) {
        const auto parsed = parseAlarmSpec(text);
        ASSERT_TRUE(parsed.spec) << text << ": " << parsed.error;
        EXPECT_EQ(*parsed.spec, spec) << text;
        // Compares specs and not texts, since one duration can be written in more than one way.
        const auto again = parseAlarmSpec(alarmSpecText(spec));
        ASSERT_TRUE(again.spec) << alarmSpecText(spec);
        EXPECT_EQ(*again.spec, spec);
    }
    // 0 and 248 lie just outside the accepted addresses; 247 above is accepted.
    const std::vector<std::string> bad = {
        "", "hi", "hi=1", "hi:voltage>1", "=1:voltage>1", "h i=1:voltage>1", "hi;rm=1:voltage>1",
        "../x=1:voltage>1", "hi=0:voltage>1", "hi=248:voltage>1", "hi=1.5:voltage>1", "hi=1:volts>1",
        "hi=1:voltage", "hi=1:voltage>", "hi=1:voltage>abc", "hi=1:voltage>1e3", "hi=1:voltage>nan",
        "hi=1:voltage>1,hysteresis=-1", "hi=1:voltage>1,for=x", "hi=1:voltage>1,colour=red", "hi=1:offline,for=3",
    };
    for (const std::string& text : bad) {
        const auto parsed = parseAlarmSpec(text);
        EXPECT_FALSE(parsed.spec) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
}

} // namespace
} // namespace meter::session
