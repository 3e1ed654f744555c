#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "logger/reading_sink.h"

namespace meter::recording { struct Reading; }
namespace prometheus {
class Counter;
class Gauge;
class Histogram;
class Registry;
template<typename T> class Family;
} // namespace prometheus

namespace meter::logger {

/// The meters as Prometheus metrics, kept in prometheus-cpp's registry and
/// written in its text format: values in base units (volts, amperes, watts,
/// degrees Celsius, and the meter's own counters as coulombs and joules,
/// gauges since the meter may reset them), `meter_up`, counters of requests,
/// replies and errors, and a histogram of response times; every series
/// labelled with `port` and `meter`.
///
/// A meter held offline has its values taken out, so that a scrape never
/// shows a stale value as a current one; meter_up says 0 for it. Any thread.
class MeterMetrics {
public:
    MeterMetrics();
    ~MeterMetrics();
    MeterMetrics(const MeterMetrics&) = delete;
    MeterMetrics& operator=(const MeterMetrics&) = delete;

    void requestSent(const std::string& port, int address);
    void readingTaken(const std::string& port, const recording::Reading& reading, std::chrono::microseconds responseTime);
    void readFailed(const std::string& port, int address, ReadingSink::Failure failure);
    void presenceChanged(const std::string& port, int address, bool online);

    /// The text exposition format (version 0.0.4) of everything now.
    std::string exposition() const;

private:
    struct Values;
    using Key = std::pair<std::string, int>;
    void removeValues(const Key& key);

    std::shared_ptr<prometheus::Registry> m_registry;
    prometheus::Family<prometheus::Gauge>* m_voltage;
    prometheus::Family<prometheus::Gauge>* m_current;
    prometheus::Family<prometheus::Gauge>* m_power;
    prometheus::Family<prometheus::Gauge>* m_temperature;
    prometheus::Family<prometheus::Gauge>* m_charge;
    prometheus::Family<prometheus::Gauge>* m_energy;
    prometheus::Family<prometheus::Gauge>* m_up;
    prometheus::Family<prometheus::Counter>* m_requests;
    prometheus::Family<prometheus::Counter>* m_replies;
    prometheus::Family<prometheus::Counter>* m_errors;
    prometheus::Family<prometheus::Histogram>* m_responseTime;

    std::mutex m_mutex;
    std::map<Key, std::unique_ptr<Values>> m_values; // guarded by m_mutex
};

} // namespace meter::logger
