/*
 * Draws one line of text from cached pieces, so that a changed number needs no new layout of the
 * words around it. A first pass sums the piece widths to place the line, and a second draws the
 * same pieces from left to right; both cut the text with pieceEnd and fetch layouts through piece.
 * The cache holds layouts for one font at a time, so useFont must run before piece.
 */
#include "widgets/piecewise_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>

namespace meter::widgets {

namespace {

/// The end of the piece that starts at `from`: one digit, or a run of others.
qsizetype pieceEnd(const QString& text, qsizetype from)
{
    if (text.at(from).isDigit())
        return from + 1;
    // "ab 12 / 3" is cut into "ab ", "1", "2", " / " and "3", so any number is put together from
    // at most ten cached ASCII digits.
    qsizetype end = from + 1;
    while (end < text.size() && !text.at(end).isDigit())
        ++end;
    return end;
}

} // namespace

void PiecewiseText::useFont(const QFont& font)
{
    if (m_fontSet && font == m_font)
        return;
    m_font = font;
    m_fontSet = true;
    m_pieces.clear();
}

const QStaticText& PiecewiseText::piece(QStringView text)
{
    const QString key = text.toString();
    const auto found = m_pieces.constFind(key);
    if (found != m_pieces.constEnd())
        return *found;
    // A miss may clear or rehash the table, which ends the life of references returned earlier;
    // callers finish with one piece before they ask for the next.
    if (m_pieces.size() >= kPieces)
        m_pieces.clear();
    QStaticText laidOut(key);
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.prepare(QTransform(), m_font);
    return *m_pieces.insert(key, laidOut);
}

qreal PiecewiseText::width(const QFont& font, const QString& text)
{
    useFont(font);
    qreal total = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = pieceEnd(text, at);
        total += piece(QStringView(text).sliced(at, end - at)).size().width();
        at = end;
    }
    return total;
}

void PiecewiseText::draw(QPainter& painter, const QRect& area, Qt::Alignment alignment, const QString& text)
{
    if (text.isEmpty())
        return;
    const qreal total = width(painter.font(), text);
    qreal x = area.left();
    // Text wider than the area starts left of it when right-aligned or centred; the clip set below
    // cuts off what sticks out.
    if (alignment & Qt::AlignRight)
        x = area.left() + area.width() - total;
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - total) / 2;
    // m_font is the painter's font by now, because width() has just passed it to useFont.
    const qreal height = QFontMetricsF(m_font).height();
    qreal y = area.top();
    if (alignment & Qt::AlignBottom)
        y = area.top() + area.height() - height;
    else if (alignment & Qt::AlignVCenter)
        y = area.top() + (area.height() - height) / 2;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype end = pieceEnd(text, at);
        const QStaticText& laidOut = piece(QStringView(text).sliced(at, end - at));
        painter.drawStaticText(QPointF(x, y), laidOut);
        x += laidOut.size().width();
        at = end;
    }
    painter.restore();
}

} // namespace meter::widgets
