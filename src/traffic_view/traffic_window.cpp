/*
 * Puts the traffic list, its filter and the counters in one window and keeps them current while it
 * is shown. A timer tick runs refresh, which syncs the list, then the dropped label and, on some
 * ticks, the counters. The buttons act on the model or on the feed's monitor, while copying and
 * saving read rows back through the model, so both give the rows as filtered and, when paused, as
 * frozen. Construction has a fixed order: model, controls, then texts, since each step
 * dereferences what the one before it made.
 */
#include "traffic_view/traffic_window.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include "recording/output_file_rule.h"
#include "settings/settings_store.h"
#include "traffic/trace_line.h"
#include "traffic_view/traffic_counters_panel.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_list_view.h"
#include "traffic_view/traffic_model.h"
#include "settings/window_geometry.h"

namespace meter::traffic_view {

namespace {

// The button comes without a text; retranslateUi supplies it, so that the constructor and a
// language change share one path.
QPushButton* makeButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TrafficWindow::TrafficWindow(TrafficFeed& feed, settings::SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_settings(settings)
{
    setObjectName(QStringLiteral("trafficWindow"));
    // Made before the controls, because buildList hands *m_model to the view.
    m_model = new TrafficModel(feed.monitor(), this);
    buildControls();
    retranslateUi();

    // Only configured here: showEvent starts the timer and hideEvent stops it.
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &TrafficWindow::refresh);

    // Every column of the list and the counters in sight, in whichever
    // language the texts are.
    resize(sizeHint().expandedTo(QSize(900, 560)));
    // A stored geometry replaces the default size set just above; with none stored, that default
    // stays.
    const QByteArray geometry = settings::readWindowGeometry(m_settings, kGeometrySetting);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

TrafficWindow::~TrafficWindow()
{
    // Once this destructor has run, virtual calls no longer reach this class's hideEvent, so a
    // window destroyed while open saves its geometry here. A hidden one has already saved it.
    if (isVisible())
        saveGeometrySetting();
}

void TrafficWindow::buildControls()
{
    m_pause = makeButton("trafficPause", this);
    m_pause->setCheckable(true);
    m_clear = makeButton("trafficClear", this);
    m_copy = makeButton("trafficCopy", this);
    m_save = makeButton("trafficSave", this);
    m_filterLabel = new QLabel(this);
    m_filterLabel->setObjectName(QStringLiteral("trafficFilterLabel"));
    m_filter = new QSpinBox(this);
    m_filter->setObjectName(QStringLiteral("trafficFilter"));
    // A spin box shows its special text at its minimum, so 0 stands for "all addresses" here and
    // the wiring turns it into the model's -1.
    m_filter->setRange(0, 247);
    m_filterLabel->setBuddy(m_filter);
    m_dropped = new QLabel(this);
    m_dropped->setObjectName(QStringLiteral("trafficDropped"));

    // The list has to exist before the splitter takes it in below.
    buildList();
    m_counters = new TrafficCountersPanel(this);

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_pause);
    tools->addWidget(m_clear);
    tools->addWidget(m_copy);
    tools->addWidget(m_save);
    tools->addSpacing(12);
    tools->addWidget(m_filterLabel);
    tools->addWidget(m_filter);
    tools->addStretch(1);
    tools->addWidget(m_dropped);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_counters);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    // Scaled to the window's height, which is at least their sum.
    splitter->setSizes({m_list->sizeHint().height(), m_counters->sizeHint().height()});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(splitter, 1);

