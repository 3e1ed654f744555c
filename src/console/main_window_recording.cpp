// The main window's recording strip, trend and traffic wiring, kept apart from the form.

#include <QCloseEvent>
#include <QDateTime>
#include <QKeySequence>
#include <QShortcut>

#include "console/line_watcher.h"
#include "console/main_window.h"
#include "console/record_strip.h"
#include "console/recording_control.h"
#include "protocol/line_timing.h"
#include "recording/reading_from_frame.h"
#include "traffic_view/traffic_feed.h"
#include "traffic_view/traffic_window.h"
#include "trend/trend_window.h"
#include "widgets/frame_counts_label.h"
#include "widgets/message_label.h"

namespace meter::console {

/// The strip below the form takes the alarm label over from the line watcher
/// while it has a recording's end to say: made after the watcher.
void MainWindow::wireRecording()
{
    // The two lambdas look up m_watcher at each call, so they give the alarm text and events of
    // that moment, not those at wiring time.
    m_strip = std::make_unique<RecordStrip>(
        *this, *m_alarm,
        RecordStrip::Line{.alarmText = [this] { return m_watcher->alarmText(); },
                          .alarmEvents = [this] { return m_watcher->alarmEvents(); }});
    // The strip must exist from here on: showSessionState below, buildTraffic and buildListening
    // all go through m_strip unchecked.
    RecordingControl& control = m_strip->control();
    connect(&control, &RecordingControl::trendClicked, this, &MainWindow::showTrendWindow);
    connect(&control, &RecordingControl::sessionClicked, this, &MainWindow::onSessionClicked);
    showSessionState();
}

// Must run before the first reading arrives, because showReading adds to m_trend without a null
// check.
void MainWindow::buildTrend()
{
    m_trend = new trend::TrendWindow(trend::TrendWindow::Mode::Live, m_settings, this);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    shortcut->setObjectName(QStringLiteral("trendShortcut"));
    connect(shortcut, &QShortcut::activated, this, &MainWindow::showTrendWindow);
}

// False means that no recording is running for this path; startSession then gives up before it
// creates its watch.
bool MainWindow::startRecording(const QString& path, RecordingSession::Existing existing, recording::CsvLayout layout)
{
    return m_strip->start(path, existing, layout);
}

const RecordingSession& MainWindow::recording() const
{
    return m_strip->session();
}

QString MainWindow::finishRecording()
{
    return m_strip->finish();
}

// Ignoring the event keeps the window open when the strip's question is answered with no;
// otherwise the base class closes it as usual.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_strip->confirmClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Builds a reading from the assembler's last frame, so it must be called before another frame
// replaces that one. The reading is stamped with two clocks: wall time in milliseconds since 1970
// and the steady time of the line.
void MainWindow::onReplyShown()
{
    showReading(recording::readingFromFrame(m_assembler.lastFrame(), QDateTime::currentMSecsSinceEpoch(),
                                            protocol::steadyNowMs()));
}

// Replies to the console's own requests and readings overheard in listen-only mode both end up
// here. The recording comes first because feedSession can end the session, which stops the
// recording: in the reverse order, the reading that met the stop condition would be missing from
// the file.
void MainWindow::showReading(const recording::Reading& reading)
{
    m_strip->record(reading);
    m_trend->addReading(reading);
    feedSession(reading);
}

// show() alone does not bring forward a window that is already open behind others, hence raise and
// activate.
void MainWindow::showTrendWindow()
{
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

trend::TrendWindow* MainWindow::openRecordedFile(const QString& path)
{
    return trend::TrendWindow::openFile(path, m_settings, this);
}

// Needs the strip and the frame counts label, so it comes after wireRecording. The label, the
// strip's control and Ctrl+L all open the same window.
void MainWindow::buildTraffic(const ConsoleOptions& options)
{
    m_traffic = std::make_unique<traffic_view::TrafficFeed>(options.trace);
    connect(&m_link, &link::SerialLink::lineChunk, m_traffic.get(), &traffic_view::TrafficFeed::onChunk);
    connect(m_frameCounts, &widgets::FrameCountsLabel::clicked, this, &MainWindow::openTraffic);
    connect(&m_strip->control(), &RecordingControl::trafficClicked, this, &MainWindow::openTraffic);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::openTraffic);
}

void MainWindow::openTraffic()
{
    // The window is made at the first opening and kept, so later calls show the same one.
    if (!m_trafficWindow)
        m_trafficWindow = std::make_unique<traffic_view::TrafficWindow>(*m_traffic, m_settings, this);
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

} // namespace meter::console
