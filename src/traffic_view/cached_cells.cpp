#include "traffic_view/cached_cells.h"

#include <QPaintDevice>
#include <QPainter>

namespace meter::traffic_view {

size_t qHash(const CachedCells::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.pen, key.background, key.size.width(), key.size.height(), key.flags);
}

void CachedCells::paint(QPainter& painter, const Cell& cell, const Draw& draw)
{
    // On a scaled screen an image would need the scale's rounding matched,
    // and a see-through background what lies behind it: there the cells are
    // drawn straight.
    if (painter.device()->devicePixelRatio() != 1 || cell.area.isEmpty() || qAlpha(cell.background) != 255) {
        draw(painter);
        return;
    }
    Key key{cell.text, cell.pen, cell.background, cell.area.size(), cell.flags};
    const auto found = m_images.constFind(key);
    if (found != m_images.constEnd()) {
        painter.drawImage(cell.area.topLeft(), *found);
        return;
    }
    if (!m_seen.contains(key)) {
        if (m_seen.size() >= kSeen)
            m_seen.clear();
        m_seen.insert(key);
        draw(painter);
        return;
    }
    m_seen.remove(key);
    if (m_images.size() >= kImages)
        m_images.clear();
    QImage image(cell.area.size(), QImage::Format_RGB32);
    image.fill(QColor::fromRgba(cell.background));
    {
        QPainter into(&image);
        into.setRenderHints(painter.renderHints());
        into.setFont(painter.font());
        into.setPen(painter.pen());
        into.translate(-cell.area.topLeft());
        draw(into);
    }
    painter.drawImage(cell.area.topLeft(), image);
    m_images.insert(std::move(key), std::move(image));
}

} // namespace meter::traffic_view
