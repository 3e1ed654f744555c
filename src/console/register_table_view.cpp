/*
 * Shows registers in a table with fixed columns and adapts it to the RegisterTable interface,
 * which speaks in std::string. The view looks after layout, colours and cells; the adapter writes
 * through it and keeps a copy of each row given to replaceRow(), so that an unchanged row costs
 * one comparison. A copy holds only while nothing else alters the row, so the adapter listens to
 * the model and drops copies on changes from elsewhere, with m_writing marking its own writes in
 * replaceRow(). The first column's last written text is also stored under a role of its own.
 */
#include "console/register_table_view.h"

#include <algorithm>
#include <array>

#include <QEvent>
#include <QHeaderView>
#include <QPalette>

#include "widgets/stale_colour.h"

namespace meter::console {

namespace {

// Title and tip are untranslated source texts; retranslateUi() passes them through tr() each time,
// so they can follow a change of language.
struct Column {
    const char* title;
    const char* tip;
    int width;
    Qt::Alignment alignment;
};

// An entry's position is its column number. The context named in each QT_TRANSLATE_NOOP has to be
// this class, since that is where tr() looks the texts up.
constexpr std::array<Column, RegisterTableView::kColumns> kColumnLayout{{
    {QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "10进制结果"),
     QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "寄存器的原始值（十进制）。双击可改写，离开单元格后写入仪表"), 75,
     Qt::AlignLeft | Qt::AlignVCenter},
    {QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "所对应数值"),
     QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "按小数位和单位换算后的数值"), 80, Qt::AlignRight | Qt::AlignVCenter},
    {QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "16进制结果"),
     QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "寄存器的高字节和低字节（十六进制）"), 80, Qt::AlignCenter},
    {QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "数据地址位"),
     QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "寄存器地址"), 80, Qt::AlignCenter},
    {QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "数据备注项"),
     QT_TRANSLATE_NOOP("meter::console::RegisterTableView", "寄存器的说明；鼠标停在单元格上显示全文"), 350,
     Qt::AlignLeft | Qt::AlignVCenter},
}};

// Has to match the position of the remark's entry in kColumnLayout.
constexpr int kRemarkColumn = 4;

// Kept beside the cell's text, which an edit replaces.
constexpr int kDecodedCaptionRole = Qt::UserRole + 1;

// A missing cell, or a role never set, counts as different even from an empty text, so the caller
// goes on to write it.
bool sameText(const QTableWidgetItem* cell, int role, const std::string& text)
{
    if (!cell)
        return false;
    const QVariant shown = cell->data(role);
    return shown.isValid() && QAnyStringView::equal(shown.toString(), QUtf8StringView(text));
}

} // namespace

RegisterTableView::RegisterTableView(QWidget* parent) : QTableWidget(0, kColumns, parent)
{
    setObjectName(QStringLiteral("超级列表框1"));
    // The header items must exist before retranslateUi() runs, as it writes to them without a null
    // check.
    for (int c = 0; c < kColumns; ++c) {
        setHorizontalHeaderItem(c, new QTableWidgetItem());
        horizontalHeaderItem(c)->setTextAlignment(kColumnLayout[static_cast<std::size_t>(c)].alignment);
        setColumnWidth(c, kColumnLayout[static_cast<std::size_t>(c)].width);
    }
    retranslateUi();

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    // Dragging a header changes only the visual order; the column numbers used in this code are
    // logical and stay valid.
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens an editor by itself: an edit has to be started by a call, and only
    // cells flagged editable accept it.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are addressed by number, and sorting would move them away from the numbers the callers
    // use.
    setSortingEnabled(false);
    setWordWrap(false);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);

    // Black on white, and no selection shown while the table lacks the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(colours);
}

void RegisterTableView::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    // Starting from the current palette keeps the other colours set in the constructor.
    QPalette colours = palette();
    colours.setColor(QPalette::Text, stale ? widgets::staleTextColour() : QColor(Qt::black));
    setPalette(colours);
}

void RegisterTableView::retranslateUi()
{
    for (int c = 0; c < kColumns; ++c) {
        const Column& column = kColumnLayout[static_cast<std::size_t>(c)];
        horizontalHeaderItem(c)->setText(tr(column.title));
        horizontalHeaderItem(c)->setToolTip(tr(column.tip));
    }
    viewport()->setToolTip(tr("各寄存器的数值。双击第一列可改写数值"));
}

void RegisterTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QTableWidget::changeEvent(event);
}

Qt::Alignment RegisterTableView::columnAlignment(int column)
{
    if (column < 0 || column >= kColumns)
        return Qt::AlignLeft | Qt::AlignVCenter;
    return kColumnLayout[static_cast<std::size_t>(column)].alignment;
}

// Only the first column can be edited. The new item belongs to no table until setItem() hands it
// over.
QTableWidgetItem* RegisterTableView::makeCell(int column, const QString& text) const
{
    auto* cell = new QTableWidgetItem(text);
    cell->setTextAlignment(columnAlignment(column));
    if (column == 0)
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    else
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

// Positions outside the table are ignored. A newly inserted row has no items yet, so a cell is
// made when its first text arrives; later texts reuse it and keep its flags and alignment.
void RegisterTableView::setCellText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumns)
        return;
    QTableWidgetItem* cell = item(row, column);
    if (cell) {
        cell->setText(text);
    } else {
        cell = makeCell(column, text);
        setItem(row, column, cell);
    }
    // A remark is wider than its column: the whole of it on hover.
    if (column == kRemarkColumn)
        cell->setToolTip(text);
}

