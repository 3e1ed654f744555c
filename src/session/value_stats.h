#pragma once

#include <cstdint>
#include <limits>

namespace meter::session {

/// Least, greatest and mean of the values a session's readings carried.
struct ValueStats {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    std::uint64_t count = 0;

    void add(double v)
    {
        if (v < min)
            min = v;
        if (v > max)
            max = v;
        sum += v;
        ++count;
    }
    bool any() const { return count > 0; }
    double mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
};

} // namespace meter::session
