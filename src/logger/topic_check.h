#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace meter::logger {

/// What makes a topic prefix unusable; checked when the options are read, so
/// that the option is named instead of the broker library's bare refusal.
enum class TopicFault {
    Empty,
    TooLong,      ///< with the longest level we add, more than MQTT's 65535 bytes
    NotUtf8,      ///< MQTT topics are UTF-8 strings
    Wildcard,     ///< '+' or '#': a filter, not a topic one can publish to
    NulCharacter, ///< MQTT forbids U+0000 in a topic
    EmptyLevel,   ///< a leading or trailing '/', or "//"
};

/// MQTT's limit on a topic, in bytes (a two-byte length).
constexpr std::size_t kMaxTopicBytes = 65535;
/// The longest part a topic gets behind the prefix ("/<port slug>/247/state"
/// with a port slug of kMaxPortSlug bytes).
constexpr std::size_t kMaxTopicSuffix = 80;

/// Why `prefix` cannot start our topics; nothing when it can.
std::optional<TopicFault> topicPrefixFault(std::string_view prefix);

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

} // namespace meter::logger
