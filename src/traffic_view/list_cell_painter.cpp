#include "traffic_view/list_cell_painter.h"

#include <cmath>

#include <QPainter>

namespace meter::traffic_view {

ListCellPainter::ListCellPainter(const QFont& font) : m_glyphs(font) {}

void ListCellPainter::paint(QPainter& painter, CachedCells::Cell cell, bool time)
{
    const QRect inside = cell.area.adjusted(kCellPadding, 0, -kCellPadding, 0);
    const qsizetype length = cell.text.size();
    // Laid out only where drawn: a cell copied from its image needs no glyphs.
    std::optional<CachedGlyphs::Line> line;
    bool laidOut = false;
    const auto layOut = [&] {
        if (!laidOut)
            line = m_glyphs.layout(cell.text);
        laidOut = true;
    };
    const QString text = cell.text;
    const auto whole = [&](QPainter& into) {
        layOut();
        if (line)
            drawCell(into, inside, cell.flags, *line, 0, length);
        else
            into.drawText(inside, cell.flags | Qt::TextSingleLine, text); // shaped, clipped to the cell
    };
    // A time differs from the rows before it only in its last digits: the
    // part before them is kept, and only those are drawn.
    if (time && length > kChangingTail && (cell.flags & Qt::AlignLeft)) {
        layOut();
        if (line && line->byGlyph && line->width <= inside.width()) {
            const qsizetype head = length - kChangingTail;
            cell.text.truncate(head);
            m_kept.paint(
                painter, cell, whole, [&](QPainter& into) { drawCell(into, inside, cell.flags, *line, 0, head); },
                [&](QPainter& into) { drawCell(into, inside, cell.flags, *line, head, length); });
            return;
        }
    }
    m_kept.paint(painter, cell, whole);
}

void ListCellPainter::drawCell(QPainter& painter, const QRect& cell, int flags, const CachedGlyphs::Line& line,
                               qsizetype from, qsizetype to)
{
    // Where drawText would put it.
    qreal x = cell.left();
    if (flags & Qt::AlignRight)
        x = cell.left() + cell.width() - line.width;
    else if (flags & Qt::AlignHCenter)
        x = cell.left() + (cell.width() - line.width) / 2;
    const qreal baseline =
        std::round(cell.top() + (cell.height() - m_glyphs.ascent() - m_glyphs.descent()) / 2 + m_glyphs.ascent());
    // Clipped to the cell, as drawText clips a text too wide for it.
    const bool clipped = line.width > cell.width();
    if (clipped) {
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
    }
    if (line.byGlyph && (from > 0 || to < line.glyphs.front().glyphIndexes().size())) {
        const QGlyphRun& whole = line.glyphs.front();
        QGlyphRun part = whole;
        part.setGlyphIndexes(whole.glyphIndexes().mid(from, to - from));
        part.setPositions(whole.positions().mid(from, to - from));
        painter.drawGlyphRun(QPointF(x, baseline), part);
    } else {
        for (const QGlyphRun& run : line.glyphs)
            painter.drawGlyphRun(QPointF(x, baseline), run);
    }
    if (clipped)
        painter.restore();
}

} // namespace meter::traffic_view
