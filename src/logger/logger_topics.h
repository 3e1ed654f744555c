#pragma once

#include <string>
#include <vector>

#include "logger/mqtt_message.h"
#include "recording/round_pairing.h"

namespace meter::logger {

/// Where meter-log publishes under its topic prefix, and the Home Assistant
/// discovery messages that describe it.
class LoggerTopics {
public:
    explicit LoggerTopics(std::string prefix) : m_prefix(std::move(prefix)) {}

    /// "meter/" followed by the host name, with anything a topic level cannot
    /// hold replaced by '_'.
    static std::string defaultPrefix(const std::string& hostName);

    const std::string& prefix() const { return m_prefix; }
    std::string statusTopic() const { return m_prefix + "/status"; }
    std::string stateTopic(int address) const { return m_prefix + '/' + std::to_string(address) + "/state"; }
    /// The efficiency and the loss of each rotation round; not under
    /// "+/state", whose messages a subscriber takes for readings.
    std::string powerPathTopic() const { return m_prefix + "/power_path"; }

    /// A round's power path as one JSON object: the time as the state
    /// messages write it, the meters, both powers, the efficiency in per cent
    /// (null when the input is 0 W) and the loss.
    static std::string powerPathState(const meter::recording::PathValues& values,
                                      meter::recording::PowerPathMeters meters);

    /// One retained config message a sensor for each meter, under
    /// `discoveryPrefix` (Home Assistant's default is "homeassistant"): each
    /// meter becomes a device whose sensors read its state topic, available
    /// while the status topic says "online". When both meters of the power
    /// path are among them, the path is a device too, with its efficiency
    /// and loss.
    std::vector<MqttMessage> homeAssistantDiscovery(const std::vector<int>& addresses,
                                                    const std::string& discoveryPrefix = "homeassistant",
                                                    meter::recording::PowerPathMeters path = {}) const;

    /// Where an alarm's state goes: "ON" while raised, "OFF" otherwise, retained.
    std::string alarmTopic(const std::string& name) const { return m_prefix + "/alarm/" + name; }
    /// One retained config message per alarm: a binary sensor of the device
    /// class "problem" that reads the alarm's topic.
    std::vector<MqttMessage> homeAssistantAlarmDiscovery(const std::vector<std::string>& alarmNames,
                                                         const std::string& discoveryPrefix = "homeassistant") const;

private:
    /// The prefix as an id: letters, digits and '_' only.
    std::string nodeId() const;
    /// The config of one sensor of `deviceId`, read from `stateTopic`.
    std::string sensorConfig(const std::string& deviceId, const std::string& device, const std::string& stateTopic,
                             const char* key, const char* name, const char* unit, const char* deviceClass,
                             const char* stateClass) const;

    std::string m_prefix;
};

} // namespace meter::logger
