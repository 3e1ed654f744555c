/*
 * Paints the rows of the traffic model at one fixed height and scrolls them by pixels: row r
 * starts at r * m_rowHeight less the vertical scroll value. syncModel pulls new frames into the
 * model, shifts the pixels already drawn and asks for a repaint of what is new. The header owns
 * the column positions and widths, which painting and tool tips read back. Mouse and keys meet in
 * selectTo, which keeps the selection model and m_anchor in step.
 */
#include "traffic_view/traffic_list_view.h"

#include <algorithm>
#include <cmath>

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>

#include "traffic_view/traffic_model.h"

namespace meter::traffic_view {

// m_widths has kColumnCount entries but is walked up to TrafficModel::kColumns, so a difference
// would index past its end.
static_assert(TrafficListView::kColumnCount == TrafficModel::kColumns);

TrafficListView::TrafficListView(TrafficModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), m_model(model), m_cells(font())
{
    m_rowHeight = fontMetrics().height() + 4;
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(&m_model);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the room left over but never less than its own
    // width; past that the list scrolls sideways.
    m_header->setStretchLastSection(false);
    m_selection = new QItemSelectionModel(&m_model, this);
    // A scroll bar that comes and goes would resize the viewport with the
    // first rows that overflow it. The horizontal one depends on the width
    // only, so it may come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::StrongFocus);

    connect(m_header, &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    connect(m_header, &QHeaderView::sectionResized, this, &TrafficListView::updateScrollRange);
    connect(m_selection, &QItemSelectionModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // After a reset the old row numbers mean other frames, so the anchor is dropped and the range
    // worked out anew.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_anchor = -1;
        updateScrollRange();
        viewport()->update();
    });
    // TrafficModel::retranslate sends this signal; titles in another language may need wider
    // columns.
    connect(&m_model, &QAbstractItemModel::headerDataChanged, this, &TrafficListView::fitColumns);
    connect(&m_model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    placeHeader();
    updateScrollRange();
}

// An empty or short list has value and maximum both 0 and so counts as following, which is why a
// fresh list follows from its first rows.
bool TrafficListView::isFollowing() const
{
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void TrafficListView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// With 20 px rows and a scroll value of 50, y = 15 gives (50 + 15) / 20 = row 3. Negative y is
// tested apart, because the division alone could still give a valid row.
int TrafficListView::rowAt(int y) const
{
    const int row = (verticalScrollBar()->value() + y) / m_rowHeight;
    return y < 0 || row >= m_model.rowCount() ? -1 : row;
}

// Reads the scroll state before the model changes, since whether the list follows is judged
// against the old maximum. A batch that only drops rows updates the view but returns false.
bool TrafficListView::syncModel()
{
    QScrollBar* bar = verticalScrollBar();
    const bool following = isFollowing();
    const int oldTop = bar->value();
    const TrafficModel::Change change = m_model.sync();
    if (change.added == 0 && change.removed == 0)
        return false;
    // The anchor moves up with its frame; if that frame is gone, the oldest row left takes its
    // place. Anchor 5 with 8 rows removed becomes 0.
    if (m_anchor >= 0)
        m_anchor = std::max(0, m_anchor - change.removed);

    const QSignalBlocker quiet(bar); // the pixels are moved here, not by scrollContentsBy
    updateScrollRange();
    const int shift = change.removed * m_rowHeight; // what stays moved up by this
    if (following) {
        bar->setValue(bar->maximum());
        // Bottom-aligned before and after: the rows that stay move up by the
        // rows added, or by those gone while the list is shorter than the view.
        const int moved = shift + bar->value() - oldTop;
        // With 20 px rows, a 100 px view and 10 rows, oldTop is 100. Two rows gone and two added
        // leave the maximum at 100, so moved is 40 + 100 - 100 = 40: the pixels go up by 40 and
        // rows 8 and 9 fill the lowest 40. A move of a whole view or more leaves no pixels to
        // reuse.
        if (moved >= viewport()->height() || moved < 0)
            viewport()->update();
        else if (moved > 0)
            viewport()->scroll(0, -moved);
        const int firstNew = m_model.rowCount() - change.added;
        // Must follow setValue, since repaintRows places rows by the current scroll value.
        repaintRows(firstNew, m_model.rowCount() - 1);
    } else if (oldTop >= shift) {
        // Rows gone from the top: the ones shown stay where they are; new
        // rows at the bottom show only in a list shorter than the view.
        bar->setValue(oldTop - shift);
        repaintRows(m_model.rowCount() - change.added, m_model.rowCount() - 1);
    } else {
        // Rows in sight are gone themselves, so there is nothing to hold still; the view goes to
        // the oldest row left.
        bar->setValue(0);
        viewport()->update();
    }
    return change.added > 0;
}

void TrafficListView::repaintRows(int first, int last)
{
    // A batch that added nothing arrives as first = rowCount and last = rowCount - 1 and ends
    // here.
    if (first > last)
        return;
    const int top = first * m_rowHeight - verticalScrollBar()->value();
    const QRect rows(0, top, viewport()->width(), (last - first + 1) * m_rowHeight);
    const QRect shown = rows.intersected(viewport()->rect());
    if (!shown.isEmpty())
        viewport()->update(shown);
}

void TrafficListView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int content = m_model.rowCount() * m_rowHeight;
    // 30 rows of 20 px in a 250 px view give a maximum of 600 - 250 = 350; a list shorter than the
    // view gives 0. Setting the range also pulls a value beyond it back inside.
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_rowHeight);
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, std::max(0, m_header->length() - viewport()->width()));
    across->setPageStep(viewport()->width());
    across->setSingleStep(m_rowHeight);
}

