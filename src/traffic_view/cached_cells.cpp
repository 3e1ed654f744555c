/*
 * Where an image can be used, a cell is drawn straight at its first paint and copied from an image
 * from the second on. Its key moves from the seen set to the image table at that second paint, and
 * either table is emptied whole when full. The key holds no font, so one object must serve a
 * single font.
 */
#include "traffic_view/cached_cells.h"

#include <QPaintDevice>
#include <QPainter>

namespace meter::traffic_view {

size_t qHash(const CachedCells::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.pen, key.background, key.size.width(), key.size.height(), key.flags, key.head);
}

void CachedCells::paint(QPainter& painter, const Cell& cell, const Draw& whole, const Draw& head, const Draw& rest)
{
    const bool split = head && rest;
    const QImage* image = kept(painter, cell, split ? head : whole, split);
    if (!image) {
        whole(painter);
        return;
    }
    painter.drawImage(cell.area.topLeft(), *image);
    if (split)
        rest(painter);
}

const QImage* CachedCells::kept(QPainter& painter, const Cell& cell, const Draw& draw, bool head)
{
    // On a scaled screen an image would need the scale's rounding matched,
    // and a see-through background what lies behind it: there the cells are
    // drawn straight.
    if (painter.device()->devicePixelRatio() != 1 || cell.area.isEmpty() || qAlpha(cell.background) != 255)
        return nullptr;
    Key key{cell.text, cell.pen, cell.background, cell.area.size(), cell.flags, head};
    const auto found = m_images.constFind(key);
    if (found != m_images.constEnd())
        return &*found;
    if (!m_seen.contains(key)) {
        if (m_seen.size() >= kSeen)
            m_seen.clear();
        m_seen.insert(key);
        return nullptr;
    }
    m_seen.remove(key);
    if (m_images.size() >= kImages)
        m_images.clear();
    QImage image(cell.area.size(), QImage::Format_RGB32);
    image.fill(QColor::fromRgba(cell.background));
    {
        // This painter ends with the block, before the image is moved into the table.
        QPainter into(&image);
        into.setRenderHints(painter.renderHints());
        into.setFont(painter.font());
        into.setPen(painter.pen());
        // A cell at (100, 40) lands on the image's (0, 0), so `draw` keeps the list's coordinates.
        into.translate(-cell.area.topLeft());
        draw(into);
    }
    // The pointer leads into the table and holds only until that changes; paint() uses it at once.
    return &*m_images.insert(std::move(key), std::move(image));
}

} // namespace meter::traffic_view
