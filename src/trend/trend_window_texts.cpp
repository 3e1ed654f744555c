// The trend window's texts: its controls' captions, the meters' names and
// what it says about a recorded file.

#include "trend/trend_window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "language/file_texts.h"
#include "settings/settings_store.h"
#include "trend/trend_charts.h"
#include "trend/trend_graph.h"
#include "protocol/line_timing.h"
#include "settings/window_geometry.h"

namespace meter::trend {

// Writes the window's captions, tooltips, axis titles and series names from the current mode,
// recording result and pointer state, and can run repeatedly because it only overwrites texts.
// Parts that mix words with live values are rebuilt by the methods that own them, such as
// showReadoutAt and showPowerPath. meterName supplies the names for both the legend and the
// readout, and fileMessage turns the outcome in m_file into the lines shown for a recording. The
// plot's axes and the efficiency and loss graphs must exist first, since they are used without a
// null check.
void TrendWindow::retranslateUi()
{
    if (m_mode == Mode::Live)
        setWindowTitle(tr("实时趋势"));
    else
        setWindowTitle(tr("记录文件趋势 - %1").arg(QFileInfo(m_fileName).fileName()));

    // The order is that of the combo box's first five rows; showSpan uses the span's numeric value
    // as a row index, so both must agree.
    const std::array<QString, 5> spanTexts{tr("1 分钟"), tr("10 分钟"), tr("1 小时"), tr("24 小时"), tr("全部")};
    for (std::size_t i = 0; i < spanTexts.size(); ++i)
        m_span->setItemText(static_cast<int>(i), spanTexts[i]);
    // Found by its data, so this row's position is not assumed.
    m_span->setItemText(m_span->findData(kCustomSpan), tr("自定义"));
    m_span->setToolTip(tr("图上显示的时间长度"));
    m_follow->setText(tr("跟随最新"));
    m_follow->setToolTip(tr("勾选时图随最新读数移动；拖动或缩放图时暂停"));
    m_open->setText(tr("打开记录…"));
    m_open->setToolTip(tr("在新窗口中打开本程序记录的 CSV 文件"));
    m_save->setText(tr("保存图片…"));
    m_save->setToolTip(tr("把当前的图保存为 PNG 图片"));
    m_exportButton->setText(tr("导出这段…"));
    m_exportButton->setToolTip(tr("把两条光标之间（没有光标时为图上显示）的这段时间导出为 CSV 记录或 PNG 图片"));
    m_perMeterAxes->setText(tr("每表一轴"));
    m_perMeterAxes->setToolTip(tr("每个仪表在图中占一条带，用自己的纵轴；读数和统计仍是原单位"));
    m_autoValues->setText(tr("自动纵轴"));
    m_autoValues->setToolTip(tr("纵轴回到自动缩放（Ctrl+滚轮或在纵轴上滚动/拖动可手动缩放、平移）"));
    m_powerPath->setToolTip(tr("每轮轮询中仪表1和仪表2都应答时：效率为 P(2)/P(1)，即输出功率比输入功率；损耗为 P(1)−P(2)"));
    m_readout->setToolTip(tr("鼠标所指时刻各仪表的数值"));
    // A readout already showing a moment is rebuilt at the remembered key, so its values stay and
    // only the words change.
    if (m_readoutAtPointer)
        showReadoutAt(m_readoutKey);
    else
        m_readout->setText(tr("把鼠标移到图上，这里显示该时刻各仪表的数值"));
    m_message->setToolTip(tr("读取记录文件时发现的问题"));
    m_loadCancel->setText(tr("取消"));
    m_loadCancel->setToolTip(tr("停止读取文件，只显示已读到的部分"));
    m_loadProgress->setFormat(tr("正在读取 %p%"));
    m_plot->setToolTip(tr("拖动平移，滚轮缩放时间轴；Ctrl+滚轮或在纵轴上滚动、拖动缩放平移纵轴；单击图例隐藏或显示曲线"));

    const std::array<QString, kCharts> axisTexts{tr("电压 (V)"), tr("电流 (A)"), tr("功率 (W)")};
    for (int chart = 0; chart < kCharts; ++chart)
        m_plot->axisRect(chart)->axis(QCPAxis::atLeft)->setLabel(axisTexts[static_cast<std::size_t>(chart)]);
    labelTimeAxis();
    m_plot->axisRect(kPowerChart)->axis(QCPAxis::atRight)->setLabel(tr("效率 (%)"));
    m_efficiency->setName(tr("效率 P(2)/P(1)"));
    m_loss->setName(tr("损耗 P(1)−P(2)"));
    // Only the voltage graph has a legend entry, so renaming it is enough for the meter.
    for (auto& [address, graphs] : m_graphs)
        graphs.voltage->setName(meterName(address));
    if (m_mode == Mode::File) {
        // The counts in m_file are reported only once loading has ended.
        m_message->setText(loading() ? tr("正在读取 %1…").arg(QFileInfo(m_fileName).fileName()) : fileMessage());
        m_message->setVisible(true);
    }
    showCursorStatistics();
    showPowerPath();
    // Queued, so that several requests before the event loop runs again cost one drawing.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString TrendWindow::meterName(int address) const
{
    switch (address) {
    case 1:
        return tr("仪表1 输入");
    case 2:
        return tr("仪表2 输出");
    case 3:
        return tr("仪表3 负载");
    default:
        return tr("仪表%1").arg(address);
    }
}

// The checks go from worst to best: a refused file or a rejected header returns early, before any
// counts.
QString TrendWindow::fileMessage() const
{
    // The line number is what the operator looks for.
    constexpr std::size_t kShown = 5;
    const auto lineText = [this](const recording::CsvProblem& problem) {
        return problem.line > 0 ? tr("第 %1 行：%2").arg(problem.line).arg(language::csvProblemText(problem))
                                : language::csvProblemText(problem);
    };
    const QString name = QFileInfo(m_fileName).fileName();
    if (m_file.refusal)
        return tr("无法打开 %1：%2").arg(name, language::fileRefusalText(m_file.refusal));
    QStringList lines;
    // A rejected header with no recorded error falls through to the counts below.
    if (!m_file.headerAccepted && !m_file.errors.empty()) {
        lines << tr("%1 不是本程序的记录文件。").arg(name) << lineText(m_file.errors.front());
        return lines.join(QLatin1Char('\n'));
    }
    lines << tr("已读取 %1 个读数。").arg(m_file.readings);
    if (m_file.cancelled)
        lines << tr("读取已取消：只显示已读到的部分。");
    // Those beyond what could be sorted are said apart, on the next line.
    if (m_file.outOfOrder > m_file.leftOut)
        lines << tr("其中 %1 行不按时间顺序，已按时间顺序画出。").arg(m_file.outOfOrder - m_file.leftOut);
    // leftOut is part of outOfOrder: with 12 out of order and 2 left out, the line above reports
    // 10 and this one 2.
    if (m_file.leftOut > 0)
        lines << tr("不按时间顺序的行太多：%1 行未能排序，没有画出。").arg(m_file.leftOut);
    for (std::size_t i = 0; i < m_file.errors.size() && i < kShown; ++i)
        lines << lineText(m_file.errors[i]);
    // An errorCount of 12 makes this say 7; at 5 or fewer it is omitted.
    if (m_file.errorCount > kShown)
        lines << tr("另有 %1 行有错误，已跳过。").arg(m_file.errorCount - kShown);
    // Notes are not capped as the errors are.
    for (const recording::CsvProblem& note : m_file.notes)
        lines << lineText(note);
    return lines.join(QLatin1Char('\n'));
}

} // namespace meter::trend
