#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace meter::traffic {

/// Minimum, mean, maximum and 99th percentile of response times, in bounded
/// memory however long the console runs: the percentile comes from a
/// histogram of 50 µs bins up to the reply time-out, so it is exact to 50 µs;
/// the other three are exact.
class ResponseTimes {
public:
    using Duration = std::chrono::nanoseconds;

    static constexpr Duration kBinWidth = std::chrono::microseconds(50);
    static constexpr Duration kRange = std::chrono::milliseconds(1000);

    void add(Duration sample);
    void reset() { *this = ResponseTimes(); }

    std::uint64_t count() const { return m_count; }
    std::optional<Duration> min() const;
    std::optional<Duration> max() const;
    std::optional<Duration> mean() const;
    /// The smallest time that at least 99 % of the samples do not exceed,
    /// rounded up to its bin's end and never past the maximum.
    std::optional<Duration> p99() const;

private:
    std::vector<std::uint32_t> m_bins; // allocated with the first sample
    std::uint64_t m_count = 0;
    Duration m_sum{};
    Duration m_min{};
    Duration m_max{};
};

} // namespace meter::traffic
