#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QTime>
#include <QTimer>

#include "operation/freshness.h"
#include "operation/poller.h"
#include "protocol/reply_assembler.h"
#include "operation/register_editor.h"
#include "operation/reply_watch.h"
#include "operation/write_follow_up.h"

namespace meter::widgets { class MessageLabel; }

namespace meter::console {

class ChannelPanelView;
class RegisterTableView;

/// Tells the operator what the line really did. It is told of every read the
/// poller meant to send, every frame the assembler judged, every accepted
/// reply, every received byte and every write the editor made, and keeps
///
///   ReplyWatch     no reply within a second, a run of bad checksums, a reply
///                  from another meter: the alarm label;
///   Freshness      which values came from a recent reply: grey panels and table,
///                  and the label that names the meter and time of the table's reply;
///   WriteFollowUp  the meter's answer to a write and its read-back: the write label.
///
/// A write the meter refuses, or never answers, is handed back through
/// Hooks::writeRefused, and its read-back goes to the meter's old address.
class LineWatcher : public QObject {
    Q_OBJECT

public:
    struct Views {
        std::array<ChannelPanelView*, operation::Freshness::kChannels> panels{};
        RegisterTableView* table = nullptr;
        widgets::MessageLabel* alarm = nullptr;
        widgets::MessageLabel* write = nullptr;
        widgets::MessageLabel* tableSource = nullptr;
    };
    struct Hooks {
        /// The poller's clock, milliseconds.
        std::function<std::int64_t()> now;
        /// The COM number the link has open.
        std::function<int()> portNumber;
        std::function<void(const operation::WriteOrder& order)> writeRefused;
        std::function<void(int address)> redirectReread;
        /// The reply time-out of the port in use, milliseconds.
        std::function<std::int64_t()> replyTimeoutMs;
        /// A write's answer (its echo or an exception) has come in whole: the
        /// line's pause starts from it.
        std::function<void()> writeAnswered;
    };

    LineWatcher(Views views, Hooks hooks, QObject* parent = nullptr);

    void onReadAttempt(const operation::Poller::ReadAttempt& attempt);
    void onVerdict(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address);
    /// An accepted reply, after the table and the panel took it.
    void onReply(const std::vector<std::string>& pieces);
    void onByte(std::uint8_t byte);
    /// The link closed, by the operator or by a lost line: the values go
    /// grey, and the line's alarm ends with the line (the port's own
    /// message says what became of it).
    void onLineClosed();
    void onWriteSent(const operation::WriteOrder& order, bool sent);
    void onNotWritten(operation::RegisterEditor::NotWritten reason, int row);
    /// The mode button's click: sent, or why not; said where the writes are.
    void onModeCommand(operation::Poller::ModeResult result);
    /// True while the answer to a write is still due: its read-back waits.
    bool holdsReread();

    /// The slave address of the reply the table holds, if any.
    std::optional<int> tableReplyAddress() const;

    QString alarmText() const;
    /// Goes up with every problem the line shows anew.
    std::uint64_t alarmEvents() const { return m_alarmEvents; }
    QString writeText() const;
    /// The write label says a write (or the mode command) did not get through.
    bool writeFailed() const;
    QString tableSourceText() const;

private:
    /// What the write label says.
    struct WriteNote {
        enum class Kind {
            None, Sent, NotSent, Accepted, Refused, Unconfirmed, ReadBack, Unchanged, NoMeter, ModeSent, ModeNotSent
        };
        Kind kind = Kind::None;
        int row = 0;
        QTime at;
    };

    void checkDeadlines();
    void onWriteSettled();
    void refuse();
    void stampAlarm();
    void note(WriteNote::Kind kind, int row = 0);
    void showAlarm();
    void showFreshness();
    void keepChecking();

    Views m_views;
    Hooks m_hooks;
    operation::ReplyWatch m_replies;
    operation::Freshness m_freshness;
    operation::WriteFollowUp m_write;
    WriteNote m_note;
    QTime m_alarmAt;
    int m_alarmPort = 0;
    std::uint64_t m_alarmEvents = 0;
    /// A read was due but had no address to go to (a blank device ID).
    bool m_noAddress = false;
    QTimer m_checker;
    /// When m_checker wakes, on the poller's clock, while it runs.
    std::int64_t m_checkerDue = 0;
};

} // namespace meter::console
