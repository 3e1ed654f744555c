#pragma once

#include <QFont>
#include <QRect>

#include "traffic_view/cached_cells.h"
#include "traffic_view/cached_glyphs.h"

class QPainter;

namespace meter::traffic_view {

/// One cell of the traffic list: its text from glyphs laid out once
/// (CachedGlyphs), clipped to the cell as drawText would, and kept as pixels
/// once it repeats (CachedCells).
class ListCellPainter {
public:
    /// Room kept free on each side of a cell's text.
    static constexpr int kCellPadding = 4;
    /// The last characters of a time, which differ from row to row.
    static constexpr qsizetype kChangingTail = 3;

    explicit ListCellPainter(const QFont& font);

    /// Paints `cell.text` into `cell.area` with the painter's pen, on the
    /// background already filled there; a `time` keeps all but its last
    /// digits.
    void paint(QPainter& painter, CachedCells::Cell cell, bool time);

private:
    /// The line's glyphs `from` up to `to`; all of them unless laid out by glyph.
    void drawCell(QPainter& painter, const QRect& cell, int flags, const CachedGlyphs::Line& line, qsizetype from,
                  qsizetype to);

    CachedGlyphs m_glyphs;
    CachedCells m_kept;
};

} // namespace meter::traffic_view
