/*
 * Builds a window on meter readings in one of two modes and moves data into its charts. A live
 * window is fed through addReading(), which stores each reading and leaves the drawing to a timer.
 * A file window is filled once: loadFile() starts a background read and onFileLoaded() takes over
 * the finished series and redraws. The constructor's order matters, because wire() connects to
 * widgets and axes that the build steps create, and restoreChoices() runs on connected controls.
 * The settings code here reads and writes for a live window only.
 */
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
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "settings/settings_store.h"
#include "trend/recording_load.h"
#include "trend/trend_charts.h"
#include "trend/trend_graph.h"
#include "protocol/line_timing.h"
#include "settings/window_geometry.h"

namespace meter::trend {

namespace {

constexpr const char* kGeometryKey = "trend/geometry";
constexpr const char* kSpanKey = "trend/span";

} // namespace

// The clock starts as the system's UTC milliseconds and can be replaced through setClock().
// `settings` is kept as a reference and used again in the destructor, so it has to outlive the
// window.
TrendWindow::TrendWindow(Mode mode, settings::SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_mode(mode), m_settings(settings), m_clock(&QDateTime::currentMSecsSinceEpoch)
{
    setObjectName(mode == Mode::Live ? QStringLiteral("trendWindow") : QStringLiteral("trendFileWindow"));
    resize(960, 680);
    // wire() takes the voltage and power charts' axis rects from the plot, so both build steps
    // must be done before it runs.
    buildControls();
    buildPlot();
    wire();
    if (m_mode == Mode::Live)
        restoreChoices();
    // Handed over explicitly: the box was first checked before its signal was connected, and
    // restoreChoices() changes it with signals blocked, so onFollowToggled() has not run for
    // either.
    m_viewport.setFollow(m_follow->isChecked());
    retranslateUi();
}

TrendWindow::~TrendWindow()
{
    // A window destroyed along with its parent gets no close event, so the geometry is saved here
    // as well as in closeEvent().
    rememberGeometry();
}

void TrendWindow::buildControls()
{
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("trendSpan"));
    // Each item carries its span's number as data, but the code also selects items by using that
    // number as the index. kSpans must therefore list the spans in the order of their enum values,
    // starting at 0, and the custom item must come after them.
    for (recording::TrendViewport::Span span : recording::TrendViewport::kSpans)
        m_span->addItem(QString(), static_cast<int>(span));
    // Shown while the view is where the operator dragged or zoomed it.
    m_span->addItem(QString(), kCustomSpan);
    // A recording is opened to be looked at whole.
    if (m_mode == Mode::File)
        m_viewport.setSpan(recording::TrendViewport::Span::All);
    // Done before wire(), so this selection neither reaches onSpanChosen() nor gets written to the
    // settings.
    m_span->setCurrentIndex(static_cast<int>(m_viewport.span()));

    m_follow = new QCheckBox(this);
    m_follow->setObjectName(QStringLiteral("trendFollow"));
    m_follow->setChecked(true);

    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("trendOpen"));
    m_open->setAutoDefault(false);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("trendSavePng"));
    m_save->setAutoDefault(false);

    // The rows below take in the labels, the progress bar and the cancel button made here, so this
    // has to come before the layouts.
    buildMessages();

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("trendPlot"));
    m_plot->setMouseTracking(true); // the readout follows the pointer without a button held

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_span);
    tools->addWidget(m_follow);
    tools->addWidget(m_open);
    tools->addWidget(m_save);
    tools->addSpacing(12);
    tools->addWidget(m_powerPath, 1);

    auto* loading = new QHBoxLayout;
    loading->addWidget(m_loadProgress, 1);
    loading->addWidget(m_loadCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(buildChartTools());
    layout->addLayout(loading);
    layout->addWidget(m_message);
    // The only stretch in the column: extra height goes to the charts, while the rows around them
    // keep theirs.
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_readout);
    m_cursorStats = new QLabel(this);
    m_cursorStats->setObjectName(QStringLiteral("trendCursorStats"));
    m_cursorStats->setTextFormat(Qt::PlainText);
    m_cursorStats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cursorStats->hide();
    layout->addWidget(m_cursorStats);
}

