/*
 * Forms the logger's topic parts and ids and writes its JSON by hand: the power path's state and
 * the Home Assistant configs. Discovery is driven by two constant tables, and each row is turned
 * into one config by sensorConfig(). The node id, made of prefix and port slug, stems the device
 * ids, unique ids and config topics, so a change in how it is formed gives Home Assistant new
 * entities. Variable strings in the configs pass through quoted(), while the device and
 * availability fragments are finished JSON and go in as they are. Nothing is sent here; the caller
 * gets the messages back.
 */
#include "logger/logger_topics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "recording/csv_format.h"

namespace meter::logger {

namespace {

/// A sensor of each meter: the reading's key in the state message, and what
/// Home Assistant needs to show and keep it. Charge in Ah has no device class
/// there; energy is the meter's own counter, which it may reset, so its
/// statistics are a total that may start again.
struct SensorKind {
    // Also the tail of the unique id and a level of the config topic, so renaming a key orphans
    // the entity Home Assistant already has.
    const char* key;
    const char* entityKey; ///< the sensor's part of its entity id
    const char* chinese;
    const char* english;
    const char* unit;
    const char* deviceClass; ///< nullptr: none
    const char* stateClass;
};

// The size must match the rows: a missing row would leave null pointers that sensorConfig() turns
// into strings, and only deviceClass is tested for null.
constexpr std::array<SensorKind, 8> kSensors{{
    {"voltage_V", "voltage", "电压", "Voltage", "V", "voltage", "measurement"},
    {"current_A", "current", "电流", "Current", "A", "current", "measurement"},
    {"power_W", "power", "功率", "Power", "W", "power", "measurement"},
    {"energy_Wh", "energy", "电能", "Energy", "Wh", "energy", "total_increasing"},
    {"charge_Ah", "charge", "电量", "Charge", "Ah", nullptr, "measurement"},
    {"temperature1_C", "temperature_1", "温度1", "Temperature 1", "°C", "temperature", "measurement"},
    {"temperature2_C", "temperature_2", "温度2", "Temperature 2", "°C", "temperature", "measurement"},
    {"percent", "charge_left", "剩余电量百分比", "Charge left", "%", "battery", "measurement"},
}};

/// The power path's sensors: keys of the power path state message.
constexpr std::array<SensorKind, 2> kPathSensors{{
    {"efficiency_percent", "efficiency", "效率", "Efficiency", "%", nullptr, "measurement"},
    {"loss_W", "loss", "损耗", "Loss", "W", "power", "measurement"},
}};

// Rounds to the given decimals: fixed(12.3456, 3) gives "12.346". snprintf bounds the write, so a
// text beyond 63 characters is cut.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Returns a JSON string with its surrounding quotes. UTF-8 bytes, as in the Chinese names, go
// through unchanged, which JSON permits.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Where char is signed, the bytes of a UTF-8 character are negative; without the cast
            // they would count as control characters.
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

/// Home Assistant's object ids: lower-case letters, digits and single '_'.
std::string objectId(const std::string& text)
{
    std::string id;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The test for u < 0x80 keeps out bytes of multi-byte characters even if the locale counts
        // them as letters.
        const char next = std::isalnum(u) && u < 0x80 ? static_cast<char>(std::tolower(u)) : '_';
        // Drops a '_' at the start or after another, so a run of replaced characters leaves one
        // separator: "meter/Host--1" gives "meter_host_1".
        if (next == '_' && (id.empty() || id.back() == '_'))
            continue;
        id += next;
    }
    while (!id.empty() && id.back() == '_')
        id.pop_back();
    // A text without a single ASCII letter or digit ends up empty here, and an entity id needs
    // something after its dot.
    return id.empty() ? std::string("meter") : id;
}


/// The config of one sensor of `deviceId`, read from `stateTopic`.
std::string sensorConfig(const SensorKind& s, bool english, const std::string& deviceId, const std::string& device,
                         const std::string& stateTopic, const std::string& availability, long long expireAfter)
{
    // For device "meter_pi_1" the voltage row gives the unique id "meter_pi_1_voltage_V" and the
    // entity id "sensor.meter_pi_1_voltage". Home Assistant recognises the entity by the first;
    // the second is only a default.
    const std::string uniqueId = deviceId + '_' + s.key;
    const std::string entityId = "sensor." + objectId(deviceId + '_' + s.entityKey);
    std::string config = "{\"name\":" + quoted(english ? s.english : s.chinese) +
                         ",\"unique_id\":" + quoted(uniqueId) +
                         ",\"default_entity_id\":" + quoted(entityId) +
                         ",\"state_topic\":" + quoted(stateTopic) +
                         ",\"value_template\":" + quoted(std::string("{{ value_json.") + s.key + " }}") +
                         ",\"unit_of_measurement\":" + quoted(s.unit);
    // Without a device class the member is left out altogether, and the null pointer never reaches
    // quoted().
    if (s.deviceClass)
        config += ",\"device_class\":" + quoted(s.deviceClass);
    // With "all", one offline topic in the list makes the sensor unavailable. expire_after, in
    // seconds, covers the case where the topics stay online but no state arrives.
    config += ",\"state_class\":" + quoted(s.stateClass) +
              ",\"expire_after\":" + std::to_string(expireAfter) +
              ",\"availability\":" + availability + ",\"availability_mode\":\"all\"" +
              ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
              ",\"device\":" + device + '}';
    return config;
}

} // namespace

