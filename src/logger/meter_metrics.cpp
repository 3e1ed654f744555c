/*
 * Turns polling events into Prometheus series and renders them as text for a scrape. The
 * constructor registers each family once; the handlers then pick a series by its labels with
 * Add(), which returns the existing one when the labels are known. readingTaken() also caches
 * pointers to a meter's value gauges in m_values. When presenceChanged() reports the meter
 * offline, removeValues() drops those gauges, and the next good reading creates them anew. m_mutex
 * guards the cache and the life of the gauges it points to, while the families do their own
 * locking.
 */
#include "logger/meter_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "recording/reading.h"

namespace meter::logger {

namespace {

/// Ah and Wh as the base units: an hour of amperes or watts.
constexpr double kSecondsAnHour = 3600.0;

// Labels identify a series, so the handlers must all build them here; a difference would split one
// meter into two series.
prometheus::Labels meterLabels(const std::string& port, int address)
{
    return {{"port", port}, {"meter", std::to_string(address)}};
}

// These strings are exported as the "kind" label, so renaming one starts a new series. With no
// default, a compiler can warn of an enumerator without a case; the last return serves values
// outside the enumeration.
const char* failureName(ReadingSink::Failure failure)
{
    switch (failure) {
    case ReadingSink::Failure::NoReply: return "no_reply";
    case ReadingSink::Failure::BadCrc: return "bad_crc";
    case ReadingSink::Failure::OtherAddress: return "other_address";
    case ReadingSink::Failure::Malformed: return "malformed";
    case ReadingSink::Failure::Exception: return "exception";
    }
    return "unknown";
}

} // namespace

/// The value gauges of one meter, while it is online.
struct MeterMetrics::Values {
    // Borrowed pointers: the family owns the gauge, and a pointer is valid until Remove() is
    // called on it. readingTaken() fills all seven as it creates the entry.
    prometheus::Gauge* voltage = nullptr;
    prometheus::Gauge* current = nullptr;
    prometheus::Gauge* power = nullptr;
    prometheus::Gauge* temperature1 = nullptr;
    prometheus::Gauge* temperature2 = nullptr;
    prometheus::Gauge* charge = nullptr;
    prometheus::Gauge* energy = nullptr;
};

// m_registry must be declared before the families, since members are initialised in that order and
// each Register() needs it. The registry owns the families, so these pointers live as long as it
// does.
MeterMetrics::MeterMetrics()
    : m_registry(std::make_shared<prometheus::Registry>()),
      m_voltage(&prometheus::BuildGauge().Name("meter_voltage_volts").Help("Voltage the meter reads.").Register(*m_registry)),
      m_current(&prometheus::BuildGauge()
                     .Name("meter_current_amperes")
                     .Help("Current the meter reads; negative while discharging.")
                     .Register(*m_registry)),
      m_power(&prometheus::BuildGauge().Name("meter_power_watts").Help("Voltage times current.").Register(*m_registry)),
      m_temperature(&prometheus::BuildGauge()
                         .Name("meter_temperature_celsius")
                         .Help("Temperature of the meter's sensor.")
                         .Register(*m_registry)),
      m_charge(&prometheus::BuildGauge()
                    .Name("meter_charge_coulombs")
                    .Help("The meter's charge counter; the meter may reset it.")
                    .Register(*m_registry)),
      m_energy(&prometheus::BuildGauge()
                    .Name("meter_energy_joules")
                    .Help("The meter's energy counter; the meter may reset it.")
                    .Register(*m_registry)),
      m_up(&prometheus::BuildGauge()
                .Name("meter_up")
                .Help("1 while the meter answers, 0 once it is held offline.")
                .Register(*m_registry)),
      m_requests(&prometheus::BuildCounter()
                      .Name("meter_requests_total")
                      .Help("Read requests sent to the meter.")
                      .Register(*m_registry)),
      m_replies(&prometheus::BuildCounter()
                     .Name("meter_replies_total")
                     .Help("Good replies from the meter.")
                     .Register(*m_registry)),
      m_errors(&prometheus::BuildCounter()
                    .Name("meter_errors_total")
                    .Help("Reads that gave no reading, by why.")
                    .Register(*m_registry)),
      m_responseTime(&prometheus::BuildHistogram()
                          .Name("meter_response_time_seconds")
                          .Help("From the end of a request to its good reply.")
                          .Register(*m_registry))
{
}

// Defined here because the header only declares Values, and unique_ptr cannot delete an incomplete
// type.
MeterMetrics::~MeterMetrics() = default;

// Sets meter_up only when the series is absent: a meter held offline may be asked again, and its 0
// must stay until it answers.
void MeterMetrics::requestSent(const std::string& port, int address)
{
    const prometheus::Labels labels = meterLabels(port, address);
    m_requests->Add(labels).Increment();
    // A meter is up until the offline rule says otherwise; each line is
    // asked by its own thread only, so no other adds this meter meanwhile.
    if (!m_up->Has(labels))
        m_up->Add(labels).Set(1);
}

void MeterMetrics::readingTaken(const std::string& port, const recording::Reading& reading,
                                std::chrono::microseconds responseTime)
{
    const prometheus::Labels labels = meterLabels(port, reading.address);
    m_replies->Add(labels).Increment();
    // At 9600 baud a reply takes 78 ms; the time-out is 1 s.
    static const prometheus::Histogram::BucketBoundaries kBuckets{0.05, 0.075, 0.1, 0.15, 0.2, 0.3, 0.5, 0.75, 1.0};
    // Microseconds become seconds: 78000 is observed as 0.078 and falls in the bucket up to 0.1.
    if (responseTime.count() >= 0) // overheard replies answer another master: no time of ours
        m_responseTime->Add(labels, kBuckets).Observe(static_cast<double>(responseTime.count()) / 1e6);

    // Held from the lookup to the last Set(): otherwise removeValues() on another thread could
    // destroy a gauge between finding its pointer and writing to it.
    std::lock_guard lock(m_mutex);
    // operator[] inserts a null pointer for a new key, so the test below covers both a meter's
    // first reading and its first after being offline.
    std::unique_ptr<Values>& v = m_values[{port, reading.address}];
    if (!v) {
        v = std::make_unique<Values>();
        v->voltage = &m_voltage->Add(labels);
        v->current = &m_current->Add(labels);
        v->power = &m_power->Add(labels);
        // Both temperatures share one family; without a "sensor" label of their own, the two Add()
        // calls would return the same gauge.
        prometheus::Labels sensor1 = labels;
        sensor1["sensor"] = "1";
        prometheus::Labels sensor2 = labels;
        sensor2["sensor"] = "2";
        v->temperature1 = &m_temperature->Add(sensor1);
        v->temperature2 = &m_temperature->Add(sensor2);
        v->charge = &m_charge->Add(labels);
        v->energy = &m_energy->Add(labels);
    }
    v->voltage->Set(reading.voltage.value);
    v->current->Set(reading.current.value);
    v->power->Set(reading.power.value);
    v->temperature1->Set(reading.temperature1.value);
    v->temperature2->Set(reading.temperature2.value);
    // Amperes times seconds are coulombs and watts times seconds are joules: 2 Ah becomes 7200 C,
    // 0.5 Wh becomes 1800 J.
    v->charge->Set(reading.charge.value * kSecondsAnHour);
    v->energy->Set(reading.energy.value * kSecondsAnHour);
    m_up->Add(labels).Set(1);
}

// A series for a kind of failure appears with the first such failure, not at 0 beforehand.
void MeterMetrics::readFailed(const std::string& port, int address, ReadingSink::Failure failure)
{
    prometheus::Labels labels = meterLabels(port, address);
    labels["kind"] = failureName(failure);
    m_errors->Add(labels).Increment();
}

// Coming online changes only meter_up; the value gauges return with the next good reading.
void MeterMetrics::presenceChanged(const std::string& port, int address, bool online)
{
    const prometheus::Labels labels = meterLabels(port, address);
    m_up->Add(labels).Set(online ? 1 : 0);
    if (!online) {
        std::lock_guard lock(m_mutex);
        removeValues({port, address});
    }
}

// The caller must hold m_mutex; locking it again here is not allowed for a std::mutex. Counters
// and the response time histogram stay, so their totals run on across an outage.
void MeterMetrics::removeValues(const Key& key)
{
    const auto it = m_values.find(key);
    // A meter may go offline before it has given any reading, or be reported offline twice; there
    // is nothing to remove then.
    if (it == m_values.end())
        return;
    const Values& v = *it->second;
    m_voltage->Remove(v.voltage);
    m_current->Remove(v.current);
    m_power->Remove(v.power);
    m_temperature->Remove(v.temperature1);
    m_temperature->Remove(v.temperature2);
    m_charge->Remove(v.charge);
    m_energy->Remove(v.energy);
    // The pointers dangle after Remove(), so the entry must go too, and last, because v refers
    // into it.
    m_values.erase(it);
}

// Works without m_mutex, on the registry's own locking. Gauges are set one by one, so a scrape may
// show values of two successive readings side by side.
std::string MeterMetrics::exposition() const
{
    return prometheus::TextSerializer().Serialize(m_registry->Collect());
}

} // namespace meter::logger
