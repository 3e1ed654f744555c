/*
 * Turns the logger's options into the settings of the MQTT connection, and picks the language of
 * the discovery names. The broker's fields are copied first; with discovery on, the messages of
 * the lines and then of the alarms are collected in onConnect.
 */
#include "logger/logger_mqtt_settings.h"

#include <cstdlib>
#include <utility>

namespace meter::logger {

registers::TextLanguage discoveryLanguage(const std::vector<std::string>& args, registers::TextLanguage chosen)
{
    for (const std::string& a : args)
        if (a == "--lang" || a.rfind("--lang=", 0) == 0)
            return chosen;
    // The first variable that is set and not empty decides: LC_ALL=de_DE with LANG=en_US gives
    // `chosen`, not English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string(value).rfind("en", 0) == 0 ? registers::TextLanguage::English : chosen;
    }
    return chosen;
}

MqttSettings loggerMqttSettings(const LoggerOptions& options, std::optional<std::string> password,
                                DiscoveryOptions discovery, const std::vector<LoggerPort>& ports,
                                const std::vector<PortContext>& contexts)
{
    const LoggerTopics topics(options.topicPrefix);
    MqttSettings settings;
    settings.host = options.mqttHost;
    settings.port = options.mqttPort;
    settings.user = options.mqttUser;
    settings.password = std::move(password);
    settings.caFile = options.mqttCaFile;
    settings.statusTopic = topics.statusTopic();
    settings.queueLimit = options.mqttQueue;
    if (!options.haDiscovery)
        return settings;
    // contexts[i] must belong to ports[i], and there must be one at least: front() below is read
    // even without alarms.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // `discovery` is this function's own copy; after the loop it keeps the last line's
        // interval, which the alarm messages then use.
        discovery.interval = ports[i].interval;
        const std::vector<MqttMessage> messages =
            contexts[i].topics.homeAssistantDiscovery(ports[i].addresses, discovery);
        settings.onConnect.insert(settings.onConnect.end(), messages.begin(), messages.end());
    }
    settings.birthTopic = discovery.discoveryPrefix + "/status";
    std::vector<std::string> alarms;
    for (const auto& alarm : options.alarms)
        alarms.push_back(alarm.name);
    // The alarms are the single line's (a session and its alarms are refused beside --config).
    for (auto& message : contexts.front().topics.homeAssistantAlarmDiscovery(alarms, discovery))
        settings.onConnect.push_back(std::move(message));
    return settings;
}

} // namespace meter::logger
