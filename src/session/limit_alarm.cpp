/*
 * Converts alarm specs between their one-line text and AlarmSpec, and turns a meter's readings and
 * presence changes into events when an alarm starts or ends. A limit alarm reacts in onReading and
 * an offline alarm in onPresence; each path ignores the other's kind. Both keep their state in
 * m_active, so an event comes back only when that state flips. Readings are expected in time
 * order, since the wait before a start is measured between their timestamps.
 */
#include "session/limit_alarm.h"

#include <array>
#include <cmath>
#include <optional>

#include "cli/argument_cursor.h"
#include "session/number_text.h"
#include "session/session_config.h"

namespace meter::session {

namespace {

// parseAlarmSpec looks quantities up in this list, so one left out here cannot be parsed even if
// quantityName knows it.
constexpr std::array<Quantity, 8> kQuantities = {Quantity::Voltage, Quantity::Current, Quantity::Power,
                                                 Quantity::Charge, Quantity::Energy, Quantity::Temperature1,
                                                 Quantity::Temperature2, Quantity::Percent};

// Takes 1 to 64 ASCII letters, digits, '_' and '-'. With '=' ruled out, the first '=' of a spec
// surely ends its name.
bool goodName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

/// A limit alarm's options after its limit, "hysteresis=H,for=TIME", into
/// `spec`; what is wrong, or nothing.
std::optional<std::string> applyOptions(std::string options, AlarmSpec& spec)
{
    while (!options.empty()) {
        const auto comma = options.find(',');
        const std::string option = options.substr(0, comma);
        // The last option needs its own case: npos + 1 wraps to 0, and the same option would be
        // read again without end. A trailing comma leaves an empty rest and is accepted; a
        // repeated option overwrites the earlier one.
        options = comma == std::string::npos ? std::string() : options.substr(comma + 1);
        if (option.rfind("hysteresis=", 0) == 0) {
            const auto h = parseNumber(option.substr(11));
            if (!h || *h < 0)
                return "not a hysteresis";
            spec.hysteresis = *h;
        } else if (option.rfind("for=", 0) == 0) {
            const auto ms = parseDurationMs(option.substr(4));
            if (!ms)
                return "not a time";
            spec.minDurationMs = *ms;
        } else {
            return "expected hysteresis=H or for=TIME";
        }
    }
    return std::nullopt;
}

} // namespace

std::string quantityName(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Voltage: return "voltage";
    case Quantity::Current: return "current";
    case Quantity::Power: return "power";
    case Quantity::Charge: return "charge";
    case Quantity::Energy: return "energy";
    case Quantity::Temperature1: return "temperature1";
    case Quantity::Temperature2: return "temperature2";
    case Quantity::Percent: return "percent";
    }
    return {};
}

std::optional<double> quantityOf(const recording::Reading& reading, Quantity quantity)
{
    const registers::ScaledValue* v = nullptr;
    switch (quantity) {
    case Quantity::Voltage: v = &reading.voltage; break;
    case Quantity::Current: v = &reading.current; break;
    case Quantity::Power: v = &reading.power; break;
    case Quantity::Charge: v = &reading.charge; break;
    case Quantity::Energy: v = &reading.energy; break;
    case Quantity::Temperature1: v = &reading.temperature1; break;
    case Quantity::Temperature2: v = &reading.temperature2; break;
    case Quantity::Percent: v = &reading.percent; break;
    }
    // An unknown value gives nothing rather than its stored number, so it never gets compared with
    // a limit.
    if (!v || !v->known())
        return std::nullopt;
    return v->value;
}

std::optional<AlarmEvent> LimitAlarm::onReading(const recording::Reading& reading)
{
    if (reading.address != m_spec.address || m_spec.kind == AlarmSpec::Kind::NotAnswering)
        return std::nullopt;
    // A reading without the value changes nothing: it neither ends an active alarm nor restarts a
    // running wait.
    const auto value = quantityOf(reading, m_spec.quantity);
    if (!value)
        return std::nullopt;
    const bool above = m_spec.kind == AlarmSpec::Kind::Above;
    if (m_active) {
        // Above 30 with hysteresis 2 starts over 30 and ends at 28 or less; 29 keeps it active, so
        // a value hovering around the limit does not toggle it. Below 10 with the same hysteresis
        // ends at 12 or more.
        const bool back = above ? *value <= m_spec.limit - m_spec.hysteresis : *value >= m_spec.limit + m_spec.hysteresis;
        if (!back)
            return std::nullopt;
        m_active = false;
        // Otherwise the next reading past the limit would count its wait from the earlier run and
        // could start the alarm at once.
        m_pastSinceMs.reset();
        return AlarmEvent{m_spec.name, false, *value, reading.unixMs};
    }
    const bool past = above ? *value > m_spec.limit : *value < m_spec.limit;
    if (!past) {
        // A single known value not past the limit breaks the run, so the wait begins afresh.
        m_pastSinceMs.reset();
        return std::nullopt;
    }
    if (!m_pastSinceMs)
        m_pastSinceMs = reading.unixMs;
    // With a wait of 5000 ms, readings past the limit at 1000, 4000 and 6000 ms start the alarm on
    // the third; a wait of 0 starts it on the first.
    if (reading.unixMs - *m_pastSinceMs < m_spec.minDurationMs)
        return std::nullopt;
    m_active = true;
    return AlarmEvent{m_spec.name, true, *value, reading.unixMs};
}

