/*
 * Checks the MQTT topics and JSON texts of LoggerTopics in memory, with no broker or meter. A
 * LoggerTopics is made from a prefix and, for several lines, a slug; homeAssistantDiscovery()
 * turns meter addresses, options and the two ends of the power path into messages, which the tests
 * take apart with field() and hold against tables of expected values. The power path's state is
 * checked separately, from two readings through RotationRound::path() to powerPathState(). The
 * tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logger/logger_topics.h"
#include "recording/csv_format.h"

using namespace meter::logger;
using namespace meter::registers;
using namespace meter::recording;

namespace {

/// The value of "key": in a flat part of a JSON text; enough for these messages.
std::string field(const std::string& json, const std::string& key)
{
    // The quotes and the colon make the key match as a whole, provided no space follows it. The
    // first match wins: "name" finds the sensor's name, not the device's further on.
    const std::string needle = "\"" + key + "\":";
    const std::size_t at = json.find(needle);
    // The tables below use this same text as an expected value, to say that a key must be absent.
    if (at == std::string::npos)
        return "<missing>";
    std::size_t from = at + needle.size();
    // A string ends at the next quote, escaped or not, so a value with a quote inside would be cut
    // short.
    if (json[from] == '"') {
        const std::size_t end = json.find('"', from + 1);
        return json.substr(from + 1, end - from - 1);
    }
    // A number or null runs to the next comma or brace and is returned as written, so "1.500"
    // keeps its zeros and the tests can check the decimals.
    const std::size_t end = json.find_first_of(",}", from);
    return json.substr(from, end - from);
}

TEST(LoggerTopics, TopicsSitUnderThePrefix)
{
    const LoggerTopics topics("meter/bench-pc");
    EXPECT_EQ(topics.statusTopic(), "meter/bench-pc/status");
    EXPECT_EQ(topics.stateTopic(2), "meter/bench-pc/2/state");
    EXPECT_EQ(topics.powerPathTopic(), "meter/bench-pc/power_path");
    // The wildcards + and # and the level separator / each become an underscore, so a host name
    // stays one valid topic level. Three such characters in "lab+1/#a" give "lab_1__a"; an empty
    // name falls back to localhost.
    EXPECT_EQ(LoggerTopics::defaultPrefix("lab+1/#a"), "meter/lab_1__a");
    EXPECT_EQ(LoggerTopics::defaultPrefix(""), "meter/localhost");
}

TEST(LoggerTopics, DiscoveryMakesEachMeterADeviceWithItsSensors)
{
    const LoggerTopics topics("meter/pc");
    // Meter 2, an end of the default power path, is left out, so no path sensors are added: two
    // meters with eight sensors each make 16 messages.
    const std::vector<MqttMessage> messages = topics.homeAssistantDiscovery({1, 3});
    ASSERT_EQ(messages.size(), 16u);

    struct Expected {
        const char* unit;
        const char* deviceClass;
        const char* stateClass;
    };
    // The keys do double duty: each is a level of the discovery topic and the name its
    // value_template looks up in the state message.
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
        // Retained, so that a Home Assistant that connects or restarts later still gets the
        // sensors from the broker.
        EXPECT_TRUE(m.retain) << m.topic;
        std::vector<std::string> levels;
        // Splits the topic at its slashes. At the last level find() gives npos, substr() takes the
        // rest, and the condition ends the loop before the wrapped value of from is used.
        for (std::size_t from = 0, slash = 0; slash != std::string::npos; from = slash + 1) {
            slash = m.topic.find('/', from);
            levels.push_back(m.topic.substr(from, slash - from));
        }
        ASSERT_EQ(levels.size(), 5u) << m.topic;
        // Any other device id also falls to "3" here; the comparison of the full topic below then
        // exposes it.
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
        // Mode "all" makes a sensor available when both topics say online, so either a stopped
        // logger or a single silent meter is enough to grey it out.
        EXPECT_NE(m.payload.find("\"availability\":[{\"topic\":\"meter/pc/status\"},{\"topic\":\"meter/pc/" +
                                 address + "/availability\"}],\"availability_mode\":\"all\""),
                  std::string::npos)
            << m.payload;
        EXPECT_EQ(field(m.payload, "object_id"), "<missing>") << "no longer honoured by Home Assistant";
        EXPECT_EQ(field(m.payload, "payload_available"), "online");
        EXPECT_EQ(field(m.payload, "payload_not_available"), "offline");
        EXPECT_NE(m.payload.find("\"device\":{\"identifiers\":[\"meter_pc_" + address + "\"]"), std::string::npos)
            << m.payload;
        uniqueIds.insert(field(m.payload, "unique_id"));
        // The ids a single-line logger always gave, so that existing entities stay.
        EXPECT_EQ(field(m.payload, "unique_id"), "meter_pc_" + address + "_" + key);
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
    // An empty path stands for the default ends, 1 and 2. {1, 3} lacks 2, and {1, 2} with the ends
    // 2 and 3 lacks 3, so neither gets the device.
    const std::vector<Case> cases{
        {{1, 2, 3}, {}, true}, {{1, 3}, {}, false}, {{2}, {}, false}, {{2, 3}, {2, 3}, true}, {{1, 2}, {2, 3}, false}};
    for (const Case& c : cases) {
        std::map<std::string, std::string> path;
        // Only the path's own messages are kept; those of the single meters come in the same list.
        for (const MqttMessage& m : topics.homeAssistantDiscovery(c.addresses, {}, c.path)) {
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
        EXPECT_NE(loss.find("{\"topic\":\"meter/pc/status\"}"), std::string::npos) << loss;
    }
}

TEST(LoggerTopics, APowerPathStateCarriesTheRoundsValues)
{
    struct Case {
        double input, output;
        const char* efficiency;
        const char* loss;
    };
    // 18.5 of 20 W is 92.50 % with 1.500 W lost. Without input there is no ratio, so the
    // efficiency is null while the loss is still a number. An output of -1.25 W at 10 W input
    // gives -12.50 % and a loss of 10 + 1.25 = 11.250 W.
    const std::vector<Case> cases{
        {20.0, 18.5, "92.50", "1.500"}, {0.0, 0.0, "null", "0.000"}, {10.0, -1.25, "-12.50", "11.250"}};
    for (const Case& c : cases) {
        meter::recording::RotationRound round;
        Reading in;
        in.address = 2;
        in.unixMs = 1797923703120;
        in.steadyMs = 10;
        in.power = {c.input, 3};
        // Starts as a copy, so the two readings differ only in address, power and time. Both
        // clocks move by the same 500 ms, as they would for two polls in one round.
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
        // The expected text is made with the same local time function, so the test holds in any
        // time zone.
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
    // Searched for as raw text because field() would stop at the escaped quote. The prefix a"b\c
    // must appear with a backslash before its quote and its backslash doubled.
    EXPECT_NE(messages[0].payload.find("\"state_topic\":\"a\\\"b\\\\c/1/state\""), std::string::npos)
        << messages[0].payload;
}

/// Home Assistant's sensor device classes and the units it takes for each;
/// a pair outside these makes it refuse the sensor or drop its statistics.
struct Pairing {
    std::set<std::string> units;
    std::set<std::string> stateClasses;
};
// Keyed by what field() returns for device_class, so the "<missing>" row covers the sensors that
// send none.
const std::map<std::string, Pairing> kHomeAssistantPairs{
    {"voltage", {{"V", "mV"}, {"measurement"}}},
    {"current", {{"A", "mA"}, {"measurement"}}},
    {"power", {{"W", "kW"}, {"measurement"}}},
    {"energy", {{"Wh", "kWh"}, {"total", "total_increasing"}}},
    {"temperature", {{"°C"}, {"measurement"}}},
    {"battery", {{"%"}, {"measurement"}}},
    // No device class: charge in Ah, a measurement.
    // No device class either: the power path's efficiency in per cent.
    {"<missing>", {{"Ah", "%"}, {"measurement"}}},
};

TEST(LoggerTopics, EveryDiscoveryMessageHoldsToHomeAssistantsPairs)
{
    // Run with and without a line slug. Addresses 1 and 2 are both ends of the default power path,
    // so its efficiency and loss are held to the table too.
    for (const auto& topics : {LoggerTopics("meter/pc"), LoggerTopics("meter/pc", "ttyUSB1")}) {
        for (const TextLanguage language : {TextLanguage::Chinese, TextLanguage::English}) {
            DiscoveryOptions options;
            options.language = language;
            for (const MqttMessage& m : topics.homeAssistantDiscovery({1, 2, 247}, options)) {
                const std::string deviceClass = field(m.payload, "device_class");
                // Has to stop the test here, since at() below would throw for an unknown class.
                ASSERT_TRUE(kHomeAssistantPairs.count(deviceClass)) << m.payload;
                const Pairing& p = kHomeAssistantPairs.at(deviceClass);
                EXPECT_TRUE(p.units.count(field(m.payload, "unit_of_measurement"))) << m.payload;
                EXPECT_TRUE(p.stateClasses.count(field(m.payload, "state_class"))) << m.payload;
                if (field(m.payload, "unit_of_measurement") == "Ah") {
                    EXPECT_EQ(deviceClass, "<missing>") << "charge has no device class";
                }
            }
        }
    }
}

TEST(LoggerTopics, NamesLanguageVersionEntityIdsAndExpiry)
{
    struct Case {
        TextLanguage language;
        std::chrono::milliseconds interval;
        std::string voltageName;
        std::string deviceName;
        std::string expireAfter;
    };
    // The expiry is three intervals in whole seconds, rounded up, but at least 10: 5000 ms gives
    // 15, 3500 ms gives 10.5 and so 11, while 200 ms and an interval of 0 stay at 10.
    const std::vector<Case> cases{
        {TextLanguage::Chinese, std::chrono::milliseconds(1000), "电压", "仪表 1 (meter/pc)", "10"},
        {TextLanguage::English, std::chrono::milliseconds(200), "Voltage", "Meter 1 (meter/pc)", "10"},
        {TextLanguage::English, std::chrono::milliseconds(5000), "Voltage", "Meter 1 (meter/pc)", "15"},
        {TextLanguage::English, std::chrono::milliseconds(3500), "Voltage", "Meter 1 (meter/pc)", "11"},
        {TextLanguage::English, std::chrono::milliseconds(0), "Voltage", "Meter 1 (meter/pc)", "10"},
    };
    for (const Case& c : cases) {
        DiscoveryOptions options;
        options.language = c.language;
        options.interval = c.interval;
        options.version = "1.2.3";
        // The capitals in the prefix are there for the entity id, which must come out in lower
        // case, while the device name keeps them.
        const std::vector<MqttMessage> messages = LoggerTopics("meter/PC").homeAssistantDiscovery({1}, options);
        ASSERT_EQ(messages.size(), 8u);
        // Relies on voltage being the first sensor described.
        const std::string& voltage = messages[0].payload;
        EXPECT_EQ(field(voltage, "name"), c.voltageName);
        // The device's name is looked for as text because field() would return the sensor's. Only
        // the part before the bracket comes from the table; the prefix in brackets is the one used
        // above.
        EXPECT_NE(voltage.find("\"name\":\"" + c.deviceName.substr(0, c.deviceName.find(" (")) + " (meter/PC)\""),
                  std::string::npos)
            << voltage;
        EXPECT_EQ(field(voltage, "sw_version"), "1.2.3");
        EXPECT_EQ(field(voltage, "expire_after"), c.expireAfter) << c.interval.count();
        EXPECT_EQ(field(voltage, "default_entity_id"), "sensor.meter_pc_1_voltage");
    }
    std::set<std::string> entityIds;
    for (const MqttMessage& m : LoggerTopics("meter/pc").homeAssistantDiscovery({1, 2}))
        entityIds.insert(field(m.payload, "default_entity_id"));
    // Eight sensors of each meter and the power path's two (meters 1 and 2 are its ends).
    EXPECT_EQ(entityIds.size(), 18u);
    // Lower-case letters, digits and underscores, with the dot after "sensor", are what Home
    // Assistant takes in an entity id.
    for (const std::string& id : entityIds)
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_."), std::string::npos) << id;
}

TEST(LoggerTopics, SeveralLinesEachAddTheirSlugToTopicsAndIds)
{
    struct Case {
        std::string port;
        std::string slug;
    };
    // The slug is the part after the last slash, with letters, digits, hyphens and underscores
    // kept and the rest turned into underscores. In "tty.odd name+#" that changes four characters.
    // A path that ends in a slash leaves nothing, so "port" stands in.
    const std::vector<Case> cases{
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A1b2-if00-port0", "usb-FTDI_FT232R_A1b2-if00-port0"},
        {"COM3", "COM3"},
        {"/dev/tty.odd name+#", "tty_odd_name__"},
        {"/dev/", "port"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoggerTopics::portSlug(c.port), c.slug) << c.port;

    const LoggerTopics a("meter/pc", "ttyUSB0");
    const LoggerTopics b("meter/pc", "ttyUSB1");
    EXPECT_EQ(a.stateTopic(1), "meter/pc/ttyUSB0/1/state");
    EXPECT_EQ(a.availabilityTopic(1), "meter/pc/ttyUSB0/1/availability");
    EXPECT_EQ(a.statusTopic(), b.statusTopic()) << "one logger, one status";
    // Holds ids and topics together, which cannot collide as only topics have slashes. Two lines
    // with eight sensors each give 16 of both, 32 in all; if the slug were lost from either kind,
    // eight would coincide and 24 remain.
    std::set<std::string> ids;
    for (const LoggerTopics* t : {&a, &b})
        for (const MqttMessage& m : t->homeAssistantDiscovery({1})) {
            ids.insert(field(m.payload, "unique_id"));
            ids.insert(m.topic);
        }
    EXPECT_EQ(ids.size(), 32u) << "meter 1 on two lines are two devices";
}

} // namespace
