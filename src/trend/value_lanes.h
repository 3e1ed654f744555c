#pragma once

#include <algorithm>
#include <cmath>

namespace meter::trend {

/// The per-meter view's lanes: a chart's series one above the other, each
/// filling a band of the chart's height on an axis of its own, so that one
/// series far from the others (a negative load current beside two positive
/// ones) neither squeezes them nor lies across them.
struct ValueLanes {
    /// Of each lane, the part above and below the values left empty.
    static constexpr double kPadding = 0.08;

    struct Range {
        double lower = 0.0;
        double upper = 0.0;
    };

    /// The range of the axis that puts [low, high] in lane `lane` of `lanes`
    /// (0 at the top) of the chart's height.
    static Range axisRange(double low, double high, int lane, int lanes)
    {
        lanes = std::max(lanes, 1);
        lane = std::clamp(lane, 0, lanes - 1);
        if (!(high > low)) {
            // A flat line sits in the middle of its lane.
            const double half = std::max(std::abs(low) * 0.01, 1e-3);
            low -= half;
            high += half;
        }
        const double height = 1.0 / lanes;
        const double bottom = static_cast<double>(lanes - 1 - lane) * height + kPadding * height;
        const double top = bottom + height - 2.0 * kPadding * height;
        const double span = (high - low) / (top - bottom);
        const double lower = low - bottom * span;
        return {lower, lower + span};
    }
};

} // namespace meter::trend
