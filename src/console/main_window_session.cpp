// The main window's test sessions and alarms, kept apart from the form.

#include <algorithm>
#include <chrono>
#include <utility>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

#include "console/channel_panel_view.h"
#include "console/desktop_notifier.h"
#include "console/main_window.h"
#include "console/record_strip.h"
#include "console/recording_control.h"
#include "console/recording_session.h"
#include "console/session_dialog.h"
#include "console/status_note.h"
#include "session/number_text.h"
#include "recording/output_file_rule.h"
#include "session/report_files.h"
#include "session/report_text.h"
#include "session/session_watch.h"

namespace meter::console {

namespace {

/// How long the status bar keeps an alarm or a session's end in front of the line's messages.
constexpr int kStatusMessageMs = 15000;

/// The panel line that shows a quantity; -1 for one no panel shows.
int panelLine(session::Quantity quantity)
{
    switch (quantity) {
    case session::Quantity::Voltage: return 0;
    case session::Quantity::Current: return 1;
    case session::Quantity::Power: return 2;
    case session::Quantity::Charge: return 3;
    case session::Quantity::Energy: return 4;
    case session::Quantity::Temperature1:
    case session::Quantity::Temperature2: return 5;
    case session::Quantity::Percent: return -1;
    }
    // Reached only by a value that is none of the enumerators, which an enum class can still hold
    // after a cast.
    return -1;
}

} // namespace

// Takes the reason as an int and casts it back to EndReason; showSessionState does the opposite
// cast. A number outside the list gives an empty string.
QString MainWindow::sessionEndReasonText(int reason)
{
    using session::EndReason;
    switch (static_cast<EndReason>(reason)) {
    case EndReason::None: return tr("仍在进行");
    case EndReason::VoltageCutoff: return tr("电压达到截止电压");
    case EndReason::CurrentTail: return tr("电流低于截止电流");
    case EndReason::ChargeLimit: return tr("电量达到上限");
    case EndReason::EnergyLimit: return tr("电能达到上限");
    case EndReason::Duration: return tr("时长已到");
    case EndReason::Silence: return tr("仪表没有应答");
    case EndReason::Operator: return tr("操作员停止");
    case EndReason::Closing: return tr("程序退出");
    case EndReason::EndOfRecording: return tr("记录文件结束");
    }
    return {};
}

// One control both starts and stops: while a session runs, a click ends it, otherwise it asks for
// the settings and then for a file. Each way out that starts nothing shows the session state
// again.
void MainWindow::onSessionClicked()
{
    // All three conditions matter. The watch is kept after the end so that its result stays on
    // show, and it can exist without a session.
    if (m_watch && m_watch->session() && !m_watch->ended()) {
        stopSession();
        return;
    }
    SessionDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        showSessionState();
        return;
    }
    // The request may be empty; it is tested together with the path below, and a cancelled file
    // dialog gives an empty path.
    const auto request = dialog.request();
    const QString path = QFileDialog::getSaveFileName(this, tr("会话记录到文件"),
                                                      RecordingSession::defaultPath(QDateTime::currentDateTime()),
                                                      tr("CSV 记录 (*.csv);;所有文件 (*)"));
    if (!request || path.isEmpty()) {
        showSessionState();
        return;
    }
    startSession(request->config, request->alarms, path);
}