int TrafficListView::columnsWidth() const
{
    // Counts the last column at its own width, not its section size, which fitLastColumn may have
    // stretched; otherwise that stretch would be taken for a minimum and the column could not
    // shrink again.
    int width = m_lastColumnWidth;
    for (int column = 0; column + 1 < TrafficModel::kColumns; ++column)
        width += m_header->sectionSize(column);
    return width;
}

// With 500 px of other columns and an own width of 80, a 700 px viewport gives the last column
// 200; at 550 px it stays at 80 and the list scrolls sideways by 30.
void TrafficListView::fitLastColumn()
{
    const int others = columnsWidth() - m_lastColumnWidth;
    m_header->resizeSection(TrafficModel::kColumns - 1, std::max(m_lastColumnWidth, viewport()->width() - others));
}

QSize TrafficListView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return {columnsWidth() + frame + verticalScrollBar()->sizeHint().width(),
            m_header->sizeHint().height() + frame + 12 * m_rowHeight};
}

void TrafficListView::placeHeader()
{
    const int height = m_header->sizeHint().height();
    // The margin frees a strip above the viewport for the header. It is set before the geometry is
    // read, since it moves the viewport down.
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
}

// The width is a wish that fitColumns may raise to fit the title. `column` indexes m_widths
// unchecked, so it must lie in 0 to kColumnCount - 1.
void TrafficListView::setColumnWidth(int column, int width)
{
    m_widths[static_cast<std::size_t>(column)] = width;
    fitColumns();
}

void TrafficListView::fitColumns()
{
    for (int column = 0; column < TrafficModel::kColumns; ++column) {
        // The title stays whole in either language.
        const int width = std::max(m_widths[static_cast<std::size_t>(column)], m_header->sectionSizeHint(column));
        // The last column is only noted here; fitLastColumn sizes it once the others have their
        // widths.
        if (column == TrafficModel::kColumns - 1)
            m_lastColumnWidth = width;
        else
            m_header->resizeSection(column, width);
    }
    fitLastColumn();
}

void TrafficListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Asked before the range changes: a view that shrinks by 50 px raises the maximum by 50, and a
    // list at its bottom would no longer look so.
    const bool following = isFollowing();
    placeHeader();
    // Before updateScrollRange, which takes the sideways range from the header's total length.
    fitLastColumn();
    updateScrollRange();
    if (following)
        scrollToBottom();
}

void TrafficListView::scrollContentsBy(int dx, int dy)
{
    // The header takes the absolute scroll value, while the viewport moves by the difference; the
    // strip uncovered reaches paintEvent.
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->scroll(dx, dy);
}

void TrafficListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int top = verticalScrollBar()->value();
    const int rows = m_model.rowCount();
    // Only rows touching the damaged area are drawn: with top 50, 20 px rows and an area from 0 to
    // 99, rows 2 to 7. An empty list gives last = -1 and the loop does not run.
    const int first = std::max(0, (top + area.top()) / m_rowHeight);
    const int last = std::min(rows - 1, (top + area.bottom()) / m_rowHeight);
    const QPalette& colours = palette();
    const bool active = hasFocus();
    const QColor highlight = colours.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const QColor highlightedText =
        colours.color(active ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
    const QModelIndex root;
    for (int row = first; row <= last; ++row) {
        const int y = row * m_rowHeight - top;
        const bool selected = m_selection->isRowSelected(row, root);
        const QRect line(0, y, viewport()->width(), m_rowHeight);
        const QColor background = selected ? highlight : colours.color(row % 2 ? QPalette::AlternateBase : QPalette::Base);
        // Fills the full width, also right of the columns, and comes before the text, since the
        // cell painter expects the background to be there.
        painter.fillRect(line, background);
        for (int column = 0; column < TrafficModel::kColumns; ++column) {
            const int x = m_header->sectionViewportPosition(column);
            const int width = m_header->sectionSize(column);
            if (x + width < area.left() || x > area.right())
                continue;
            const QModelIndex index = m_model.index(row, column);
            const QString text = m_model.data(index, Qt::DisplayRole).toString();
            // The fill above has already cleared an empty cell.
            if (text.isEmpty())
                continue;
            QColor pen = colours.color(QPalette::Text);
            // Selection wins over the model's colour, so a fault's red is not drawn on the
            // highlight.
            if (selected) {
                pen = highlightedText;
            } else if (const QVariant brush = m_model.data(index, Qt::ForegroundRole); brush.isValid()) {
                pen = brush.value<QBrush>().color();
            }
            const QVariant align = m_model.data(index, Qt::TextAlignmentRole);
            const int flags = align.isValid() ? align.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
            painter.setPen(pen);
            // The colours, rectangle and flags go along with the text, and the time column is
            // marked because its last digits change from row to row.
            m_cells.paint(painter, {text, QRect(x, y, width, m_rowHeight), pen.rgba(), background.rgba(), flags},
                          column == TrafficModel::TimeColumn);
        }
    }
}