// The returned row has no parent yet; the caller must add it to a layout, which then owns it. The
// widgets in it already belong to the window.
QHBoxLayout* TrendWindow::buildChartTools()
{
    m_perMeterAxes = new QCheckBox(this);
    m_perMeterAxes->setObjectName(QStringLiteral("trendPerMeterAxes"));
    m_autoValues = new QPushButton(this);
    m_autoValues->setObjectName(QStringLiteral("trendAutoValues"));
    m_autoValues->setAutoDefault(false);
    // Nothing to return to at the start: m_manualValues begins with no chart marked.
    m_autoValues->setEnabled(false);
    m_exportButton = new QPushButton(this);
    m_exportButton->setObjectName(QStringLiteral("trendExportRange"));
    m_exportButton->setAutoDefault(false);
    m_exportMessage = new QLabel(this);
    m_exportMessage->setObjectName(QStringLiteral("trendExportMessage"));
    m_exportMessage->setTextFormat(Qt::PlainText);
    m_exportMessage->setWordWrap(true);
    // Ignored makes the layout disregard the text's own width, so a long export message wraps
    // instead of widening the window.
    m_exportMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The chart's own tools and what the last export did, in a row of their
    // own: beside the others they would make the window wider.
    auto* row = new QHBoxLayout;
    row->addWidget(m_perMeterAxes);
    row->addWidget(m_autoValues);
    row->addWidget(m_exportButton);
    row->addSpacing(12);
    row->addWidget(m_exportMessage, 1);
    return row;
}

void TrendWindow::buildMessages()
{
    m_powerPath = new QLabel(this);
    m_powerPath->setObjectName(QStringLiteral("trendPowerPath"));
    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("trendReadout"));
    m_readout->setTextFormat(Qt::PlainText);
    // The time and the efficiency on one line, the meters' values on the
    // next: three meters in one line are wider than the window. A fourth
    // meter's are cut, the window keeps its size; the room for two lines is
    // kept, so that the chart does not jump when the pointer first crosses it.
    m_readout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Two text lines plus the margin above and below: with a line spacing of 16 and a margin of 0
    // the label is 32 pixels high. The height is worked out once, from the font in use at
    // construction.
    m_readout->setFixedHeight(2 * m_readout->fontMetrics().lineSpacing() + 2 * m_readout->margin());
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("trendMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->hide();
    m_loadProgress = new QProgressBar(this);
    m_loadProgress->setObjectName(QStringLiteral("trendLoadProgress"));
    m_loadProgress->setRange(0, 1000);
    m_loadProgress->hide();
    m_loadCancel = new QPushButton(this);
    m_loadCancel->setObjectName(QStringLiteral("trendLoadCancel"));
    m_loadCancel->setAutoDefault(false);
    m_loadCancel->hide();
}