// Starts the recording first and the watch second, and returns true only when both are in place.
// The CSV file and both report files must be new or empty. That check comes before anything is
// stopped, so a refusal leaves a running recording and the previous watch as they were.
bool MainWindow::startSession(const session::SessionConfig& config, const std::vector<session::AlarmSpec>& alarms,
                              const QString& path)
{
    const session::ReportPaths report = session::reportPaths(QFile::encodeName(path).toStdString());
    for (const QString& file : {path, QFile::decodeName(report.html.c_str()), QFile::decodeName(report.markdown.c_str())})
        if (!recording::isNewOrEmpty(QFile::encodeName(file).toStdString())) {
            m_sessionRefusal = file;
            showSessionState();
            return false;
        }
    // showSessionState puts a refusal before everything else, so an old one left here would hide
    // the new session.
    m_sessionRefusal.clear();
    // The session gets a file of its own; a recording already under way is closed first.
    if (m_strip->recording())
        m_strip->stop();
    if (!startRecording(path)) {
        showSessionState();
        return false;
    }
    // Fields may still be red from the previous watch, which is about to be replaced and can no
    // longer report those alarms as over.
    for (ChannelPanelView* panel : m_panelViews)
        for (int line = 0; line < ChannelPanelView::kLines; ++line)
            panel->setAlarmed(line, false);
    // Created only once the recording runs, because feedSession, notePresence and followPresence
    // do nothing without one.
    m_watch = std::make_unique<session::SessionWatch>(config, alarms);
    // notePresence passes on changes only, so the new watch is given here what the poller already
    // knows of the meters.
    followPresence();
    // The timer is made once and reused by later sessions; connecting it again at each start would
    // call onSessionTick several times per timeout. It fires every 250 ms, four times a second.
    if (!m_sessionTimer) {
        m_sessionTimer = new QTimer(this);
        m_sessionTimer->setInterval(250);
        connect(m_sessionTimer, &QTimer::timeout, this, &MainWindow::onSessionTick);
    }
    m_sessionTimer->start();
    showSessionState();
    return true;
}

// Does nothing when no session is running, so the report is not written a second time. The watch
// must learn the reason before endSession, which puts it into the text shown.
void MainWindow::stopSession()
{
    if (!m_watch || !m_watch->session() || m_watch->ended())
        return;
    m_watch->stop(QDateTime::currentMSecsSinceEpoch(), session::EndReason::Operator);
    endSession();
}

void MainWindow::feedSession(const recording::Reading& reading)
{
    // Only readings the recording holds, so that a replay of it finds the same.
    if (!m_watch || !m_strip->recording())
        return;
    // Alarms are shown before the end is handled, so the message about the session's end comes
    // after those of its last reading.
    const auto outcome = m_watch->onReading(reading);
    showAlarms(outcome.alarms);
    if (outcome.ended)
        endSession();
    else
        showSessionState();
}

// Passes on one meter's change, stamped with wall time; followPresence below hands over the
// poller's whole picture instead.
void MainWindow::notePresence(int address, operation::MeterPresence::Change change)
{
    if (m_watch && m_strip->recording())
        showAlarms(m_watch->onPresence(address, change, QDateTime::currentMSecsSinceEpoch()).alarms);
}

void MainWindow::followPresence()
{
    if (m_watch && m_strip->recording())
        showAlarms(m_watch->followPresence(m_poller->presence(), QDateTime::currentMSecsSinceEpoch()).alarms);
}

void MainWindow::showAlarms(const std::vector<session::AlarmEvent>& events)
{
    for (const session::AlarmEvent& event : events) {
        const auto spec = std::find_if(m_watch->alarms().begin(), m_watch->alarms().end(),
                                       [&](const session::LimitAlarm& a) { return a.spec().name == event.name; });
        // A value's alarm turns its field red; an offline meter's panel is grey already.
        if (spec != m_watch->alarms().end() && spec->spec().kind != session::AlarmSpec::Kind::NotAnswering &&
            spec->spec().address >= 1 && spec->spec().address <= static_cast<int>(m_panelViews.size()))
            m_panelViews[static_cast<std::size_t>(spec->spec().address - 1)]->setAlarmed(panelLine(spec->spec().quantity),
                                                                                        event.active);
        const QString value = QString::fromStdString(session::shortestNumber(event.value));
        const QString text = event.active ? tr("告警 %1 出现（值 %2）").arg(QString::fromStdString(event.name), value)
                                          : tr("告警 %1 解除（值 %2）").arg(QString::fromStdString(event.name), value);
        // An alarm's start outranks its end in the status bar, and only the start raises a desktop
        // notification.
        say(text, event.active ? StatusRank::LineAlarm : StatusRank::Info);
        if (event.active)
            DesktopNotifier().notify(tr("仪表告警"), text, true);
    }
}

