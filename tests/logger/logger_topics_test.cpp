#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logger/logger_topics.h"
#include "recording/csv_format.h"

using namespace meter::logger;
using namespace meter::recording;

namespace {

/// The value of "key": in a flat part of a JSON text; enough for these messages.
std::string field(const std::string& json, const std::string& key)
{
    const std::string needle = "\"" + key + "\":";
    const std::size_t at = json.find(needle);
    if (at == std::string::npos)
        return "<missing>";
    std::size_t from = at + needle.size();
    if (json[from] == '"') {
        const std::size_t end = json.find('"', from + 1);
        return json.substr(from + 1, end - from - 1);
    }
    const std::size_t end = json.find_first_of(",}", from);
    return json.substr(from, end - from);
}

TEST(LoggerTopics, TopicsSitUnderThePrefix)
{
    const LoggerTopics topics("meter/bench-pc");
    EXPECT_EQ(topics.statusTopic(), "meter/bench-pc/status");
    EXPECT_EQ(topics.stateTopic(2), "meter/bench-pc/2/state");
    EXPECT_EQ(topics.powerPathTopic(), "meter/bench-pc/power_path");
    EXPECT_EQ(LoggerTopics::defaultPrefix("lab+1/#a"), "meter/lab_1__a");
    EXPECT_EQ(LoggerTopics::defaultPrefix(""), "meter/localhost");
}

TEST(LoggerTopics, DiscoveryMakesEachMeterADeviceWithItsSensors)
{
    const LoggerTopics topics("meter/pc");
    const std::vector<MqttMessage> messages = topics.homeAssistantDiscovery({1, 3});
    ASSERT_EQ(messages.size(), 16u);

    struct Expected {
        const char* unit;
        const char* deviceClass;
        const char* stateClass;
    };
    const std::map<std::string, Expected> sensors{
        {"voltage_V", {"V", "voltage", "measurement"}},
        {"current_A", {"A", "current", "measurement"}},
        {"power_W", {"W", "power", "measurement"}},
        {"energy_Wh", {"Wh", "energy", "total_increasing"}},
        {"charge_Ah", {"Ah", "<missing>", "measurement"}},
        {"temperature1_C", {"°C", "temperature", "measurement"}},
        {"temperature2_C", {"°C", "temperature", "measurement"}},
        {"percent", {"%", "battery", "measurement"}},
    };
    std::set<std::string> uniqueIds;
    for (const MqttMessage& m : messages) {
        EXPECT_TRUE(m.retain) << m.topic;
        std::vector<std::string> levels;
        for (std::size_t from = 0, slash = 0; slash != std::string::npos; from = slash + 1) {
            slash = m.topic.find('/', from);
            levels.push_back(m.topic.substr(from, slash - from));
        }
        ASSERT_EQ(levels.size(), 5u) << m.topic;
        const std::string address = levels[2] == "meter_pc_1" ? "1" : "3";
        const std::string key = levels[3];
        EXPECT_EQ(m.topic, "homeassistant/sensor/meter_pc_" + address + "/" + key + "/config");
        ASSERT_TRUE(sensors.count(key)) << m.topic;
        const Expected& e = sensors.at(key);
        EXPECT_EQ(field(m.payload, "unit_of_measurement"), e.unit) << key;
        EXPECT_EQ(field(m.payload, "device_class"), e.deviceClass) << key;
        EXPECT_EQ(field(m.payload, "state_class"), e.stateClass) << key;
        EXPECT_EQ(field(m.payload, "state_topic"), "meter/pc/" + address + "/state");
        EXPECT_EQ(field(m.payload, "value_template"), "{{ value_json." + key + " }}");
        EXPECT_EQ(field(m.payload, "availability_topic"), "meter/pc/status");
        EXPECT_EQ(field(m.payload, "payload_available"), "online");
        EXPECT_EQ(field(m.payload, "payload_not_available"), "offline");
        EXPECT_NE(m.payload.find("\"device\":{\"identifiers\":[\"meter_pc_" + address + "\"]"), std::string::npos)
            << m.payload;
        uniqueIds.insert(field(m.payload, "unique_id"));
    }
    EXPECT_EQ(uniqueIds.size(), messages.size()) << "every sensor needs its own unique_id";
    // The templates read the state message, which is the recording's JSON line.
    for (const auto& [key, expected] : sensors)
        EXPECT_NE(std::find(kCsvValueColumns.begin(), kCsvValueColumns.end(), key), kCsvValueColumns.end()) << key;
}

TEST(LoggerTopics, ThePowerPathIsADeviceWhenBothItsMetersArePolled)
{
    const LoggerTopics topics("meter/pc");
    struct Case {
        std::vector<int> addresses;
        meter::recording::PowerPathMeters path;
        bool described;
    };
    const std::vector<Case> cases{
        {{1, 2, 3}, {}, true}, {{1, 3}, {}, false}, {{2}, {}, false}, {{2, 3}, {2, 3}, true}, {{1, 2}, {2, 3}, false}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> path;
        for (const MqttMessage& m : topics.homeAssistantDiscovery(c.addresses, "homeassistant", c.path)) {
            if (m.topic.find("/meter_pc_power_path/") != std::string::npos)
                path[m.topic] = m.payload;
        }
        ASSERT_EQ(path.size(), c.described ? 2u : 0u) << c.addresses.size() << " meters";
        if (!c.described)
            continue;
        const std::string efficiency = path.at("homeassistant/sensor/meter_pc_power_path/efficiency_percent/config");
        const std::string loss = path.at("homeassistant/sensor/meter_pc_power_path/loss_W/config");
        EXPECT_EQ(field(efficiency, "state_topic"), "meter/pc/power_path");
        EXPECT_EQ(field(efficiency, "unit_of_measurement"), "%");
        EXPECT_EQ(field(efficiency, "value_template"), "{{ value_json.efficiency_percent }}");
        EXPECT_EQ(field(loss, "unit_of_measurement"), "W");
        EXPECT_EQ(field(loss, "device_class"), "power");
        EXPECT_EQ(field(loss, "value_template"), "{{ value_json.loss_W }}");
        EXPECT_EQ(field(loss, "availability_topic"), "meter/pc/status");
    }
}

TEST(LoggerTopics, APowerPathStateCarriesTheRoundsValues)
{
    struct Case {
        double input, output;
        const char* efficiency;
        const char* loss;
    };
    const std::vector<Case> cases{
        {20.0, 18.5, "92.50", "1.500"}, {0.0, 0.0, "null", "0.000"}, {10.0, -1.25, "-12.50", "11.250"}};
    for (const Case& c : cases) {
        meter::recording::RotationRound round;
        Reading in;
        in.address = 2;
        in.unixMs = 1797923703120;
        in.steadyMs = 10;
        in.power = {c.input, 3};
        Reading out = in;
        out.address = 3;
        out.unixMs += 500;
        out.steadyMs += 500;
        out.power = {c.output, 3};
        round.readings = {in, out};
        const auto values = round.path({2, 3});
        ASSERT_TRUE(values);
        const std::string json = LoggerTopics::powerPathState(*values, {2, 3});
        EXPECT_EQ(field(json, "efficiency_percent"), c.efficiency) << json;
        EXPECT_EQ(field(json, "loss_W"), c.loss) << json;
        EXPECT_EQ(field(json, "unix_ms"), "1797923703620") << "the later reading's time";
        EXPECT_EQ(field(json, "time"), isoLocalTime(1797923703620));
        EXPECT_EQ(field(json, "input"), "2");
        EXPECT_EQ(field(json, "output"), "3");
    }
}

TEST(LoggerTopics, APrefixWithQuotesStaysValidJson)
{
    const LoggerTopics topics("a\"b\\c");
    const std::vector<MqttMessage> messages = topics.homeAssistantDiscovery({1});
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].payload.find("\"state_topic\":\"a\\\"b\\\\c/1/state\""), std::string::npos)
        << messages[0].payload;
}

} // namespace
