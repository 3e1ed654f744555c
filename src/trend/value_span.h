#pragma once

#include <algorithm>
#include <optional>

#include <QList>

#include <qcustomplot.h>

namespace meter::trend {

/// The least and greatest value of the shown graphs drawn against `axis`.
inline std::optional<QCPRange> valueSpan(const QList<QCPGraph*>& graphs, const QCPAxis* axis)
{
    std::optional<QCPRange> span;
    for (const QCPGraph* graph : graphs) {
        if (graph->valueAxis() != axis || !graph->visible())
            continue;
        bool found = false;
        const QCPRange here = graph->getValueRange(found);
        if (!found)
            continue;
        span = span ? QCPRange(std::min(span->lower, here.lower), std::max(span->upper, here.upper)) : here;
    }
    return span;
}

} // namespace meter::trend
