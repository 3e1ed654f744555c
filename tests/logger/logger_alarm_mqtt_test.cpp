// meter-log's alarms as MQTT binary sensors, against a real Mosquitto broker
// started by the test.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "logger_fixture.h"
#include "test_subscriber.h"

namespace {

using Message = TestSubscriber::Message;

/// The payloads on `topic`, in the order they came.
std::vector<std::string> payloads(const std::vector<Message>& messages, const std::string& topic)
{
    std::vector<std::string> out;
    for (const Message& m : messages)
        if (m.topic == topic)
            out.push_back(m.payload);
    return out;
}

// Runs the logger against a simulated bus and a real broker, with one subscriber there from the
// start to see each change and one that comes after the logger has ended to see what the broker
// kept. The voltage of meter 2 is moved through the limit and the hysteresis, while meter 7 stays
// silent.
TEST(LoggerAlarmMqtt, EachAlarmIsABinarySensorWithItsDiscoveryAndOneMessagePerChange)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}));
    // Register 3 holds the voltage in thousandths: 12000 is the 12 V the log names below. It is
    // set before the run, so the first reading is already over the limit.
    ASSERT_TRUE(f.bus().setRegister(2, 3, 12000));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "alarm-watcher", false);
    // The logger starts after this subscription is in place; otherwise the first OFF could be
    // missed or replaced by the ON.
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));

    // Meter 7 is not on the bus: its alarm is raised after the misses that
    // make it offline. Meter 2 is above 5 V from the start.
    const auto run = f.run({"--port", f.link(), "--meters", "1,2,7", "--interval", "0.05", "--mqtt",
                            broker.address(), "--topic", "lab/bench", "--ha-discovery", "--alarm",
                            "high=2:voltage>5,hysteresis=1", "--alarm", "gone=7:offline"});
    const std::string high = "lab/bench/alarm/high";
    const std::string gone = "lab/bench/alarm/gone";
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return payloads(m, high) == std::vector<std::string>{"OFF", "ON"};
    }, kWait)) << run->err();

    // 4.5 V is back under the limit but not past the hysteresis: still raised.
    const std::uint64_t replies = f.bus().repliesSent();
    ASSERT_TRUE(f.bus().setRegister(2, 3, 4500));
    ASSERT_TRUE(f.bus().waitForReplies(replies + 6, kWait));
    ASSERT_TRUE(f.bus().setRegister(2, 3, 3500));
    // Waits for three or more messages, so that the exact comparison after it can still show one
    // too many.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) { return payloads(m, high).size() >= 3; }, kWait))
        << run->err();
    EXPECT_EQ(payloads(watcher.messages(), high), (std::vector<std::string>{"OFF", "ON", "OFF"}));

    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return payloads(m, gone) == std::vector<std::string>{"OFF", "ON"};
    }, kWait)) << run->err();
    EXPECT_TRUE(run->waitForErr("告警 gone 出现", kWait)) << run->err();

    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_EQ(countOf(run->err(), "告警 high 出现（值 12）"), 1) << run->err();
    // This is what proves the hysteresis: an alarm cleared too early would publish the same OFF,
    // but its log line would name 4.5 and not 3.5.
    EXPECT_EQ(countOf(run->err(), "告警 high 解除（值 3.5）"), 1) << run->err();

    // A client that comes later finds each alarm's last state and its sensor.
    TestSubscriber late(broker.port(), "alarm-late", false);
    // The logger has ended, so these messages come from the broker's retained store: one state per
    // alarm, the last, and not the changes before it.
    const auto lateFound = [&](const std::vector<Message>& m) {
        return payloads(m, high) == std::vector<std::string>{"OFF"} &&
               payloads(m, gone) == std::vector<std::string>{"ON"} &&
               !payloads(m, "homeassistant/binary_sensor/lab_bench_alarm_gone/config").empty() &&
               !payloads(m, "homeassistant/binary_sensor/lab_bench_alarm_high/config").empty();
    };
    ASSERT_TRUE(late.waitFor(lateFound, kWait));
    for (const char* name : {"high", "gone"}) {
        // The slash of the topic prefix becomes an underscore here, since a slash would add a
        // level to the discovery topic.
        const std::string topic = std::string("homeassistant/binary_sensor/lab_bench_alarm_") + name + "/config";
        const auto config = late.messagesOn(topic);
        ASSERT_EQ(config.size(), 1u) << topic;
        EXPECT_TRUE(config[0].retained);
        EXPECT_TRUE(late.messagesOn(std::string("lab/bench/alarm/") + name).at(0).retained);
        EXPECT_EQ(jsonField(config[0].payload, "device_class"), "problem");
        EXPECT_EQ(jsonField(config[0].payload, "state_topic"), std::string("lab/bench/alarm/") + name);
        EXPECT_EQ(jsonField(config[0].payload, "payload_on"), "ON");
        EXPECT_EQ(jsonField(config[0].payload, "payload_off"), "OFF");
        EXPECT_EQ(jsonField(config[0].payload, "availability_topic"), "lab/bench/status");
        EXPECT_EQ(jsonField(config[0].payload, "name"), name);
    }
    // The first subscriber was there throughout, so a discovery message repeated with each change
    // would be counted here.
    EXPECT_EQ(watcher.messagesOn("homeassistant/binary_sensor/lab_bench_alarm_high/config").size(), 1u);
}

} // namespace
