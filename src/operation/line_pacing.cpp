#include "operation/line_pacing.h"

#include <algorithm>

namespace meter::operation {

void LinePacing::lineFree(TimePoint now)
{
    // A reply that ends inside the open delay leaves the delay as it was.
    m_earliest = std::max(m_earliest, now + m_timing.requestGap);
}

} // namespace meter::operation
