// meter-log's Home Assistant discovery against a real Mosquitto: per-meter
// availability by the offline rule, and discovery sent again when "Home
// Assistant" (the test) says it is back.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "logger_fixture.h"
#include "test_subscriber.h"

namespace {

using Message = TestSubscriber::Message;

// Counts messages, not topics, so one topic published twice counts twice. "lab/ha/2/state" matches
// prefix "lab/ha/" and suffix "/state"; an empty suffix matches any ending. The size check comes
// before the subtraction, which would wrap around for a topic shorter than the suffix.
int countOn(const std::vector<Message>& messages, const std::string& prefix, const std::string& suffix = {})
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const Message& m) {
        return m.topic.rfind(prefix, 0) == 0 && m.topic.size() >= suffix.size() &&
               m.topic.compare(m.topic.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

std::string lastOn(const std::vector<Message>& messages, const std::string& topic)
{
    std::string last = "<none>";
    for (const Message& m : messages)
        if (m.topic == topic)
            last = m.payload;
    return last;
}

TEST(LoggerHomeAssistant, ASilencedMeterGoesUnavailableAndABirthMessageBringsDiscoveryBack)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "home-assistant", false);
    // The watcher is subscribed before the logger starts, so its list holds the logger's messages
    // from the first one and the counts below can be exact.
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));

    const auto run = f.run({"--port", f.link(), "--meters", "1,2,3", "--interval", "0.1", "--mqtt", broker.address(),
                            "--topic", "lab/ha", "--ha-discovery", "--lang", "en"});
    // The configs must number exactly 26, so a second sending that arrived early would keep this
    // from holding. States keep coming with each round, so they need only reach 3.
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) {
        return countOn(m, "homeassistant/sensor/", "/config") == 26 && countOn(m, "lab/ha/", "/availability") == 3 &&
               countOn(m, "lab/ha/", "/state") >= 3;
    }, kWait)) << run->err();
    // Kept as a copy because voltage below is an iterator into it and needs it to stay alive and
    // unchanged.
    const std::vector<Message> first = watcher.messages();
    for (const char* meter : {"1", "2", "3"})
        EXPECT_EQ(lastOn(first, std::string("lab/ha/") + meter + "/availability"), "online") << meter;
    const auto voltage = std::find_if(first.begin(), first.end(), [](const Message& m) {
        return m.topic == "homeassistant/sensor/lab_ha_1/voltage_V/config";
    });
    ASSERT_NE(voltage, first.end());
    EXPECT_EQ(jsonField(voltage->payload, "name"), "Voltage");
    // The slash of the topic "lab/ha" becomes an underscore here as in the config topic, followed
    // by the meter's address: lab_ha_1.
    EXPECT_EQ(jsonField(voltage->payload, "default_entity_id"), "sensor.lab_ha_1_voltage");
    EXPECT_EQ(jsonField(voltage->payload, "expire_after"), "10");
    EXPECT_NE(voltage->payload.find("\"sw_version\":\"1.0.0\""), std::string::npos) << voltage->payload;
    // The closing quote is part of the search, so this rejects a string value that ends in
    // meter-log, not the name inside a longer text.
    EXPECT_EQ(voltage->payload.find("meter-log\""), std::string::npos) << voltage->payload;

    // Meter 2 moves to another address: offline after its missed replies,
    // while the others stay online and the logger's own status too.
    ASSERT_TRUE(f.bus().setRegister(2, 0x00, 200));
    // Looks at the last payload, since the "online" from the start is still in the list.
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) {
        return lastOn(m, "lab/ha/2/availability") == "offline";
    }, kWait)) << run->err();
    // One snapshot serves all three checks, so they describe the same moment, when meter 2 is
    // already offline.
    const std::vector<Message> silenced = watcher.messages();
    EXPECT_EQ(lastOn(silenced, "lab/ha/1/availability"), "online");
    EXPECT_EQ(lastOn(silenced, "lab/ha/3/availability"), "online");
    EXPECT_EQ(lastOn(silenced, "lab/ha/status"), "online");

    // Home Assistant restarts and says so: discovery and availability come again.
    const std::size_t before = watcher.messages().size();
    ASSERT_TRUE(watcher.publish("homeassistant/status", "online", false));
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        // The first 26 configs are still in the list, so only messages after the index noted
        // before publishing may count.
        const std::vector<Message> after(m.begin() + static_cast<std::ptrdiff_t>(before), m.end());
        // Meter 2 has to come back as "offline": what is sent again is each meter's present state,
        // not a blanket "online".
        return countOn(after, "homeassistant/sensor/", "/config") == 26 &&
               lastOn(after, "lab/ha/2/availability") == "offline" && lastOn(after, "lab/ha/1/availability") == "online";
    }, kWait)) << run->err();
    EXPECT_TRUE(run->waitForErr("Home Assistant is back online", kWait)) << run->err();

    // Its "offline" is no cue for anything.
    const std::size_t beforeOffline = watcher.messages().size();
    ASSERT_TRUE(watcher.publish("homeassistant/status", "offline", false));
    // That nothing is sent can't be waited for, so six more states, two rounds of three meters,
    // give a wrong discovery time to show up before the count below.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return countOn(std::vector<Message>(m.begin() + static_cast<std::ptrdiff_t>(beforeOffline), m.end()),
                       "lab/ha/", "/state") >= 6;
    }, kWait));
    const std::vector<Message> all = watcher.messages();
    EXPECT_EQ(countOn(std::vector<Message>(all.begin() + static_cast<std::ptrdiff_t>(beforeOffline), all.end()),
                      "homeassistant/sensor/", "/config"),
              0);

    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
}

