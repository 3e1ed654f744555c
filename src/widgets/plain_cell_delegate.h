#pragma once

#include <QStyledItemDelegate>

namespace meter::widgets {

/// Draws an item view's plain cell (one line of text that fits, not selected,
/// no focus, icon, check box or background of its own) as the style would,
/// laying the text out once; the style lays it out twice (once to see whether
/// it must be shortened) and draws a panel that such a cell does not show.
/// Any other cell is the style's.
class PlainCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace meter::widgets
