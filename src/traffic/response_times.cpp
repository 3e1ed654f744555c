/*
 * Keeps running figures and a histogram of response times, from which p99 is found by counting up
 * through the bins.
 */
#include "traffic/response_times.h"

#include <algorithm>

namespace meter::traffic {

namespace {

constexpr auto kBins = static_cast<std::size_t>(ResponseTimes::kRange / ResponseTimes::kBinWidth);

} // namespace

void ResponseTimes::add(Duration sample)
{
    sample = std::max(sample, Duration::zero());
    if (m_bins.empty())
        m_bins.assign(kBins, 0);
    // 3.104 ms falls in bin 62; times of a second or more share the last bin.
    const auto bin = std::min(static_cast<std::size_t>(sample / kBinWidth), kBins - 1);
    ++m_bins[bin];
    // The first sample must replace the zero start values, so m_count is raised last.
    m_min = m_count == 0 ? sample : std::min(m_min, sample);
    m_max = m_count == 0 ? sample : std::max(m_max, sample);
    m_sum += sample;
    ++m_count;
}

std::optional<ResponseTimes::Duration> ResponseTimes::min() const
{
    return m_count == 0 ? std::nullopt : std::optional(m_min);
}

std::optional<ResponseTimes::Duration> ResponseTimes::max() const
{
    return m_count == 0 ? std::nullopt : std::optional(m_max);
}

std::optional<ResponseTimes::Duration> ResponseTimes::mean() const
{
    if (m_count == 0)
        return std::nullopt;
    return m_sum / static_cast<Duration::rep>(m_count);
}

std::optional<ResponseTimes::Duration> ResponseTimes::p99() const
{
    if (m_count == 0)
        return std::nullopt;
    // Nearest rank: the ceil(0.99 n)-th smallest sample.
    const std::uint64_t rank = (99 * m_count + 99) / 100;
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < m_bins.size(); ++bin) {
        seen += m_bins[bin];
        // The bin's end is an estimate, kept within the real extremes: a single sample of 3.104 ms
        // gives 3.104, not 3.150.
        if (seen >= rank)
            return std::clamp(kBinWidth * static_cast<Duration::rep>(bin + 1), m_min, m_max);
    }
    return m_max;
}

} // namespace meter::traffic