std::string LoggerTopics::defaultPrefix(const std::string& hostName)
{
    std::string level;
    for (const char c : hostName)
        level += (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    return "meter/" + (level.empty() ? std::string("localhost") : level);
}

std::string LoggerTopics::portSlug(const std::string& port)
{
    // Without a '/' the whole text is kept, so "COM3" stays as it is.
    std::string last = port.substr(port.find_last_of('/') == std::string::npos ? 0 : port.find_last_of('/') + 1);
    std::string slug;
    for (const char c : last) {
        const auto u = static_cast<unsigned char>(c);
        slug += (u < 0x80 && (std::isalnum(u) || c == '-' || c == '_')) ? c : '_';
    }
    // A port ending in '/' leaves nothing and becomes "port". The cut to 40 comes after the
    // replacement, when the slug is pure ASCII, so it cannot split a character.
    return slug.empty() ? std::string("port") : slug.substr(0, 40);
}

// With prefix "meter/pi" and address 3 this is "meter/pi/3"; with the slug "ttyUSB0" it is
// "meter/pi/ttyUSB0/3".
std::string LoggerTopics::meterLevel(int address) const
{
    return m_prefix + (m_portSlug.empty() ? "" : '/' + m_portSlug) + '/' + std::to_string(address);
}

// Replaces byte for byte and, unlike objectId(), keeps capitals and runs of '_': "meter/pi" with
// the slug "ttyUSB0" gives "meter_pi_ttyUSB0".
std::string LoggerTopics::nodeId() const
{
    std::string id;
    for (const char c : m_prefix + (m_portSlug.empty() ? "" : '_' + m_portSlug))
        id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return id;
}

std::vector<MqttMessage> LoggerTopics::homeAssistantDiscovery(const std::vector<int>& addresses,
                                                               const DiscoveryOptions& options,
                                                               meter::recording::PowerPathMeters path) const
{
    const bool english = options.language == registers::TextLanguage::English;
    // Three intervals are rounded up to whole seconds, then held to the minimum: 1000 ms gives 3 s
    // and so 10; 4500 ms gives 13.5 s and so 14.
    const auto intervalSeconds = std::chrono::ceil<std::chrono::seconds>(options.interval * 3);
    const long long expireAfter = std::max(intervalSeconds, kMinExpiry).count();
    std::vector<MqttMessage> messages;
    const std::string node = nodeId();
    // Home Assistant groups sensors whose configs name the same identifier, so each sensor of a
    // device repeats this fragment.
    const auto deviceOf = [&](const std::string& deviceId, const std::string& name) {
        return "{\"identifiers\":[" + quoted(deviceId) + "],\"name\":" + quoted(name) +
               ",\"model\":\"DC panel meter\",\"sw_version\":" + quoted(options.version) + '}';
    };
    for (const int address : addresses) {
        const std::string deviceId = node + '_' + std::to_string(address);
        const std::string deviceName =
            (english ? "Meter " : "仪表 ") + std::to_string(address) + " (" + m_prefix +
            (m_portSlug.empty() ? "" : ' ' + m_portSlug) + ')';
        const std::string device = deviceOf(deviceId, deviceName);
        // Both topics are needed: a logger that dies cannot update the meter's own topic, and only
        // its will on the status topic tells of it.
        const std::string availability = "[{\"topic\":" + quoted(statusTopic()) + "},{\"topic\":" +
                                         quoted(availabilityTopic(address)) + "}]";
        for (const SensorKind& s : kSensors) {
            messages.push_back({options.discoveryPrefix + "/sensor/" + deviceId + '/' + s.key + "/config",
                                sensorConfig(s, english, deviceId, device, stateTopic(address), availability,
                                             expireAfter),
                                true});
        }
    }
    // A path naming a meter that is not in the list gets no device.
    const auto has = [&](int address) { return std::find(addresses.begin(), addresses.end(), address) != addresses.end(); };
    if (has(path.input) && has(path.output)) {
        const std::string deviceId = node + "_power_path";
        const std::string deviceName = (english ? "Power path " : "功率路径 ") + std::to_string(path.input) + "→" +
                                       std::to_string(path.output) + " (" + m_prefix +
                                       (m_portSlug.empty() ? "" : ' ' + m_portSlug) + ')';
        const std::string device = deviceOf(deviceId, deviceName);
        // Only the logger's status is listed, so a path without new rounds becomes unavailable
        // through expire_after alone.
        const std::string availability = "[{\"topic\":" + quoted(statusTopic()) + "}]";
        for (const SensorKind& s : kPathSensors) {
            messages.push_back({options.discoveryPrefix + "/sensor/" + deviceId + '/' + s.key + "/config",
                                sensorConfig(s, english, deviceId, device, powerPathTopic(), availability,
                                             expireAfter),
                                true});
        }
    }
    return messages;
}

// The efficiency comes as a fraction: 0.91234 is written as 91.23. When it is absent, null is
// written without quotes, as JSON's own null rather than a string.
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

// An empty list gives no messages and so no device either, since the device is described only
// inside the sensors' configs. The names go into the topics unaltered, so each must be fit for a
// topic level.
std::vector<MqttMessage> LoggerTopics::homeAssistantAlarmDiscovery(const std::vector<std::string>& alarmNames,
                                                                    const DiscoveryOptions& options) const
{
    const bool english = options.language == registers::TextLanguage::English;
    std::vector<MqttMessage> messages;
    const std::string node = nodeId();
    // The alarms belong to the logger rather than to one meter: one device for all of them,
    // available while the logger is.
    const std::string device = "{\"identifiers\":[" + quoted(node + "_alarms") + "],\"name\":" +
                               quoted((english ? "Alarms (" : "告警 (") + m_prefix + ')') +
                               ",\"sw_version\":" + quoted(options.version) + '}';
    for (const std::string& name : alarmNames) {
        const std::string uniqueId = node + "_alarm_" + name;
        // No expire_after here, unlike the meters' sensors: an alarm keeps its last state for as
        // long as the logger is online.
        const std::string config = "{\"name\":" + quoted(name) + ",\"unique_id\":" + quoted(uniqueId) +
                                   ",\"default_entity_id\":" + quoted("binary_sensor." + objectId(uniqueId)) +
                                   ",\"state_topic\":" + quoted(alarmTopic(name)) +
                                   ",\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"device_class\":\"problem\"" +
                                   ",\"availability_topic\":" + quoted(statusTopic()) +
                                   ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"" +
                                   ",\"device\":" + device + '}';
        messages.push_back({options.discoveryPrefix + "/binary_sensor/" + uniqueId + "/config", config, true});
    }
    return messages;
}

} // namespace meter::logger