void TrendWindow::wire()
{
    // Two timers lead to refreshNow(): this one fires once per start, while m_followTick repeats
    // until it is stopped.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TrendWindow::refreshNow);
    m_followTick.setInterval(kRefreshMs);
    connect(&m_followTick, &QTimer::timeout, this, &TrendWindow::refreshNow);
    m_powerPathExpiry.setSingleShot(true);
    connect(&m_powerPathExpiry, &QTimer::timeout, this, &TrendWindow::showPowerPath);
    // rangeChanged is emitted for ranges set by code as well as for those moved with the mouse,
    // and the signal does not say which it was. qOverload picks the variant that carries just the
    // new range.
    connect(m_plot->axisRect(kVoltageChart)->axis(QCPAxis::atBottom),
            qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { onRangeDragged(); });
    connect(m_plot->axisRect(kPowerChart)->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
            this, &TrendWindow::labelTimeAxis);
    // This signal also fires when code changes the selection, so code that only wants the box to
    // show a span must block the box's signals, as restoreChoices() and onSpanChosen() do.
    connect(m_span, qOverload<int>(&QComboBox::currentIndexChanged), this, &TrendWindow::onSpanChosen);
    connect(m_follow, &QCheckBox::toggled, this, &TrendWindow::onFollowToggled);
    connect(m_open, &QPushButton::clicked, this, &TrendWindow::onOpenClicked);
    connect(m_save, &QPushButton::clicked, this, &TrendWindow::onSaveClicked);
    connect(m_exportButton, &QPushButton::clicked, this, &TrendWindow::onExportClicked);
    connect(m_perMeterAxes, &QCheckBox::toggled, this, &TrendWindow::onPerMeterAxesToggled);
    connect(m_autoValues, &QPushButton::clicked, this, &TrendWindow::onAutoValuesClicked);
    connect(m_plot, &QCustomPlot::legendClick, this, &TrendWindow::onLegendClicked);
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { showReadout(event->pos()); });
    connect(m_plot, &QCustomPlot::mousePress, this, &TrendWindow::onPlotClicked);
    m_plot->installEventFilter(this);
}

// Each choice is restored on its own; one that is missing or not recognised leaves the
// constructor's default in place.
void TrendWindow::restoreChoices()
{
    const QByteArray geometry = settings::readWindowGeometry(m_settings, kGeometryKey);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // The controls are already connected. Unblocked, setting them would run their slots, which
    // would write the span just read back to the settings and redraw before the constructor is
    // done. The viewport is therefore set by hand below.
    const QSignalBlocker quietSpan(m_span);
    const QSignalBlocker quietFollow(m_follow);
    const QString span = m_settings.readSetting(QString::fromLatin1(kSpanKey));
    if (const auto stored = recording::TrendViewport::spanFromKey(span.toStdString())) {
        m_viewport.setSpan(*stored);
        m_span->setCurrentIndex(static_cast<int>(*stored));
    }
    // An empty string counts as nothing stored and leaves the box checked. Otherwise "0" unchecks
    // it and any other text checks it.
    const QString follow = m_settings.readSetting(QString::fromLatin1(kFollowKey));
    if (!follow.isEmpty())
        m_follow->setChecked(follow != QLatin1String("0"));
}

void TrendWindow::rememberGeometry()
{
    // A window never shown has no place of the operator's to keep: writing
    // its default would put a key in the settings file for nothing.
    if (m_mode == Mode::Live && m_everShown)
        settings::writeWindowGeometry(m_settings, kGeometryKey, saveGeometry());
}

void TrendWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void TrendWindow::closeEvent(QCloseEvent* event)
{
    // This class does not make a live window delete itself on closing, so closing may merely hide
    // it; saving here does not wait for the destructor.
    rememberGeometry();
    QWidget::closeEvent(event);
}

void TrendWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_everShown = true;
    // A hidden window is not redrawn; it catches up when it shows again.
    refreshNow();
    // Whether the tick should run depends on the window being shown, so it is decided again at
    // each show and hide.
    followClock();
}

void TrendWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followClock();
}

// Only stores the reading; no drawing happens in this call, so it stays cheap at a high reply
// rate. The log is filled in live mode only, for exports of the readings themselves.
void TrendWindow::addReading(const recording::Reading& reading)
{
    m_series.add(reading);
    if (m_mode == Mode::Live)
        m_log.add(reading);
    scheduleRefresh();
}

