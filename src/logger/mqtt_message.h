/*
 * A topic, its payload and a retain flag, compared member by member.
 */
#pragma once

#include <string>

namespace meter::logger {

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
    bool operator==(const MqttMessage&) const = default;
};

} // namespace meter::logger
