#pragma once

#include <QColor>

namespace meter::widgets {

/// The text colour of a value that did not come from a recent reply.
inline QColor staleTextColour()
{
    return QColor(0x80, 0x80, 0x80);
}

} // namespace meter::widgets
