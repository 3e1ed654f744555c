/*
 * Shows traffic counters it is handed as a table, one total row and one row per slave address,
 * with a reset button and a count of stray frames below. showCounters takes the numbers in: it
 * rebuilds the rows when their number changes, then writes the cell texts. Words live apart in
 * retranslateUi, which runs from the constructor, after a rebuild and on a language change. The
 * address stored under Qt::UserRole in each row header links the two, so a header must carry it
 * before retranslateUi runs.
 */
#include "traffic_view/traffic_counters_panel.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "traffic/trace_line.h"
#include "traffic/traffic_counters.h"

namespace meter::traffic_view {

namespace {

// An empty optional, as when no response time was measured, gives "-" and not a misleading 0.
QString milliseconds(const std::optional<traffic::ResponseTimes::Duration>& d)
{
    return d ? QString::fromStdString(traffic::formatMilliseconds(*d)) : QStringLiteral("-");
}

} // namespace

TrafficCountersPanel::TrafficCountersPanel(QWidget* parent) : QWidget(parent)
{
    // The table starts with one row, so the total has a header and a place before the first
    // counters arrive.
    m_table = new QTableWidget(1, kColumns, this);
    m_table->setObjectName(QStringLiteral("trafficCounters"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are Fixed at this height, which lets sizeHint work out the table's height by
    // multiplying.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_reset = new QPushButton(this);
    m_reset->setObjectName(QStringLiteral("trafficResetCounters"));
    m_reset->setAutoDefault(false);
    m_stray = new QLabel(this);
    m_stray->setObjectName(QStringLiteral("trafficStrayFrames"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stray, 1);
    buttons->addWidget(m_reset);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    connect(m_reset, &QPushButton::clicked, this, &TrafficCountersPanel::resetClicked);
    // Must follow the creation of the table, button and label, as it writes to all three.
    retranslateUi();
}

void TrafficCountersPanel::retranslateUi()
{
    // The labels stand in the order of the Column enum. This call also creates the header items,
    // so it comes before the loop that sets their tool tips.
    m_table->setHorizontalHeaderLabels({tr("请求"), tr("正常应答"), tr("CRC 错误"), tr("异常应答"), tr("不完整"),
                                        tr("无应答"), tr("错误应答"), tr("最短 ms"), tr("平均 ms"), tr("最长 ms"),
                                        tr("P99 ms")});
    const QString tips[kColumns] = {
        tr("发出的请求数"),
        tr("校验正确、内容相符的应答数"),
        tr("CRC 校验错误的应答数"),
        tr("仪表以异常码回答的次数"),
        tr("收到的字节少于应有长度的应答数"),
        tr("1000 ms 内没有应答的请求数"),
        tr("地址错误，或功能码、字节数错误的应答数"),
        tr("最短响应时间：从请求的最后一个字节到应答的第一个字节"),
        tr("平均响应时间"),
        tr("最长响应时间"),
        tr("99% 的响应时间不超过此值"),
    };
    for (int column = 0; column < kColumns; ++column)
        m_table->horizontalHeaderItem(column)->setToolTip(tips[column]);
    m_table->setToolTip(tr("每个从站地址及全部的计数；错误应答为地址错误或功能码、字节数错误；"
                           "响应时间从请求的最后一个字节到应答的第一个字节"));
    m_reset->setText(tr("计数清零"));
    m_reset->setToolTip(tr("把所有计数和响应时间清零；列表不受影响"));
    m_stray->setToolTip(tr("不属于任何请求的帧：无请求时收到的字节、杂散字节、文本行"));
    m_stray->setText(tr("无关帧 %1").arg(m_strayFrames));
    if (m_table->rowCount() > 0) {
        auto* total = new QTableWidgetItem(tr("全部"));
        total->setToolTip(tr("所有从站地址合计"));
        // The table takes ownership of the item and deletes the one it replaces, so repeated calls
        // do not leak.
        m_table->setVerticalHeaderItem(0, total);
    }
    // Address rows start at 1. Their text is made afresh from the stored number, not from the old
    // text, so it can change language.
    for (int row = 1; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* header = m_table->verticalHeaderItem(row);
        const int address = header->data(Qt::UserRole).toInt();
        header->setText(tr("地址%1").arg(address));
        header->setToolTip(tr("与从站地址 %1 的通信").arg(address));
    }
}

void TrafficCountersPanel::showCounters(const traffic::TrafficCounters& counters)
{
    const auto& perAddress = counters.perAddress();
    const int rows = 1 + static_cast<int>(perAddress.size());
    if (rows != m_table->rowCount()) {
        m_table->setRowCount(rows);
        int row = 1;
        for (const auto& entry : perAddress) {
            auto* header = new QTableWidgetItem;
            header->setData(Qt::UserRole, entry.first);
            // Headers are laid down in the iteration order of perAddress; the fill loop below
            // walks it the same way, so header and counts meet in the same row.
            m_table->setVerticalHeaderItem(row++, header);
        }
        // The new headers hold just a number until this gives them their text and tool tip.
        retranslateUi();
    }
    // Writes one row of counts; the texts stand in the order of the Column enum.
    const auto fill = [this](int row, const traffic::SlaveCounters& c) {
        const QString texts[kColumns] = {
            QString::number(c.requests),     QString::number(c.repliesOk),  QString::number(c.crcErrors),
            QString::number(c.exceptions),   QString::number(c.shortReplies), QString::number(c.noReplies),
            QString::number(c.wrongReplies), milliseconds(c.responseTimes.min()), milliseconds(c.responseTimes.mean()),
            milliseconds(c.responseTimes.max()), milliseconds(c.responseTimes.p99()),
        };
        for (int column = 0; column < kColumns; ++column) {
            QTableWidgetItem* item = m_table->item(row, column);
            // Cells of a new row have no item yet; it is created on the first fill and reused
            // afterwards.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_table->setItem(row, column, item);
            }
            // An equal text is left alone, which spares the table a change signal and a repaint on
            // each refresh.
            if (item->text() != texts[column])
                item->setText(texts[column]);
        }
    };
    fill(0, counters.total());
    int row = 1;
    for (const auto& entry : perAddress)
        fill(row++, entry.second);
    // m_strayFrames starts at 0, the number the constructor put on the label, so label and field
    // agree from the start.
    if (m_strayFrames != counters.strayFrames()) {
        m_strayFrames = counters.strayFrames();
        m_stray->setText(tr("无关帧 %1").arg(m_strayFrames));
    }
}

// A cell that was not filled yet, or lies outside the table, gives an empty string.
QString TrafficCountersPanel::cellText(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

QSize TrafficCountersPanel::sizeHint() const
{
    const QHeaderView* across = m_table->horizontalHeader();
    const QHeaderView* down = m_table->verticalHeader();
    // The row headers grow with the widest address shown; room is kept for any.
    const int rowHeader = std::max(down->sizeHint().width(),
                                   down->fontMetrics().horizontalAdvance(tr("地址%1").arg(247)) + 12);
    int width = rowHeader + 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < kColumns; ++column)
        width += across->sectionSizeHint(column);
    // Four rows: the total and three addresses. With a 24 px header, 20 px rows and a 1 px frame
    // the table asks for 24 + 4 * 20 + 2 = 106 px.
    const int rows = 1 + kAddressRowsShown;
    const int table = across->sizeHint().height() + rows * down->defaultSectionSize() + 2 * m_table->frameWidth();
    const int spacing = layout()->spacing();
    // Item 1 is the row with label and button, added second in the constructor; changing that
    // order would measure the table here.
    const QSize below = layout()->itemAt(1)->sizeHint();
    return {std::max(width, below.width()), table + spacing + below.height()};
}

int TrafficCountersPanel::rowCount() const
{
    return m_table->rowCount();
}

void TrafficCountersPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

} // namespace meter::traffic_view
