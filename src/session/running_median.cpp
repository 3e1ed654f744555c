/*
 * Inserts values into two heaps and rebalances after each one.
 */
#include "session/running_median.h"

namespace meter::session {

void RunningMedian::add(std::int64_t value)
{
    if (m_low.empty() || value <= m_low.top())
        m_low.push(value);
    else
        m_high.push(value);
    // m_low holds as many values as m_high or one more: 4, 1, 3, 2 gives 2.
    if (m_low.size() > m_high.size() + 1) {
        m_high.push(m_low.top());
        m_low.pop();
    } else if (m_high.size() > m_low.size()) {
        m_low.push(m_high.top());
        m_high.pop();
    }
}

} // namespace meter::session