    // Last, because connecting needs the buttons, the filter and the counters panel to be there.
    wireControls();
}

void TrafficWindow::buildList()
{
    m_list = new TrafficListView(*m_model, this);
    m_list->setObjectName(QStringLiteral("trafficList"));
    // Fixed column widths: nothing measures 20,000 rows.
    const int digit = m_list->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Widths are multiples of a digit's width and so follow the font: with digits 8 px wide this
    // column gets 14 * 8 = 112 px.
    m_list->setColumnWidth(TrafficModel::TimeColumn, digit * 14);
    m_list->setColumnWidth(TrafficModel::DirectionColumn, digit * 5);
    // The column shows the first 16 bytes and a mark for more.
    m_list->setColumnWidth(TrafficModel::BytesColumn,
                           m_list->fontMetrics().horizontalAdvance(QStringLiteral("DD ").repeated(16) + QStringLiteral("…"))
                               + digit * 3);
    m_list->setColumnWidth(TrafficModel::VerdictColumn, digit * 34);
    m_list->setColumnWidth(TrafficModel::ResponseColumn, digit * 12);
    m_list->setColumnWidth(TrafficModel::DurationColumn, digit * 10);
}

void TrafficWindow::wireControls()
{
    connect(m_pause, &QPushButton::toggled, this, &TrafficWindow::onPauseToggled);
    connect(m_clear, &QPushButton::clicked, this, &TrafficWindow::clearList);
    connect(m_copy, &QPushButton::clicked, this, &TrafficWindow::copySelectedRows);
    connect(m_save, &QPushButton::clicked, this, &TrafficWindow::onSaveClicked);
    // The box's 0 becomes the model's -1, which shows all frames; 5 stays 5. The rows change with
    // the filter, so the list goes to the newest one that passes.
    connect(m_filter, &QSpinBox::valueChanged, this, [this](int address) {
        m_model->setAddressFilter(address == 0 ? -1 : address);
        m_list->scrollToBottom();
    });
    // Shows the counters at once; otherwise the old ones would stand until the next tick that
    // updates them.
    connect(m_counters, &TrafficCountersPanel::resetClicked, this, [this] {
        m_feed.monitor().resetCounters();
        m_counters->showCounters(m_feed.monitor().counters());
    });
}

void TrafficWindow::retranslateUi()
{
    setWindowTitle(tr("通信监视"));
    // Taken from the button's state, so that a language change during a pause keeps the label for
    // resuming.
    m_pause->setText(m_pause->isChecked() ? tr("继续") : tr("暂停"));
    m_pause->setToolTip(tr("暂停时列表保持不变，监视和计数照常进行"));
    m_clear->setText(tr("清空"));
    m_clear->setToolTip(tr("清空列表；计数不受影响"));
    m_copy->setText(tr("复制所选"));
    m_copy->setToolTip(tr("把选中的行以文本复制到剪贴板，每帧一行"));
    m_save->setText(tr("全部保存…"));
    m_save->setToolTip(tr("把列表中的所有行保存为文本文件，格式与 --trace 文件相同"));
    m_filterLabel->setText(tr("地址:"));
    m_filter->setSpecialValueText(tr("全部"));
    m_filter->setToolTip(tr("只显示与该从站地址的通信；“全部”显示所有帧"));
    // Copies the tooltip, so it has to come after the filter's own has been translated.
    m_filterLabel->setToolTip(m_filter->toolTip());
    m_list->setToolTip(tr("线路上的每一帧，最新的在底部；向上滚动后列表不再跟随"));
    m_dropped->setToolTip(tr("列表最多保留 %1 帧，更早的帧被丢弃").arg(m_feed.monitor().log().capacity()));
    // No real count has this value, so showDropped cannot return early and writes its text in the
    // new language even if the number is unchanged.
    m_shownDropped = ~std::uint64_t{0};
    showDropped();
    m_model->retranslate();
}

void TrafficWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    // The base class gets each event, the language change included.
    QWidget::changeEvent(event);
}

void TrafficWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No timer ran while the window was hidden, so the rows are rebuilt instead of synced. A
    // paused model keeps its copy, and with it the rows under study.
    if (!m_model->isPaused())
        m_model->reload();
    m_counters->showCounters(m_feed.monitor().counters());
    showDropped();
    m_list->scrollToBottom();
    // Restarts the cycle, so that the first tick after showing updates the counters too.
    m_ticks = 0;
    m_timer.start();
}

void TrafficWindow::hideEvent(QHideEvent* event)
{
    // From here until the next showEvent nothing polls the monitor, which goes on logging and
    // counting without the window.
    m_timer.stop();
    saveGeometrySetting();
    QWidget::hideEvent(event);
}

