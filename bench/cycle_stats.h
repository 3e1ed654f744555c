#pragma once

// What the end-to-end runs measure and how they print it: one JSON object on
// one line, keys in a fixed order, numbers with three decimals.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "protocol/line_timing.h"

namespace bench {

/// 9600 baud 8N1: ten bits a byte, 1.0417 ms.
inline const double kByteMs = std::chrono::duration<double, std::milli>(meter::protocol::characterTime(9600)).count();
/// The read request and its 75-byte reply back to back on the wire: the
/// shortest a read cycle can be, 86.46 ms.
inline const double kLineMinMs = std::chrono::duration<double, std::milli>(meter::protocol::lineTime(9600, 8 + 75)).count();

/// The nearest-rank percentile (`p` in 0..100) of `values`; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

inline double mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

/// CPU time of the whole process, every thread, user and system, in ms.
inline double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// The process's peak resident set so far.
inline long peakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Milliseconds on the monotonic clock.
inline double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/// A flat JSON object built key by key, in the order the keys are added.
class JsonLine {
public:
    JsonLine& text(const std::string& key, const std::string& value)
    {
        add(key, '"' + value + '"');
        return *this;
    }
    JsonLine& integer(const std::string& key, long long value)
    {
        add(key, std::to_string(value));
        return *this;
    }
    JsonLine& number(const std::string& key, double value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", value);
        add(key, buffer);
        return *this;
    }
    JsonLine& null(const std::string& key)
    {
        add(key, "null");
        return *this;
    }
    std::string str() const { return '{' + m_body + '}'; }

private:
    void add(const std::string& key, const std::string& value)
    {
        if (!m_body.empty())
            m_body += ',';
        m_body += '"' + key + "\":" + value;
    }

    std::string m_body;
};

} // namespace bench
