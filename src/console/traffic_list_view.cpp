#include "traffic_list_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>

#include "traffic_model.h"

TrafficListView::TrafficListView(QWidget* parent) : QTableView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that may come and go lays the whole list out again, and
    // repaints it, whenever the range changes, which is with every frame.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool TrafficListView::isFollowing() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

bool TrafficListView::syncModel(TrafficModel& model)
{
    QScrollBar* bar = verticalScrollBar();
    const bool following = isFollowing();
    const bool filledBefore = bar->maximum() > 0;
    m_quietLayout = true;
    const TrafficModel::Change change = model.sync();
    if (change.added == 0 && change.removed == 0) {
        m_quietLayout = false;
        return false;
    }
    executeDelayedItemsLayout();
    m_quietLayout = false;

    const int rowHeight = verticalHeader()->defaultSectionSize();
    if (!filledBefore || bar->maximum() == 0) {
        // A few rows: the whole list is cheap. Once it first overflows, the
        // newest row still has to come into view.
        if (following) {
            const QSignalBlocker quiet(bar);
            bar->setValue(bar->maximum());
        }
        viewport()->update();
    } else if (following) {
        // Bottom-aligned before and after: what stays moves up by the rows added.
        const QSignalBlocker quiet(bar);
        bar->setValue(bar->maximum());
        viewport()->scroll(0, -change.added * rowHeight);
    } else {
        // Rows gone from the top: the ones shown stay where they are.
        const int gone = change.removed * rowHeight;
        if (bar->value() >= gone) {
            const QSignalBlocker quiet(bar);
            bar->setValue(bar->value() - gone);
        } else {
            viewport()->update();
        }
    }
    return change.added > 0;
}

void TrafficListView::doItemsLayout()
{
    if (!m_quietLayout) {
        QTableView::doItemsLayout();
        return;
    }
    // What the base does, less repainting every row: syncModel moves them.
    updateGeometries();
    verticalHeader()->setUpdatesEnabled(true);
}
