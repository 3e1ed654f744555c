#pragma once

#include <QStyledItemDelegate>

/// Paints a traffic cell's text in one plain pass. The standard delegate lays
/// each text out for wrapping and eliding first, which about doubles the cost
/// of the rows that the list paints as frames come in.
class TrafficRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
