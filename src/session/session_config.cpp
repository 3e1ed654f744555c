/*
 * Turns the text forms of roles, times and stop conditions into the session's settings, and
 * answers simple questions about them. A stop condition is split into a head and an optional hold
 * time, the head is matched against a table of forms, and its value goes through the duration or
 * the number parser. The parsers write to the caller's object after every check has passed, so
 * text that is refused leaves it unchanged.
 */
#include "session/session_config.h"

#include <algorithm>
#include <cmath>

#include "cli/argument_cursor.h"
#include "session/number_text.h"

namespace meter::session {

std::vector<int> SessionRoles::meters() const
{
    if (kind == Kind::Battery)
        return {battery};
    // Input first, then output, the same order in which parseRoles() reads them.
    return {input, output};
}

bool SessionRoles::follows(int address) const
{
    const auto m = meters();
    return std::find(m.begin(), m.end(), address) != m.end();
}

bool StopConditions::any() const
{
    return voltageCutoff || currentTail || chargeAh || energyWh || durationMs || silenceMs;
}

std::string endReasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::None: return "still running";
    case EndReason::VoltageCutoff: return "voltage at or below the cut-off";
    case EndReason::CurrentTail: return "current below the tail value";
    case EndReason::ChargeLimit: return "charge limit reached";
    case EndReason::EnergyLimit: return "energy limit reached";
    case EndReason::Duration: return "duration reached";
    case EndReason::Silence: return "meter not answering";
    case EndReason::Operator: return "stopped by the operator";
    case EndReason::Closing: return "program closed";
    case EndReason::EndOfRecording: return "end of the recording";
    }
    // Reached for a value that is none of the enumerators.
    return {};
}

std::optional<std::int64_t> parseDurationMs(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    // Without a suffix the number counts as seconds. "1.5h" becomes 1.5 × 3600e3 = 5400000 ms.
    double scale = 1000.0;
    std::string number = text;
    switch (text.back()) {
    case 's': number.pop_back(); break;
    case 'm': scale = 60e3; number.pop_back(); break;
    case 'h': scale = 3600e3; number.pop_back(); break;
    default: break;
    }
    const auto v = parseNumber(number);
    // A year is plenty for a test; beyond it a typo is likelier than a plan.
    if (!v || *v < 0 || *v * scale > 366.0 * 86400e3)
        return std::nullopt;
    // Rounds to the nearest millisecond, since a decimal fraction times the scale can land just
    // under the whole number meant.
    return static_cast<std::int64_t>(std::llround(*v * scale));
}

std::optional<std::string> parseStopCondition(const std::string& text, StopConditions& into)
{
    std::string head = text;
    std::optional<std::int64_t> holdMs;
    // The hold is parsed before the condition is known, so a bad time is reported ahead of an
    // unknown name.
    if (const auto comma = text.find(','); comma != std::string::npos) {
        head = text.substr(0, comma);
        const std::string rest = text.substr(comma + 1);
        if (rest.rfind("for=", 0) != 0)
            return "expected for=TIME after the comma in '" + text + "'";
        holdMs = parseDurationMs(rest.substr(4));
        if (!holdMs)
            return "not a time: '" + rest.substr(4) + "'";
    }
    struct Form {
        const char* name;
        const char* op;
        bool takesHold;
    };
    // The operator is part of the match. "current<=1" still matches "current<", but leaves "=1" as
    // the value, which parseNumber() refuses.
    static constexpr Form kForms[] = {
        {"voltage", "<=", true}, {"current", "<", true}, {"charge", ">=", false},
        {"energy", ">=", false}, {"duration", "=", false}, {"silent", "=", false},
    };
    for (const Form& form : kForms) {
        const std::string prefix = std::string(form.name) + form.op;
        if (head.rfind(prefix, 0) != 0)
            continue;
        const std::string value = head.substr(prefix.size());
        // Charge and energy are running sums and the other two are times already, so a hold is
        // refused instead of being dropped silently.
        if (holdMs && !form.takesHold)
            return std::string(form.name) + " takes no for=TIME";
        const std::string name = form.name;
        if (name == "duration" || name == "silent") {
            const auto ms = parseDurationMs(value);
            // parseDurationMs() accepts 0, which is fine for a hold but not for a duration or a
            // silence.
            if (!ms || *ms == 0)
                return "not a time: '" + value + "'";
            (name == "duration" ? into.durationMs : into.silenceMs) = *ms;
            return std::nullopt;
        }
        const auto v = parseNumber(value);
        // A voltage may be zero or negative. The rest must be positive: a charge or energy limit
        // of 0 would be met from the start, and a magnitude is never below a current of 0.
        if (!v || (name != "voltage" && *v <= 0))
            return "not a value for " + name + ": '" + value + "'";
        // Giving the same condition twice keeps the later value; other conditions already set in
        // `into` stay.
        if (name == "voltage")
            into.voltageCutoff = HeldLimit{*v, holdMs.value_or(0)};
        else if (name == "current")
            into.currentTail = HeldLimit{*v, holdMs.value_or(0)};
        else if (name == "charge")
            into.chargeAh = *v;
        else
            into.energyWh = *v;
        return std::nullopt;
    }
    return "not a stop condition: '" + text +
           "' (voltage<=V, current<A, charge>=Ah, energy>=Wh, duration=TIME, silent=TIME)";
}

bool parseRoles(const std::string& text, SessionRoles& into)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        const auto a = cli::meterAddress(text);
        if (!a)
            return false;
        into.kind = SessionRoles::Kind::Battery;
        into.battery = *a;
        return true;
    }
    const auto in = cli::meterAddress(text.substr(0, colon));
    const auto out = cli::meterAddress(text.substr(colon + 1));
    // A power path needs two different meters, so "1:1" is refused.
    if (!in || !out || *in == *out)
        return false;
    into.kind = SessionRoles::Kind::PowerPath;
    into.input = *in;
    into.output = *out;
    return true;
}

} // namespace meter::session
