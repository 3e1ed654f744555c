#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meter::session {

/// Which meters a session follows: one battery, or a converter's input and
/// output (a power path). The stop conditions on voltage, current, charge and
/// energy look at the main meter: the battery, or the input.
struct SessionRoles {
    enum class Kind { Battery, PowerPath };
    Kind kind = Kind::Battery;
    int battery = 1;
    int input = 1;
    int output = 2;

    int mainMeter() const { return kind == Kind::Battery ? battery : input; }
    std::vector<int> meters() const;
    bool follows(int address) const;
    bool operator==(const SessionRoles&) const = default;
};

/// A value held for a while: the voltage at or below a cut-off, the current
/// below a tail value.
struct HeldLimit {
    double value = 0.0;
    std::int64_t holdMs = 0;
    bool operator==(const HeldLimit&) const = default;
};

/// Any of these ends a session; none set: it runs until it is stopped.
struct StopConditions {
    std::optional<HeldLimit> voltageCutoff; ///< V at or below value for holdMs
    std::optional<HeldLimit> currentTail;   ///< |A| below value for holdMs
    std::optional<double> chargeAh;         ///< |integral of current| at or above
    std::optional<double> energyWh;         ///< |integral of power| at or above
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> silenceMs;  ///< a meter of the session not answering this long

    bool any() const;
    bool operator==(const StopConditions&) const = default;
};

struct SessionConfig {
    std::string name;
    std::string note;
    SessionRoles roles;
    StopConditions stop;
    bool operator==(const SessionConfig&) const = default;
};

/// Why a session ended.
enum class EndReason { None, VoltageCutoff, CurrentTail, ChargeLimit, EnergyLimit, Duration, Silence, Operator, Closing, EndOfRecording };

/// In English, for reports and the log: "voltage at or below the cut-off".
std::string endReasonText(EndReason reason);

/// One stop condition written as text, as meter-log takes it:
///   voltage<=10.5[,for=30]   current<0.05[,for=60]   charge>=2.5
///   energy>=30   duration=90m   silent=20s
/// Times are seconds, or carry an s, m or h. Sets the condition in `into`;
/// the error is in English: why the text was not understood.
std::optional<std::string> parseStopCondition(const std::string& text, StopConditions& into);
/// "1", "1:2" (a power path, input then output); false for anything else.
bool parseRoles(const std::string& text, SessionRoles& into);
/// "90", "90s", "2m", "1.5h" in milliseconds; none for anything else.
std::optional<std::int64_t> parseDurationMs(const std::string& text);

} // namespace meter::session