// A missing cell and an empty one both give an empty string.
QString RegisterTableView::cellText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

QtRegisterTable::QtRegisterTable(RegisterTableView& view) : m_view(view)
{
    // Whatever changes the model from outside this adapter (an edit, a row
    // put in or taken out by anyone) makes the rows it touches unknown again.
    const QAbstractItemModel* model = m_view.model();
    // With the view as context, these connections would last as long as the view does. Their
    // lambdas hold `this`, so the handles are kept for the destructor to cut them.
    m_watches = {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_view,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             if (!m_writing)
                                 forgetShown(topLeft.row(), bottomRight.row());
                         }),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_view, [this] { forgetAllShown(); }),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_view, [this] { forgetAllShown(); }),
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_view, [this] { forgetAllShown(); }),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_view, [this] { forgetAllShown(); }),
    };
}

QtRegisterTable::~QtRegisterTable()
{
    // The view outlives the adapter in the window.
    for (const QMetaObject::Connection& watch : m_watches)
        QObject::disconnect(watch);
}

// Both ends are included, and the range is cut to the copies held: with 3 copies, rows 2 to 5
// reset only row 2.
void QtRegisterTable::forgetShown(int first, int last)
{
    for (int row = std::max(first, 0); row <= last && row < static_cast<int>(m_shown.size()); ++row)
        m_shown[static_cast<std::size_t>(row)].reset();
}

int QtRegisterTable::rowCount() const
{
    return m_view.rowCount();
}

void QtRegisterTable::deleteRow(int row)
{
    // The rows below move up, so copies kept by row number no longer fit; the rowsRemoved
    // connection drops them.
    if (row >= 0 && row < m_view.rowCount())
        m_view.removeRow(row);
}

// A row out of range is appended: in a table of 3 rows, -1 and 9 both become 3. Only the first
// cell is made here.
void QtRegisterTable::insertRow(int row, const std::string& caption)
{
    const QString text = QString::fromStdString(caption);
    const int rows = m_view.rowCount();
    if (row < 0 || row > rows)
        row = rows;
    m_view.insertRow(row);
    m_view.setCellText(row, 0, text);
    rememberCaption(row, text);
}

void QtRegisterTable::setCellText(int row, int column, const std::string& text)
{
    // Once a single cell is written, the copy no longer describes the row, so the next
    // replaceRow() has to compare cell by cell.
    forgetShown(row, row);
    const QString cellText = QString::fromStdString(text);
    m_view.setCellText(row, column, cellText);
    if (column == 0)
        rememberCaption(row, cellText);
}

std::string QtRegisterTable::cellText(int row, int column) const
{
    return m_view.cellText(row, column).toStdString();
}

void QtRegisterTable::replaceRow(int row, const RowTexts& cells)
{
    // The copies below are indexed by row, so a row that is not in the table is left to the base
    // class.
    if (row < 0 || row >= m_view.rowCount()) {
        registers::RegisterTable::replaceRow(row, cells);
        return;
    }
    const auto at = static_cast<std::size_t>(row);
    // A forgotten row holds an empty optional, which equals no texts, so it falls through to the
    // comparison of its cells.
    if (at < m_shown.size() && m_shown[at] == cells)
        return;
    // Most of a reply's rows are as they were: a cell that already shows its
    // text is left alone, without making a QString of the text first.
    m_writing = true;
    for (int column = 0; column < kColumns; ++column) {
        const std::string& text = cells[static_cast<std::size_t>(column)];
        if (!sameText(m_view.item(row, column), Qt::DisplayRole, text))
            m_view.setCellText(row, column, QString::fromStdString(text));
    }
    // Checked apart from the visible text, as an edit can make the two differ. If the caption is
    // 100, the operator types 250 and the reply then brings 250, the cell is already right but the
    // caption still has to become 250.
    if (!sameText(m_view.item(row, 0), kDecodedCaptionRole, cells[0]))
        rememberCaption(row, QString::fromStdString(cells[0]));
    m_writing = false;
    // Grown to the table's row count when needed; the added entries are empty and so count as
    // unknown.
    if (m_shown.size() < static_cast<std::size_t>(m_view.rowCount()))
        m_shown.resize(static_cast<std::size_t>(m_view.rowCount()));
    m_shown[at] = cells;
}

// Gives nothing when the cell is missing or no caption was ever stored; a stored empty caption
// comes back as an empty string.
std::optional<std::string> QtRegisterTable::decodedCaption(int row) const
{
    const QTableWidgetItem* cell = m_view.item(row, 0);
    if (!cell)
        return std::nullopt;
    const QVariant caption = cell->data(kDecodedCaptionRole);
    if (!caption.isValid())
        return std::nullopt;
    return caption.toString().toStdString();
}

// Storing a new caption also raises dataChanged, so outside replaceRow() it makes the row unknown.
// Without a first cell it does nothing.
void QtRegisterTable::rememberCaption(int row, const QString& caption)
{
    if (QTableWidgetItem* cell = m_view.item(row, 0))
        cell->setData(kDecodedCaptionRole, caption);
}

} // namespace meter::console