bool TrafficListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos().y());
        // Gives -1 right of the last column; the header allows for the sideways scroll itself.
        const int column = m_header->logicalIndexAt(help->pos().x());
        if (row >= 0 && column >= 0) {
            const QString tip = m_model.data(m_model.index(row, column), Qt::ToolTipRole).toString();
            if (!tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        // Else the list's own tool tip, from the scroll area.
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TrafficListView::selectRow(int row)
{
    selectTo(row, false, false);
}

// Common end of mouse and keyboard selection; rows outside the list are ignored. Extending wins
// over toggling and leaves the anchor alone: with anchor 5, Shift on row 2 selects 2 to 5, and
// then on row 8 selects 5 to 8. Without an anchor, extending acts as a plain or toggling click.
void TrafficListView::selectTo(int row, bool extend, bool toggle)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const QModelIndex index = m_model.index(row, 0);
    const auto rows = QItemSelectionModel::Rows;
    if (extend && m_anchor >= 0) {
        const QItemSelection range(m_model.index(std::min(m_anchor, row), 0),
                                   m_model.index(std::max(m_anchor, row), TrafficModel::kColumns - 1));
        m_selection->select(range, QItemSelectionModel::ClearAndSelect | rows);
    } else if (toggle) {
        m_selection->select(index, QItemSelectionModel::Toggle | rows);
        m_anchor = row;
    } else {
        m_selection->select(index, QItemSelectionModel::ClearAndSelect | rows);
        m_anchor = row;
    }
    // Moves the starting point for the arrow keys without touching the selection just made.
    m_selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TrafficListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const int row = rowAt(event->position().toPoint().y());
    if (row < 0) {
        m_selection->clearSelection();
        return;
    }
    selectTo(row, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier);
}

void TrafficListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QAbstractScrollArea::mouseMoveEvent(event);
    // A drag beyond the viewport counts as its edge row. Below the end of a short list rowAt gives
    // -1, which selectTo ignores.
    const int y = std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1);
    selectTo(rowAt(y), true, false);
}

void TrafficListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        if (m_model.rowCount() > 0)
            m_selection->select(QItemSelection(m_model.index(0, 0),
                                               m_model.index(m_model.rowCount() - 1, TrafficModel::kColumns - 1)),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    // With no current row, -1 makes Down start at row 0, while Up starts at the newest row.
    const int current = m_selection->currentIndex().isValid() ? m_selection->currentIndex().row() : -1;
    // At least one row, so the page keys still move in a very low view.
    const int pageRows = std::max(1, viewport()->height() / m_rowHeight);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up: target = current < 0 ? m_model.rowCount() - 1 : current - 1; break;
    case Qt::Key_Down: target = current + 1; break;
    case Qt::Key_PageUp: target = std::max(0, current - pageRows); break;
    case Qt::Key_PageDown: target = std::min(m_model.rowCount() - 1, current + pageRows); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = m_model.rowCount() - 1; break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    // Up from row 0 and Down from the last row land outside and do nothing; so does each key in an
    // empty list.
    if (target < 0 || target >= m_model.rowCount())
        return;
    selectTo(target, event->modifiers() & Qt::ShiftModifier, false);
    // Brought into view.
    QScrollBar* bar = verticalScrollBar();
    // Scrolls by the least that shows the whole row: in a 100 px view at value 0, row 6 of 20 px
    // ends at 140, so the value becomes 40.
    const int y = target * m_rowHeight;
    if (y < bar->value())
        bar->setValue(y);
    else if (y + m_rowHeight > bar->value() + viewport()->height())
        bar->setValue(y + m_rowHeight - viewport()->height());
}

} // namespace meter::traffic_view
