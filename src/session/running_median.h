#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace meter::session {

/// The lower median of every value added so far, kept in two heaps so that
/// each value costs a logarithm and the median a look.
class RunningMedian {
public:
    void add(std::int64_t value);
    /// 0 before the first value.
    std::int64_t median() const { return m_low.empty() ? 0 : m_low.top(); }
    std::size_t count() const { return m_low.size() + m_high.size(); }

private:
    std::priority_queue<std::int64_t> m_low; ///< the lower half, greatest on top; never smaller than m_high
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> m_high;
};

} // namespace meter::session