std::optional<AlarmEvent> LimitAlarm::onPresence(int address, operation::MeterPresence::Change change, std::int64_t unixMs)
{
    using Change = operation::MeterPresence::Change;
    if (address != m_spec.address || m_spec.kind != AlarmSpec::Kind::NotAnswering || change == Change::None)
        return std::nullopt;
    const bool offline = change == Change::WentOffline;
    // Going offline while active, or coming back while inactive, is no change and gives no event.
    if (offline == m_active)
        return std::nullopt;
    m_active = offline;
    return AlarmEvent{m_spec.name, offline, offline ? 1.0 : 0.0, unixMs};
}

AlarmSpecParse parseAlarmSpec(const std::string& text)
{
    const auto fail = [&](const std::string& why) { return AlarmSpecParse{std::nullopt, why + ": '" + text + "'"}; };
    const auto equals = text.find('=');
    const auto colon = text.find(':');
    if (equals == std::string::npos || colon == std::string::npos || colon < equals)
        return fail("expected NAME=ADDRESS:QUANTITY>LIMIT or NAME=ADDRESS:offline");
    AlarmSpec spec;
    spec.name = text.substr(0, equals);
    if (!goodName(spec.name))
        return fail("an alarm's name is letters, digits, '_' and '-'");
    const auto address = cli::meterAddress(text.substr(equals + 1, colon - equals - 1));
    if (!address)
        return fail("not a meter address (1-247)");
    spec.address = *address;

    std::string rest = text.substr(colon + 1);
    std::string options;
    // The options are cut off before the kind is decided, so "offline,for=5s" is still recognised
    // as an offline alarm and refused with its own message.
    if (const auto comma = rest.find(','); comma != std::string::npos) {
        options = rest.substr(comma + 1);
        rest.erase(comma);
    }
    if (rest == "offline") {
        spec.kind = AlarmSpec::Kind::NotAnswering;
        if (!options.empty())
            return fail("an offline alarm takes no options");
        return {spec, {}};
    }
    const auto op = rest.find_first_of("<>");
    if (op == std::string::npos)
        return fail("expected > or < and a limit");
    bool found = false;
    for (Quantity q : kQuantities)
        if (quantityName(q) == rest.substr(0, op)) {
            spec.quantity = q;
            found = true;
        }
    if (!found)
        return fail("not a value (voltage, current, power, charge, energy, temperature1, temperature2, percent)");
    spec.kind = rest[op] == '>' ? AlarmSpec::Kind::Above : AlarmSpec::Kind::Below;
    const auto limit = parseNumber(rest.substr(op + 1));
    if (!limit)
        return fail("not a limit");
    spec.limit = *limit;
    if (const std::optional<std::string> why = applyOptions(options, spec))
        return fail(*why);
    return {spec, {}};
}

std::string alarmSpecText(const AlarmSpec& spec)
{
    std::string text = spec.name + "=" + std::to_string(spec.address) + ":";
    if (spec.kind == AlarmSpec::Kind::NotAnswering)
        return text + "offline";
    text += quantityName(spec.quantity) + (spec.kind == AlarmSpec::Kind::Above ? ">" : "<") + shortestNumber(spec.limit);
    if (spec.hysteresis > 0)
        text += ",hysteresis=" + shortestNumber(spec.hysteresis);
    // Dividing as floating point keeps the fraction: 1500 ms becomes 1.5 seconds.
    if (spec.minDurationMs > 0)
        text += ",for=" + shortestNumber(static_cast<double>(spec.minDurationMs) / 1000.0) + "s";
    return text;
}

} // namespace meter::session
