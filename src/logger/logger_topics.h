#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "logger/mqtt_message.h"
#include "recording/round_pairing.h"
#include "registers/text_language.h"

namespace meter::logger {

/// What Home Assistant is told of the sensors besides where they are.
struct DiscoveryOptions {
    registers::TextLanguage language = registers::TextLanguage::Chinese; ///< of the device and sensor names
    std::string version;                           ///< the program's, as sw_version
    /// The round interval: a sensor that has not been updated for three of
    /// them (at least kMinExpiry) shows as unavailable.
    std::chrono::milliseconds interval{1000};
    std::string discoveryPrefix = "homeassistant";
};

/// Where meter-log publishes under its topic prefix, and the Home Assistant
/// discovery messages that describe it.
///
/// One line (port) keeps the topics and ids of a logger that knew only one:
/// PREFIX/<address>/state, unique ids <node>_<address>_<key>, so that the
/// entities Home Assistant already has stay. With several lines each one's
/// topics and ids add the line's slug: PREFIX/<slug>/<address>/state.
class LoggerTopics {
public:
    static constexpr std::chrono::seconds kMinExpiry{10};

    explicit LoggerTopics(std::string prefix, std::string portSlug = {})
        : m_prefix(std::move(prefix)), m_portSlug(std::move(portSlug))
    {
    }

    /// "meter/" followed by the host name, with anything a topic level cannot
    /// hold replaced by '_'.
    static std::string defaultPrefix(const std::string& hostName);
    /// A port as one topic level and id part: "/dev/ttyUSB0" as "ttyUSB0",
    /// "/dev/serial/by-id/usb-FTDI_…-port0" as its last part, anything but
    /// letters, digits, '-' and '_' as '_'.
    static std::string portSlug(const std::string& port);

    const std::string& prefix() const { return m_prefix; }
    /// The logger's own: "online" while it runs, "offline" as its will.
    std::string statusTopic() const { return m_prefix + "/status"; }
    std::string stateTopic(int address) const { return meterLevel(address) + "/state"; }
    /// "online" while the meter answers, "offline" once it is held offline.
    std::string availabilityTopic(int address) const { return meterLevel(address) + "/availability"; }
    /// The efficiency and the loss of each rotation round; not under
    /// "+/state", whose messages a subscriber takes for readings.
    std::string powerPathTopic() const { return m_prefix + "/power_path"; }

    /// A round's power path as one JSON object: the time as the state
    /// messages write it, the meters, both powers, the efficiency in per cent
    /// (null when the input is 0 W) and the loss.
    static std::string powerPathState(const meter::recording::PathValues& values,
                                      meter::recording::PowerPathMeters meters);

    /// One retained config message a sensor for each meter: each meter
    /// becomes a device whose sensors read its state topic, available while
    /// both the logger's status and the meter's availability say "online".
    /// When both meters of the power path are among them, the path is a
    /// device too, with its efficiency and loss, available with the logger.
    std::vector<MqttMessage> homeAssistantDiscovery(const std::vector<int>& addresses,
                                                    const DiscoveryOptions& options = {},
                                                    meter::recording::PowerPathMeters path = {}) const;

    /// Where an alarm's state goes: "ON" while raised, "OFF" otherwise, retained.
    std::string alarmTopic(const std::string& name) const { return m_prefix + "/alarm/" + name; }
    /// One retained config message per alarm: a binary sensor of the device
    /// class "problem" that reads the alarm's topic.
    /// The alarms as binary sensors of one device, in the language and with the version of `options`.
    std::vector<MqttMessage> homeAssistantAlarmDiscovery(const std::vector<std::string>& alarmNames,
                                                         const DiscoveryOptions& options = {}) const;

private:
    std::string meterLevel(int address) const;
    /// The prefix (and the port's slug) as an id: letters, digits and '_' only.
    std::string nodeId() const;

    std::string m_prefix;
    std::string m_portSlug;
};

} // namespace meter::logger