TEST(LoggerHomeAssistant, DiscoveryAndAvailabilityGoOutAgainAfterEveryReconnect)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    // Its session outlives the broker's restart, so what the logger sends
    // after reconnecting reaches it live, not as the broker's retained copy.
    TestSubscriber keeper(broker.port(), "keeper", true);
    ASSERT_TRUE(keeper.waitUntilSubscribed(kWait));
    const auto run = f.run({"--port", f.link(), "--meters", "1,2", "--interval", "0.2", "--mqtt", broker.address(),
                            "--topic", "lab/re", "--ha-discovery", "--lang", "en"});
    // Counts by topic ending only and skips retained messages, which the broker may replay by
    // itself and which prove nothing about the logger.
    const auto live = [](const std::vector<Message>& m, const std::string& suffix) {
        return std::count_if(m.begin(), m.end(), [&](const Message& x) {
            return !x.retained && x.topic.size() >= suffix.size() &&
                   x.topic.compare(x.topic.size() - suffix.size(), suffix.size(), suffix) == 0;
        });
    };
    // Both meters' availability too: a meter first read while the broker is
    // away is announced once, after the reconnect, and would be missing here.
    ASSERT_TRUE(keeper.waitFor([&](const std::vector<Message>& m) {
        return live(m, "/config") >= 16 && live(m, "/availability") >= 2;
    }, kWait)) << run->err();
    const std::vector<Message> before = keeper.messages();
    // The session keeps its old messages, so the counts before the restart are the baseline that
    // the second sending must exceed by a full set.
    const auto configsBefore = live(before, "/config");
    const auto availabilityBefore = live(before, "/availability");

    broker.stop();
    // The logger must have noticed the loss before the broker returns; only then is the next
    // connection surely a reconnect.
    ASSERT_TRUE(run->waitForErr("lost the connection", kWait)) << run->err();
    ASSERT_TRUE(broker.start(&error)) << error;
    // Asks for the second occurrence, since the first was logged when the program started.
    ASSERT_TRUE(run->waitForErr("connected to the MQTT broker", kWait, 2)) << run->err();
    ASSERT_TRUE(keeper.waitFor([&](const std::vector<Message>& m) {
        // With 16 configs and 2 availabilities before, this needs 32 and 4: everything again, for
        // both meters.
        return live(m, "/config") >= configsBefore + 16 && live(m, "/availability") >= availabilityBefore + 2;
    }, kWait)) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
}

TEST(LoggerHomeAssistant, DiscoveryNamesFollowTheLanguageOrAnEnglishLocale)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    struct Case {
        std::vector<std::string> lang;
        std::string locale;
        std::string name;
    };
    // The --lang option wins over the locale in both directions. Without it an English locale
    // gives English names, and the C locale stays with Chinese.
    const std::vector<Case> cases{
        {{}, "LANG=C.UTF-8", "电压"},
        {{}, "LANG=en_GB.UTF-8", "Voltage"},
        {{"--lang", "zh"}, "LANG=en_GB.UTF-8", "电压"},
        {{"--lang", "en"}, "LANG=zh_CN.UTF-8", "Voltage"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A topic of its own for each case, so a config the broker retained from an earlier case
        // can't answer for this one.
        const std::string topic = "lab/lang" + std::to_string(++n);
        TestSubscriber watcher(broker.port(), "watcher" + topic, false);
        ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
        std::vector<std::string> args{"--port", f.link(), "--once", "--mqtt", broker.address(), "--topic", topic,
                                      "--ha-discovery"};
        args.insert(args.end(), c.lang.begin(), c.lang.end());
        // LC_ALL and LC_MESSAGES outrank LANG, so they are emptied to keep the environment of
        // whoever runs the tests from deciding the language.
        const auto run = f.run(args, {c.locale, "LC_ALL=", "LC_MESSAGES="});
        // For the first case "lab/lang1" with meter 1 gives lab_lang1_1.
        const std::string config = "homeassistant/sensor/lab_lang" + std::to_string(n) + "_1/voltage_V/config";
        ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) { return lastOn(m, config) != "<none>"; },
                                    kWait))
            << run->err();
        EXPECT_EQ(jsonField(lastOn(watcher.messages(), config), "name"), c.name) << c.locale;
        // No signal is needed here, because --once ends the program by itself after its round.
        EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
    }
}

} // namespace
