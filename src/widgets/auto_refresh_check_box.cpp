/*
 * Paints a check box whose first run of spaces in the caption is stretched at paint time, until
 * the text after it starts at or beyond a set x or the blank holds 40 characters. setGapEnd stores
 * that x and asks for a repaint; paintEvent gets the text's left edge from the style and hands it
 * the widened caption.
 */
#include "widgets/auto_refresh_check_box.h"

#include <QFontMetrics>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace meter::widgets {

AutoRefreshCheckBox::AutoRefreshCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

void AutoRefreshCheckBox::setGapEnd(int x)
{
    m_gapEnd = x;
    update();
}

QString AutoRefreshCheckBox::shownCaption(int textLeft) const
{
    const QString caption = text();
    const qsizetype gapStart = caption.indexOf(QLatin1Char(' '));
    if (gapStart < 0)
        return caption;
    qsizetype gapEnd = gapStart;
    while (gapEnd < caption.size() && caption[gapEnd] == QLatin1Char(' '))
        ++gapEnd;
    const QFontMetrics metrics(font());
    // The blank starts as the caption's own spaces and only grows. With the text at 20, a 30-pixel
    // prefix, 4-pixel spaces and a gap end of 100, it stops at 13 spaces, since 12 reach only 98.
    QString blank = caption.mid(gapStart, gapEnd - gapStart);
    // Bounded: a box further right than the caption's own width adds nothing.
    while (textLeft + metrics.horizontalAdvance(caption.left(gapStart) + blank) < m_gapEnd && blank.size() < 40)
        blank += QLatin1Char(' ');
    return caption.left(gapStart) + blank + caption.mid(gapEnd);
}

void AutoRefreshCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int textLeft = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
    option.text = shownCaption(textLeft);
    painter.drawControl(QStyle::CE_CheckBox, option);
}

} // namespace meter::widgets