// Lets a session end by the passing of time, even when no reading comes in to trigger it.
void MainWindow::onSessionTick()
{
    if (m_watch && m_watch->tick(QDateTime::currentMSecsSinceEpoch()).ended)
        endSession();
}

// The common last step for an end found by a reading, by the timer or by the operator. It expects
// a watch that has already ended and a timer that exists.
void MainWindow::endSession()
{
    m_sessionTimer->stop();
    // The recording is whole and closed before the report that names it is written.
    const QString path = m_strip->session().path();
    // The recording may have stopped already. The path was copied beforehand, so the report's name
    // does not depend on what stopping does to the recording session.
    if (m_strip->recording())
        m_strip->stop();
    const auto written = m_watch->writeReport(QFile::encodeName(path).toStdString());
    // Path and error are kept as members because showSessionState composes its text from them now
    // and at every later call. An empty error means that the report was written.
    m_reportPath = QFile::decodeName(written.paths.html.c_str());
    m_reportError = written.error ? QString::fromStdString(*written.error) : QString();
    showSessionState();
    // Read back from the label, so showSessionState must have run just before; the status bar and
    // the notification then say the same as the strip.
    const QString text = m_strip->control().sessionLabel()->text();
    say(text);
    DesktopNotifier().notify(tr("测试会话结束"), text, false);
}

// The first case that applies wins: a refused start, no session, an ended session, a running one.
// Only the last passes true as the third argument.
void MainWindow::showSessionState()
{
    if (!m_sessionRefusal.isEmpty()) {
        m_strip->control().showSessionText(tr("会话没有开始：%1 已有内容").arg(QFileInfo(m_sessionRefusal).fileName()),
                                            QDir::toNativeSeparators(m_sessionRefusal), false);
        return;
    }
    if (!m_watch || !m_watch->session()) {
        m_strip->control().showSessionText(QString(), QString(), false);
        return;
    }
    const session::TestSession& session = *m_watch->session();
    const QString name = QString::fromStdString(session.config().name);
    if (session.ended()) {
        const QString reason = sessionEndReasonText(static_cast<int>(session.endReason()));
        // One arg() call with several strings fills all places in a single pass, so a "%2" inside
        // a session's name stays as typed. Chained calls would replace it.
        const QString text = m_reportError.isEmpty()
                                 ? tr("会话“%1”结束：%2；报告 %3").arg(name, reason, QFileInfo(m_reportPath).fileName())
                                 : tr("会话“%1”结束：%2；报告没有写成：%3").arg(name, reason, m_reportError);
        m_strip->control().showSessionText(text, QDir::toNativeSeparators(m_reportPath), false);
        return;
    }
    // Charge and energy are those of the main meter alone, even when the session's roles include
    // others.
    const session::MeterTotals& totals = session.totals(session.config().roles.mainMeter());
    const QString text =
        session.state() == session::TestSession::State::Waiting
            ? tr("会话“%1”：等待第一个读数").arg(name)
            : tr("会话“%1”：%2 Ah，%3 Wh，%4")
                  .arg(name, QString::fromStdString(session::fixed(totals.chargeAh(), 3)),
                       QString::fromStdString(session::fixed(totals.energyWh(), 3)),
                       QString::fromStdString(session::spanText(session.endMs() - session.startMs())));
    const std::string stop = session::stopConditionsText(session.config().stop);
    m_strip->control().showSessionText(text, tr("停止条件：%1").arg(QString::fromStdString(stop)), true);
}

// Each message from this file's alarms and session ends goes through here and is shown for 15000
// ms, that is 15 seconds; the rank is handed on to the note unchanged.
void MainWindow::say(const QString& text, StatusRank rank)
{
    m_note->show(text, rank, std::chrono::milliseconds(kStatusMessageMs));
}

} // namespace meter::console
