#pragma once

#include <array>

#include <QAbstractScrollArea>

#include "traffic_view/list_cell_painter.h"

class QHeaderView;
class QItemSelectionModel;
class QPainter;

namespace meter::traffic_view {

class TrafficModel;

/// The traffic list: the model's rows, newest at the bottom, painted straight
/// from the model for the rows in sight. An item view keeps bookkeeping for
/// each of the 20,000 rows and lays them out again as rows come and go; this
/// one knows only a fixed row height, so a batch of frames costs the pixels
/// moved and the new rows painted. Rows are selected whole.
class TrafficListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    /// The model's columns, checked against it where both are known.
    static constexpr int kColumnCount = 6;

    explicit TrafficListView(TrafficModel& model, QWidget* parent = nullptr);

    /// The model's frames since the last call, shown: following the newest
    /// while the list is scrolled to the bottom, else holding still what the
    /// operator looks at. True when rows were added.
    bool syncModel();
    bool isFollowing() const;
    void scrollToBottom();

    QItemSelectionModel* selectionModel() const { return m_selection; }
    void selectRow(int row);
    QHeaderView* header() const { return m_header; }
    void setColumnWidth(int column, int width);
    int rowHeight() const { return m_rowHeight; }
    /// All columns side by side, the last at its own width.
    int columnsWidth() const;
    QSize sizeHint() const override;
    /// The row under a point of the viewport, or -1.
    int rowAt(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateScrollRange();
    void placeHeader();
    void fitLastColumn();
    void fitColumns();
    void repaintRows(int first, int last);
    void selectTo(int row, bool extend, bool toggle);

    TrafficModel& m_model;
    QHeaderView* m_header = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    int m_rowHeight = 0;
    int m_anchor = -1;
    int m_lastColumnWidth = 80;
    std::array<int, kColumnCount> m_widths{};
    ListCellPainter m_cells;
};

} // namespace meter::traffic_view
