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

TEST(LoggerTopics, APrefixWithQuotesStaysValidJson)
{
    const LoggerTopics topics("a\"b\\c");
    const std::vector<MqttMessage> messages = topics.homeAssistantDiscovery({1});
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].payload.find("\"state_topic\":\"a\\\"b\\\\c/1/state\""), std::string::npos)
        << messages[0].payload;
}

} // namespace
