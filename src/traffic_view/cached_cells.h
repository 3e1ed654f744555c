#pragma once

#include <functional>

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>

class QPainter;

namespace meter::traffic_view {

/// Cells of the traffic list drawn before, kept as pixels. Most of what a new
/// row costs is blending its glyphs onto the background, and most of its
/// cells repeat from read to read (the direction, the request's bytes, the
/// verdicts): the second time a cell is seen, with the same text, colours,
/// size and alignment, it is drawn into an image on the row's background,
/// and from then on that image is copied. A cell seen once (a time, a reply's bytes) is drawn
/// straight, so what never repeats costs no image. The image is drawn by the
/// same code at the same place, so its pixels are the ones drawing straight
/// gives.
class CachedCells {
public:
    /// Draws the cell's text with the painter's pen and font, in the
    /// painter's coordinates.
    using Draw = std::function<void(QPainter&)>;
    struct Cell {
        QString text;
        QRect area; ///< what the image covers: the whole cell, padding and all
        QRgb pen = 0;
        QRgb background = 0; ///< already filled behind `area`
        int flags = 0;       ///< the text's alignment in it
    };
    /// Images kept before the cache starts again: cells are a column wide
    /// and a row high, about 16 KB for the widest.
    static constexpr qsizetype kImages = 128;
    /// Texts remembered as seen once before those start again.
    static constexpr qsizetype kSeen = 4096;

    /// Paints the cell with `whole` the first time it is seen, later from its
    /// image. With `head` and `rest`, `cell.text` is only the first part of
    /// the text, the one that repeats (a time within its second): the image
    /// keeps what `head` draws, and `rest` is drawn straight over it.
    void paint(QPainter& painter, const Cell& cell, const Draw& whole, const Draw& head = {}, const Draw& rest = {});
    qsizetype images() const { return m_images.size(); }

private:
    struct Key {
        QString text;
        QRgb pen = 0;
        QRgb background = 0;
        QSize size;
        int flags = 0;
        bool head = false;
        bool operator==(const Key& other) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed);
    /// The cell's image, made now the second time it is seen; null when it is
    /// to be drawn straight.
    const QImage* kept(QPainter& painter, const Cell& cell, const Draw& draw, bool head);

    QHash<Key, QImage> m_images;
    QSet<Key> m_seen;
};

} // namespace meter::traffic_view
