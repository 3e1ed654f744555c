#include "logger/logger_topics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "recording/csv_format.h"

namespace meter::logger {

namespace {

/// A sensor of each meter: the reading's key in the state message, and what
/// Home Assistant needs to show and keep it. Charge has no device class of
/// its own there; energy only grows, so its statistics are a running total.
struct SensorKind {
    const char* key;
    const char* name;
    const char* unit;
    const char* deviceClass; ///< nullptr: none
    const char* stateClass;
};

constexpr std::array<SensorKind, 8> kSensors{{
    {"voltage_V", "电压", "V", "voltage", "measurement"},
    {"current_A", "电流", "A", "current", "measurement"},
    {"power_W", "功率", "W", "power", "measurement"},
    {"energy_Wh", "电能", "Wh", "energy", "total_increasing"},
    {"charge_Ah", "电量", "Ah", nullptr, "measurement"},
    {"temperature1_C", "温度1", "°C", "temperature", "measurement"},
    {"temperature2_C", "温度2", "°C", "temperature", "measurement"},
    {"percent", "剩余电量百分比", "%", "battery", "measurement"},
}};

/// The power path's sensors: keys of the power path state message.
constexpr std::array<SensorKind, 2> kPathSensors{{
    {"efficiency_percent", "效率", "%", nullptr, "measurement"},
    {"loss_W", "损耗", "W", "power", "measurement"},
}};

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

} // namespace

std::string LoggerTopics::defaultPrefix(const std::string& hostName)
{
    std::string level;
    for (const char c : hostName)
        level += (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return "meter/" + (level.empty() ? std::string("localhost") : level);
}

std::string LoggerTopics::nodeId() const
{
    std::string id;
    for (const char c : m_prefix)
        id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return id;
}

std::string LoggerTopics::sensorConfig(const std::string& deviceId, const std::string& device,
                                       const std::string& stateTopic, const char* key, const char* name,
                                       const char* unit, const char* deviceClass, const char* stateClass) const
{
    const std::string uniqueId = deviceId + '_' + key;
    std::string config = "{\"name\":" + quoted(name) + ",\"unique_id\":" + quoted(uniqueId) +
                         ",\"object_id\":" + quoted(uniqueId) + ",\"state_topic\":" + quoted(stateTopic) +
                         ",\"value_template\":" + quoted(std::string("{{ value_json.") + key + " }}") +
                         ",\"unit_of_measurement\":" + quoted(unit);
    if (deviceClass)
        config += ",\"device_class\":" + quoted(deviceClass);
    config += ",\"state_class\":" + quoted(stateClass) + ",\"availability_topic\":" + quoted(statusTopic()) +
              ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
              ",\"device\":" + device + '}';
    return config;
}

std::vector<MqttMessage> LoggerTopics::homeAssistantDiscovery(const std::vector<int>& addresses,
                                                               const std::string& discoveryPrefix,
                                                               meter::recording::PowerPathMeters path) const
{
    std::vector<MqttMessage> messages;
    const std::string node = nodeId();
    const auto deviceOf = [&](const std::string& deviceId, const std::string& name) {
        return "{\"identifiers\":[" + quoted(deviceId) + "],\"name\":" + quoted(name + " (" + m_prefix + ')') +
               ",\"model\":\"DC panel meter\",\"sw_version\":\"meter-log\"}";
    };
    for (const int address : addresses) {
        const std::string deviceId = node + '_' + std::to_string(address);
        const std::string device = deviceOf(deviceId, "仪表 " + std::to_string(address));
        for (const SensorKind& s : kSensors) {
            messages.push_back({discoveryPrefix + "/sensor/" + deviceId + '/' + s.key + "/config",
                                sensorConfig(deviceId, device, stateTopic(address), s.key, s.name, s.unit,
                                             s.deviceClass, s.stateClass),
                                true});
        }
    }
    const auto has = [&](int address) { return std::find(addresses.begin(), addresses.end(), address) != addresses.end(); };
    if (has(path.input) && has(path.output)) {
        const std::string deviceId = node + "_power_path";
        const std::string device = deviceOf(deviceId, "功率路径 " + std::to_string(path.input) + "→" +
                                                          std::to_string(path.output));
        for (const SensorKind& s : kPathSensors) {
            messages.push_back({discoveryPrefix + "/sensor/" + deviceId + '/' + s.key + "/config",
                                sensorConfig(deviceId, device, powerPathTopic(), s.key, s.name, s.unit,
                                             s.deviceClass, s.stateClass),
                                true});
        }
    }
    return messages;
}

std::string LoggerTopics::powerPathState(const meter::recording::PathValues& values,
                                         meter::recording::PowerPathMeters meters)
{
    // Watts with the three decimals the panels show; the efficiency to a
    // hundredth of a per cent, finer than a meter's power can tell.
    return "{\"time\":\"" + recording::isoLocalTime(values.unixMs) + "\",\"unix_ms\":" + std::to_string(values.unixMs) +
           ",\"input\":" + std::to_string(meters.input) + ",\"output\":" + std::to_string(meters.output) +
           ",\"input_W\":" + fixed(values.inputW, 3) + ",\"output_W\":" + fixed(values.outputW, 3) +
           ",\"efficiency_percent\":" + (values.efficiency ? fixed(*values.efficiency * 100.0, 2) : "null") +
           ",\"loss_W\":" + fixed(values.lossW, 3) + '}';
}

std::vector<MqttMessage> LoggerTopics::homeAssistantAlarmDiscovery(const std::vector<std::string>& alarmNames,
                                                                    const std::string& discoveryPrefix) const
{
    std::vector<MqttMessage> messages;
    const std::string node = nodeId();
    // The alarms belong to the logger rather than to one meter: one device for all of them.
    const std::string device = "{\"identifiers\":[" + quoted(node + "_alarms") + "],\"name\":" +
                               quoted("meter-log " + m_prefix) + ",\"sw_version\":\"meter-log\"}";
    for (const std::string& name : alarmNames) {
        const std::string uniqueId = node + "_alarm_" + name;
        const std::string config = "{\"name\":" + quoted(name) + ",\"unique_id\":" + quoted(uniqueId) +
                                   ",\"object_id\":" + quoted(uniqueId) + ",\"state_topic\":" + quoted(alarmTopic(name)) +
                                   ",\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"device_class\":\"problem\"" +
                                   ",\"availability_topic\":" + quoted(statusTopic()) +
                                   ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
                                   ",\"device\":" + device + '}';
        messages.push_back({discoveryPrefix + "/binary_sensor/" + uniqueId + "/config", config, true});
    }
    return messages;
}

} // namespace meter::logger
