#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStaticText>

class QPainter;
class QRect;

namespace meter::widgets {

/// A line of words and numbers drawn from pieces laid out once each: every
/// run of other characters whole, every digit on its own. A count's label
/// ("有效帧 %1 / 错误帧 %2") changes its numbers with every reply; shaping
/// its words again on each paint was most of what drawing it cost.
class PiecewiseText {
public:
    /// Drawn as QPainter::drawText draws one line in `area`, in the
    /// painter's font and pen.
    void draw(QPainter& painter, const QRect& area, Qt::Alignment alignment, const QString& text);
    /// How wide `text` is drawn in `font`.
    qreal width(const QFont& font, const QString& text);
    /// Distinct pieces kept before the cache starts again.
    static constexpr qsizetype kPieces = 256;

private:
    const QStaticText& piece(QStringView text);
    void useFont(const QFont& font);

    QFont m_font;
    bool m_fontSet = false;
    QHash<QString, QStaticText> m_pieces;
};

} // namespace meter::widgets
