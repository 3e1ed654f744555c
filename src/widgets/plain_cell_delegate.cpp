/*
 * Paints plain item-view cells directly from a single text layout and leaves the others to
 * QStyledItemDelegate. The paint method fills a copy of the option from the model, tests it with
 * isPlain, lays out the line and draws it only if it fits. Both ways back to the base class are
 * taken before the painter is changed.
 */
#include "widgets/plain_cell_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace meter::widgets {

namespace {

// Expects an option already filled by initStyleOption, since the features, text and background are
// read from it. One mark, such as hover or a line feed, is enough to send the cell to the style.
bool isPlain(const QStyleOptionViewItem& option)
{
    constexpr auto kOwnLook = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
    constexpr auto kParts = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
                            | QStyleOptionViewItem::Alternate | QStyleOptionViewItem::WrapText;
    return !(option.state & kOwnLook) && !(option.features & kParts) && option.backgroundBrush.style() == Qt::NoBrush
           && !option.text.contains(QChar::LineFeed);
}

} // namespace

void PlainCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (!isPlain(cell)) {
        // The base class fills its own copy from the index, so it is given the option as it came,
        // not the filled one.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The text's place and its one line, as the style works them out.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // Without an icon or a check box the text has the whole cell; asking the
    // style would measure the text once more to say so.
    const QRect textRect = cell.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    // Without wrapping, the line is not broken at the cell's width, so its natural width tells
    // whether the text fits: a 120-pixel cell with a margin of 3 leaves 114, and a text of 130
    // goes to the style.
    textOption.setWrapMode(QTextOption::NoWrap);
    textOption.setTextDirection(cell.direction);
    textOption.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
    QTextLayout layout(cell.text, cell.font);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    if (line.isValid() && line.naturalTextWidth() > textRect.width()) {
        // Too long: the style shortens it.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int height = line.isValid() ? static_cast<int>(line.height()) : 0;
    // Only the vertical alignment matters here: the line's box is as wide as textRect, and the
    // text option has already placed the text across it.
    const QRect lineRect = QStyle::alignedRect(cell.direction, cell.displayAlignment & Qt::AlignVertical_Mask,
                                               QSize(textRect.width(), height), textRect);
    // Disabled is tested first, so a disabled cell in an active window still gets the disabled
    // colour.
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(group, QPalette::Text));
    layout.draw(painter, QPointF(textRect.x(), lineRect.top()));
    painter->restore();
}

} // namespace meter::widgets
