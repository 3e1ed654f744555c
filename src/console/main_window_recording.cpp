// The main window's recording and trend wiring, kept apart from the form.

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include "console/line_watcher.h"
#include "console/main_window.h"
#include "widgets/message_label.h"
#include "recording/reading_from_frame.h"
#include "console/recording_control.h"
#include "console/recording_session.h"
#include "trend/trend_window.h"
#include "protocol/line_timing.h"

namespace meter::console {

void MainWindow::buildRecording()
{
    m_recording = std::make_unique<RecordingSession>();
    // A strip of its own below the fixed form: the status bar's width belongs
    // to the line's messages, which must not be cut short by a file name.
    m_recordingControl = new RecordingControl(this);
    m_recordingControl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* strip = new QToolBar(this);
    m_recordingStrip = strip;
    strip->setObjectName(QStringLiteral("recordingStrip"));
    strip->setMovable(false);
    strip->setFloatable(false);
    strip->toggleViewAction()->setVisible(false);
    strip->addWidget(m_recordingControl);
    addToolBar(Qt::BottomToolBarArea, strip);
    m_recordingControl->showSession(*m_recording);

    m_trend = new trend::TrendWindow(trend::TrendWindow::Mode::Live, m_settings, this);
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    shortcut->setObjectName(QStringLiteral("trendShortcut"));

    connect(m_recordingControl, &RecordingControl::recordClicked, this, &MainWindow::onRecordClicked);
    connect(m_recordingControl, &RecordingControl::trendClicked, this, &MainWindow::showTrendWindow);
    connect(m_recordingControl, &RecordingControl::sessionClicked, this, &MainWindow::onSessionClicked);
    showSessionState();
    connect(shortcut, &QShortcut::activated, this, &MainWindow::showTrendWindow);
}

void MainWindow::onReplyShown()
{
    showReading(recording::readingFromFrame(m_assembler.lastFrame(), QDateTime::currentMSecsSinceEpoch(),
                                            protocol::steadyNowMs()));
}

void MainWindow::showReading(const recording::Reading& reading)
{
    if (m_recording->state() == RecordingSession::State::Recording) {
        m_recording->record(reading);
        m_recordingControl->showSession(*m_recording);
        noteRecordingState();
    }
    m_trend->addReading(reading);
    feedSession(reading);
}

bool MainWindow::startRecording(const QString& path)
{
    const bool started = m_recording->start(path);
    m_recordingControl->showSession(*m_recording);
    m_failedAtAlarm.reset(); // a failed start is news of its own
    noteRecordingState();
    return started;
}

void MainWindow::onRecordClicked()
{
    if (m_recording->state() == RecordingSession::State::Recording) {
        m_recording->stop();
        m_recordingControl->showSession(*m_recording);
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, tr("录制到文件"), RecordingSession::defaultPath(QDateTime::currentDateTime()),
                                     tr("CSV 记录 (*.csv);;所有文件 (*)"));
    if (path.isEmpty()) {
        m_recordingControl->showSession(*m_recording);
        return;
    }
    startRecording(path);
}

void MainWindow::shareAlarmWithRecording()
{
    m_alarm->setRender(
        [this] {
            return showsRecordingFailure() ? recordingFailureText(QFileInfo(m_recording->path()).fileName())
                                           : m_watcher->alarmText();
        },
        [this](const QFontMetrics& metrics, int room) {
            if (!showsRecordingFailure())
                return metrics.elidedText(m_watcher->alarmText(), Qt::ElideRight, room);
            // The reason stays whole; a long file name gives up its middle.
            const QString name = QFileInfo(m_recording->path()).fileName();
            const int nameRoom = room - metrics.horizontalAdvance(recordingFailureText(QString()));
            return metrics.elidedText(recordingFailureText(metrics.elidedText(name, Qt::ElideMiddle, nameRoom)),
                                      Qt::ElideRight, room);
        });
}

void MainWindow::noteRecordingState()
{
    const bool failed = m_recording->state() == RecordingSession::State::Failed;
    if (failed == m_failedAtAlarm.has_value())
        return;
    m_failedAtAlarm = failed ? std::optional<std::uint64_t>(m_watcher->alarmEvents()) : std::nullopt;
    m_alarm->refresh();
}

bool MainWindow::showsRecordingFailure() const
{
    // A newer problem of the line takes the label back.
    return m_failedAtAlarm && *m_failedAtAlarm == m_watcher->alarmEvents() &&
           m_recording->state() == RecordingSession::State::Failed;
}

QString MainWindow::recordingFailureText(const QString& fileName) const
{
    return tr("录制已停止：无法写入 %1（%2）").arg(fileName, m_recording->failure());
}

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

} // namespace meter::console
