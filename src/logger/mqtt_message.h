#pragma once

#include <string>

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
    bool operator==(const MqttMessage&) const = default;
};