void TrendWindow::onSpanChosen(int index)
{
    if (m_span->itemData(index).toInt() == kCustomSpan) {
        // Not a span of its own: picking it leaves the view as it is.
        if (!m_viewport.custom()) {
            // Putting the box back changes its index, which would call this slot again. Example:
            // the view has the span at index 2 and the custom item is picked; span() is still 2,
            // so the box returns to index 2 and nothing else happens.
            const QSignalBlocker quiet(m_span);
            m_span->setCurrentIndex(static_cast<int>(m_viewport.span()));
        }
        return;
    }
    const auto span = static_cast<recording::TrendViewport::Span>(m_span->itemData(index).toInt());
    m_viewport.setSpan(span);
    if (m_mode == Mode::Live)
        m_settings.writeSetting(QString::fromLatin1(kSpanKey), QString::fromLatin1(recording::TrendViewport::spanKey(span).data()));
    refreshNow();
}

void TrendWindow::onOpenClicked()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("打开记录文件"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("CSV 记录 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // The recording gets a new window under this one's parent, not under this window, so closing
    // or deleting this one does not take it along.
    openFile(path, m_settings, parentWidget());
}

TrendWindow* TrendWindow::openFile(const QString& path, settings::SettingsStore& settings, QWidget* parent)
{
    auto* window = new TrendWindow(Mode::File, settings, parent);
    // The window deletes itself once closed, so the returned pointer must not be used after that
    // without a guard such as QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->loadFile(path);
    window->show();
    return window;
}

void TrendWindow::onSaveClicked()
{
    // Year first and seconds last, so that the files sort by time; no colons, which Windows does
    // not allow in file names.
    const QString name = QStringLiteral("trend-%1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("保存图片"), QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath(name),
        tr("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // The dialog asked before replacing the file.
    if (!savePng(path, recording::ExistingFile::Replace)) {
        m_message->setText(tr("无法保存图片 %1").arg(QDir::toNativeSeparators(path)));
        m_message->show();
    }
}

void TrendWindow::loadFile(const QString& path)
{
    m_fileName = path;
    // The loader is made on the first call and reused. Connecting again on a later call would run
    // onFileLoaded() several times for one finished load.
    if (m_load == nullptr) {
        m_load = new RecordingLoad(this);
        connect(m_load, &RecordingLoad::finished, this, &TrendWindow::onFileLoaded);
        connect(m_loadCancel, &QPushButton::clicked, m_load, &RecordingLoad::cancel);
        m_loadProgressTimer.setInterval(100);
        connect(&m_loadProgressTimer, &QTimer::timeout, this, &TrendWindow::showLoadProgress);
    }
    m_load->start(path);
    m_loadProgress->setValue(0);
    m_loadProgress->show();
    m_loadCancel->show();
    m_loadProgressTimer.start();
    retranslateUi();
}

bool TrendWindow::loading() const
{
    // The loader does not exist before the first loadFile(), which counts as not loading.
    return m_load != nullptr && m_load->running();
}

void TrendWindow::showLoadProgress()
{
    // Progress is a fraction and the bar counts thousandths: 0.25 shows as 250 of 1000. m_load
    // needs no null check, since the timer is started only after the loader is made.
    m_loadProgress->setValue(static_cast<int>(m_load->progress() * 1000.0));
}

// Also runs after a cancelled load, with the series read up to then replacing the window's own.
void TrendWindow::onFileLoaded()
{
    m_loadProgressTimer.stop();
    m_loadProgress->hide();
    m_loadCancel->hide();
    const recording::LoadResult& result = m_load->result();
    m_series = m_load->takeSeries();
    // Filled by position, so the order must match the fields of FileProblems. Several of them are
    // plain 64-bit counts, and swapping two would still compile.
    m_file = FileProblems{result.readings,   result.headerAccepted, result.errors,  result.errorCount,
                          result.notes,      result.fileProblem,    result.outOfOrder, result.leftOut,
                          result.cancelled};
    retranslateUi();
    refreshNow();
    // Emitted last, so that a listener finds the series, the message and the charts already
    // updated.
    emit fileLoaded();
}

} // namespace meter::trend
