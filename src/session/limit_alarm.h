#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "operation/meter_presence.h"
#include "recording/reading.h"

namespace meter::session {

/// The values of a reading an alarm can watch.
enum class Quantity { Voltage, Current, Power, Charge, Energy, Temperature1, Temperature2, Percent };

/// "voltage", "current", "power", "charge", "energy", "temperature1",
/// "temperature2", "percent".
std::string quantityName(Quantity quantity);
std::optional<double> quantityOf(const recording::Reading& reading, Quantity quantity);

struct AlarmSpec {
    enum class Kind { Above, Below, NotAnswering };
    std::string name;
    int address = 1;
    Kind kind = Kind::Above;
    Quantity quantity = Quantity::Voltage;
    double limit = 0.0;
    /// How far back past the limit the value must come before the alarm clears.
    double hysteresis = 0.0;
    /// How long the value must stay past the limit before the alarm is raised.
    std::int64_t minDurationMs = 0;
    bool operator==(const AlarmSpec&) const = default;
};

/// An alarm raised or cleared, once per crossing.
struct AlarmEvent {
    std::string name;
    bool active = false;
    /// The value at the change; for a meter not answering, 1 when raised and 0 when cleared.
    double value = 0.0;
    std::int64_t unixMs = 0;
    bool operator==(const AlarmEvent&) const = default;
};

/// One alarm on one value of one meter, or on the meter not answering.
///
/// Above (below) a limit: once the value has been past the limit for the
/// minimum duration, one event raises the alarm; it stays raised until the
/// value is back past the limit by the hysteresis, which clears it with one
/// more event. Without the hysteresis a value wavering at the limit would
/// raise and clear it at every reading. A value the reply gives no number for
/// changes nothing. Not answering follows MeterPresence's rule, so the alarm
/// says offline exactly when the panels do.
class LimitAlarm {
public:
    explicit LimitAlarm(AlarmSpec spec) : m_spec(std::move(spec)) {}

    std::optional<AlarmEvent> onReading(const recording::Reading& reading);
    /// A change of the meter's presence, as MeterPresence reported it, at `unixMs`.
    std::optional<AlarmEvent> onPresence(int address, operation::MeterPresence::Change change, std::int64_t unixMs);

    const AlarmSpec& spec() const { return m_spec; }
    bool active() const { return m_active; }

private:
    AlarmSpec m_spec;
    bool m_active = false;
    std::optional<std::int64_t> m_pastSinceMs;
};

/// An alarm written as text, as meter-log's --alarm takes it:
///   NAME=ADDRESS:QUANTITY>LIMIT[,hysteresis=H][,for=TIME]
///   NAME=ADDRESS:QUANTITY<LIMIT[,...]      NAME=ADDRESS:offline
/// NAME is letters, digits, '_' and '-' (it names an MQTT topic and a
/// program's argument). The error says, in English, what was not understood.
struct AlarmSpecParse {
    std::optional<AlarmSpec> spec;
    std::string error;
};
AlarmSpecParse parseAlarmSpec(const std::string& text);
/// The alarm written in the form parseAlarmSpec() takes.
std::string alarmSpecText(const AlarmSpec& spec);

} // namespace meter::session