void TrafficWindow::saveGeometrySetting()
{
    settings::writeWindowGeometry(m_settings, kGeometrySetting, saveGeometry());
}

void TrafficWindow::refresh()
{
    if (isMinimized())
        return; // shown again, the list reloads
    m_list->syncModel();
    showDropped();
    // Post-increment: the counters are shown at ticks 0, 2, 4 and so on, once a second at 500 ms a
    // tick. Ticks skipped while minimized do not count.
    if (m_ticks++ % kCounterRefreshes == 0)
        m_counters->showCounters(m_feed.monitor().counters());
}

void TrafficWindow::showDropped()
{
    // Asked of the model, not the monitor: during a pause this is the count of the copy, which
    // matches the rows on show.
    const std::uint64_t dropped = m_model->dropped();
    if (dropped == m_shownDropped)
        return;
    m_shownDropped = dropped;
    // With a full log this changes on every refresh. A label of fixed size
    // repaints without laying the window out again; that is left for the few
    // times the text changes its length.
    const QString text = dropped == 0 ? QString() : tr("已丢弃更早的 %1 帧").arg(dropped);
    // Going from 99 to 100 adds a character and refits the label; 100 to 101 only replaces the
    // text.
    const bool resized = text.size() != m_dropped->text().size();
    m_dropped->setText(text);
    if (resized)
        m_dropped->setFixedSize(m_dropped->sizeHint());
}

// Runs for a click and also when clearList unchecks the button. Pausing leaves the scroll position
// alone; resuming jumps to the newest frame.
void TrafficWindow::onPauseToggled(bool paused)
{
    m_model->setPaused(paused);
    m_pause->setText(paused ? tr("继续") : tr("暂停"));
    if (!paused)
        m_list->scrollToBottom();
}

void TrafficWindow::clearList()
{
    // The log is emptied before the pause ends, so that the model returns to an empty log and not
    // to the old frames. Unchecking the button runs onPauseToggled, which takes the model off its
    // copy.
    m_feed.monitor().clearLog();
    if (m_pause->isChecked())
        m_pause->setChecked(false);
    // Needed without a pause as well: the model's rows are frame numbers, and the frames they name
    // have just been cleared.
    m_model->reload();
    showDropped();
}

void TrafficWindow::copySelectedRows()
{
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // The selection model promises no order, so the rows are sorted to put the oldest frame first,
    // as in the list.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& row : rows)
        text += QString::fromStdString(traffic::traceLine(m_model->frameAt(row.row()))) + QLatin1Char('\n');
    QApplication::clipboard()->setText(text);
}

bool TrafficWindow::saveAll(const QString& path)
{
    // By the rule for every file written: the save dialog has asked about
    // replacing a file, and a FIFO or a device chosen there is refused
    // instead of hanging the window in its open.
    recording::OutputFile out =
        recording::openOutputFile(QFile::encodeName(path).toStdString(), &traffic::isTraceLine, recording::ExistingFile::Replace);
    // A refusal ends here, before anything is written.
    if (out.action == recording::OutputAction::Refused)
        return false;
    QFile file;
    // Opened on the descriptor, not on the path again, so what is written is the very file the
    // rule has passed. If this fails, out.fd still owns the descriptor.
    if (!file.open(out.fd.get(), QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle))
        return false;
    // Without the release, both out.fd and the QFile would close the same descriptor.
    out.fd.release(); // the file closes it now
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const std::string line = traffic::traceLine(m_model->frameAt(row)) + '\n';
        // A short write counts as a failure, as does an error, where write returns -1.
        if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()))
            return false;
    }
    // QFile buffers its writes, so an error such as a full disk may show only here.
    return file.flush();
}

void TrafficWindow::onSaveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("保存通信记录"), QString(), tr("文本文件 (*.txt)"));
    // An empty path means the dialog was cancelled, which is no error and gets no message.
    if (path.isEmpty())
        return;
    if (!saveAll(path))
        QMessageBox::warning(this, tr("保存通信记录"), tr("无法写入文件 %1").arg(path));
}

} // namespace meter::traffic_view
