// The main window's status bar: which message gets the room, the frame
// counts and the port's state.

#include <chrono>

#include <QComboBox>
#include <QLocale>
#include <QStatusBar>
#include <QToolButton>

#include "console/channel_panel_view.h"
#include "console/line_watcher.h"
#include "console/main_window.h"
#include "console/record_strip.h"
#include "console/status_messages.h"
#include "console/status_note.h"
#include "protocol/line_timing.h"
#include "widgets/frame_counts_label.h"
#include "widgets/message_label.h"
#include "widgets/settings_status_label.h"
#include "widgets/status_line_label.h"

namespace meter::console {

namespace {

StatusRank linkRank(link::LinkStatus::Kind kind)
{
    using Kind = link::LinkStatus::Kind;
    switch (kind) {
    case Kind::None:
    case Kind::Opened:
    case Kind::Closed:
        return StatusRank::PortState;
    case Kind::AdapterLatency: // the line works, but every reply comes in pieces
    case Kind::SharedPort:     // the line works, but another program may write on it
        return StatusRank::LineAlarm;
    case Kind::NotFound:
    case Kind::Busy:
    case Kind::PermissionDenied:
    case Kind::OpenFailed:
    case Kind::DeviceLost:
    case Kind::Flooded:
        break;
    }
    return StatusRank::LinkLost;
}

} // namespace

void MainWindow::buildStatusBar()
{
    m_linkStatus = new widgets::StatusLineLabel(this);
    m_linkStatus->setObjectName(QStringLiteral("linkStatus"));
    m_frameCounts = new widgets::FrameCountsLabel(this);
    m_frameCounts->setObjectName(QStringLiteral("frameCounts"));
    m_alarm = new widgets::MessageLabel(this);
    m_alarm->setObjectName(QStringLiteral("lineAlarm"));
    m_writeStatus = new widgets::MessageLabel(this);
    m_writeStatus->setObjectName(QStringLiteral("writeStatus"));
    m_tableSource = new widgets::MessageLabel(this);
    m_tableSource->setObjectName(QStringLiteral("tableSource"));
    m_alarm->setHint([] { return tr("最近的问题（读取时无应答、校验错误或回复来自别的仪表），或录制如何结束"); });
    m_writeStatus->setHint([] { return tr("最近一次写入的结果"); });
    m_tableSource->setHint([] { return tr("表格中的数据来自哪台仪表的回复，以及回复的时间"); });
    // Long messages share the width by their importance (wireStatusBar());
    // none of them may widen the fixed window.
    for (QLabel* label : {m_alarm, m_writeStatus})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_languageButton = new QToolButton(this);
    m_languageButton->setObjectName(QStringLiteral("languageButton"));
    m_languageButton->setAutoRaise(true);
    statusBar()->setSizeGripEnabled(false);
    m_messages = new StatusMessages(this);
    m_note = new StatusNote(this);
    m_note->label()->setHint([] { return tr("最近的提示：告警出现或解除、会话结束，或自动读取的间隔短于一次读取所需的时间"); });
    statusBar()->addWidget(m_messages, 1);
    m_settingsStatus = new widgets::SettingsStatusLabel(this);
    statusBar()->addWidget(m_settingsStatus);
    statusBar()->addPermanentWidget(m_tableSource);
    statusBar()->addPermanentWidget(m_frameCounts);
    statusBar()->addPermanentWidget(m_languageButton);
}

/// The port's state, the line's alarm and the fate of a write share the
/// status bar's width: the most important and newest message is shown whole.
void MainWindow::wireStatusBar()
{
    m_messages->add(
        m_linkStatus, [this] { return m_linkStatus->line().text(); },
        [this] { return linkRank(m_link.lastStatus().kind); },
        // The device path may give up its middle; the message stays.
        [this] { return m_linkStatus->line().textWithPath(QStringLiteral("/de\u2026")); });
    m_messages->add(
        m_alarm, [this] { return m_alarm->message(); }, [this] { return m_strip->alarmRank(); });
    m_messages->add(
        m_writeStatus, [this] { return m_writeStatus->message(); },
        [this] { return m_watcher->writeFailed() ? StatusRank::WriteFailed : StatusRank::Info; });
    m_messages->add(
        m_note->label(), [this] { return m_note->text(); }, [this] { return m_note->rank(); });
    connect(m_linkStatus, &widgets::StatusLineLabel::lineChanged, m_messages, &StatusMessages::arrange);
    connect(m_alarm, &widgets::MessageLabel::messageChanged, m_messages, &StatusMessages::arrange);
    connect(m_writeStatus, &widgets::MessageLabel::messageChanged, m_messages, &StatusMessages::arrange);
    connect(m_note->label(), &widgets::MessageLabel::messageChanged, m_messages, &StatusMessages::arrange);
}

void MainWindow::noteIntervalBelowLine()
{
    const int period = m_poller->autoRefreshPeriod();
    const protocol::RequestFrame read = protocol::buildReadRequest(1);
    const double cycleMs = std::chrono::duration<double, std::milli>(
                               protocol::lineTime(m_baudRate->currentData().toInt(),
                                                 read.size() + protocol::expectedReplyLength(read)))
                               .count();
    if (period <= 0 || period >= cycleMs) {
        m_note->withdraw(m_intervalNote);
        return;
    }
    m_intervalNote = tr("间隔短于一次读取在线路上所需的 %1 秒：每次回复或超时后立即读取下一次")
                         .arg(QLocale().toString(cycleMs / 1000.0, 'f', 3));
    m_note->show(m_intervalNote, StatusRank::Info, std::chrono::milliseconds(kIntervalNoteMs));
}

void MainWindow::showFrameCounts()
{
    m_shownAccepted = m_assembler.framesAccepted();
    m_shownRejected = m_assembler.framesRejected();
    const QString text = tr("有效帧 %1 / 错误帧 %2").arg(m_shownAccepted).arg(m_shownRejected);
    // The counts change with every reply. A label of fixed size repaints
    // without laying the status bar out again; that is left for the few
    // times a count gains a digit.
    const bool longer = text.size() != m_frameCounts->text().size();
    m_frameCounts->setCounts(text);
    if (longer)
        m_frameCounts->setFixedSize(m_frameCounts->sizeHint());
}

void MainWindow::onLinkStatus(const link::LinkStatus& status)
{
    // A new connection gives every meter its chances again. Only the link's
    // own report of an open counts: the texts are redrawn from the last
    // status on every language switch, and that must not bring an offline
    // meter back or drop the read it awaits.
    if (status.kind == link::LinkStatus::Kind::Opened) {
        m_poller->resetPresence();
        for (ChannelPanelView* panel : m_panelViews)
            panel->setOffline(false);
        followPresence();
    }
    showLinkStatus(status);
}

void MainWindow::showLinkStatus(const link::LinkStatus& status)
{
    m_linkStatus->setLine(link::statusLine(status));
}

} // namespace meter::console
