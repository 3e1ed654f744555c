// Scaffold until the bounded history lands: every reading kept.
#include "trend_series.h"

#include <algorithm>

namespace {
double valueOf(const Reading& r, TrendQuantity q)
{
    switch (q) {
    case TrendQuantity::Voltage: return r.voltage.value;
    case TrendQuantity::Current: return r.current.value;
    case TrendQuantity::Power: return r.power.value;
    }
    // Reached only when q holds none of the three enumerators.
    return 0;
}
}

void TrendSeries::add(const Reading& reading)
{
    // The first reading of an address creates its vector; later ones are appended, so each vector
    // keeps the order of the calls.
    m_byAddress[reading.address].push_back(reading);
    ++m_readings;
}

std::vector<int> TrendSeries::addresses() const
{
    std::vector<int> out;
    for (const auto& [a, v] : m_byAddress) out.push_back(a);
    return out;
}

// Looks only at the first and last reading of each meter, so it relies on readings being added in
// time order. Empty until the first reading.
std::optional<TrendViewport::Range> TrendSeries::extent() const
{
    std::optional<TrendViewport::Range> e;
    for (const auto& [a, v] : m_byAddress) {
        if (v.empty()) continue;
        // The first meter seeds the range; the others can only widen it.
        if (!e) e = TrendViewport::Range{v.front().unixMs, v.back().unixMs};
        e->from = std::min(e->from, v.front().unixMs);
        e->to = std::max(e->to, v.back().unixMs);
    }
    return e;
}

std::vector<TrendColumn> TrendSeries::columns(int address, TrendQuantity quantity, TrendViewport::Range range,
                                              int count) const
{
    std::vector<TrendColumn> out;
    auto it = m_byAddress.find(address);
    if (it == m_byAddress.end()) return out;
    (void)count;
    for (const Reading& r : it->second) {
        // Both ends of the range are included.
        if (r.unixMs < range.from || r.unixMs > range.to) continue;
        // A column here holds a single reading, so low and high are equal.
        out.push_back({r.unixMs, valueOf(r, quantity), valueOf(r, quantity)});
    }
    return out;
}

std::vector<TrendColumn> TrendSeries::efficiencyColumns(TrendViewport::Range, int) const
{
    return {};
}
