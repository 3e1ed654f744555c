/*
 * Draws a cell in two steps: the style paints everything except the text, then the painter puts
 * the text on top as one line.
 */
#include "traffic_row_delegate.h"

#include <QApplication>
#include <QPainter>

void TrafficRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Cleared so that the style does not draw the text too; the copy taken above is drawn below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget); // background, selection, focus
    if (text.isEmpty())
        return;

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    // The painter is shared with the other cells, so clip, font and pen must not outlast this one.
    painter->save();
    painter->setClipRect(area);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine, text);
    painter->restore();
}
