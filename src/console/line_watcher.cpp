/*
 * Turns line events into the alarm, write and table-source labels and into the grey state of the
 * panels and the table. An event first updates the trackers it concerns (m_replies, m_freshness,
 * m_write), then the labels are refreshed, and their render functions build the text anew from
 * that state. For a write, m_note says which message to show and when it arose, while the order
 * and the meter's answer come from m_write. One single-shot timer serves the deadlines of both
 * replies and writes; keepChecking sets it after events that may move them.
 */
#include "console/line_watcher.h"

#include <algorithm>

#include <QDateTime>

#include "console/channel_panel_view.h"
#include "widgets/message_label.h"
#include "console/register_table_view.h"
#include "registers/text_conversions.h"

namespace meter::console {

namespace {

constexpr std::size_t kFirstRegisterPiece = 3;

std::vector<std::uint16_t> registersOf(const std::vector<std::string>& pieces)
{
    std::vector<std::uint16_t> registers;
    // Each register is two pieces, high byte first: "1" and "44" give 1 * 256 + 44 = 300. A last
    // piece without a partner is left out.
    for (std::size_t at = kFirstRegisterPiece; at + 1 < pieces.size() && registers.size() < protocol::kRegisterCount; at += 2)
        registers.push_back(static_cast<std::uint16_t>(registers::textToInt(pieces[at]) * 256 + registers::textToInt(pieces[at + 1])));
    return registers;
}

QString clock(const QTime& at)
{
    return at.toString(QStringLiteral("HH:mm:ss"));
}

QString registerName(int reg)
{
    // Only the digits are made upper case, so the prefix keeps its small x: 10 becomes 0x000A.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(reg, 4, 16, QLatin1Char('0')).toUpper();
}

QString exceptionName(int code)
{
    // Modbus exception codes 1 to 6, the ones a meter can give to a write.
    static const std::array<const char*, 6> kNames{
        QT_TRANSLATE_NOOP("meter::console::LineWatcher", "非法功能"),     QT_TRANSLATE_NOOP("meter::console::LineWatcher", "非法数据地址"),
        QT_TRANSLATE_NOOP("meter::console::LineWatcher", "非法数据值"),   QT_TRANSLATE_NOOP("meter::console::LineWatcher", "从站设备故障"),
        QT_TRANSLATE_NOOP("meter::console::LineWatcher", "已受理，处理中"), QT_TRANSLATE_NOOP("meter::console::LineWatcher", "从站设备忙"),
    };
    if (code < 1 || code > static_cast<int>(kNames.size()))
        return LineWatcher::tr("未知异常");
    // The table holds source texts that are only marked for translation; tr looks them up at each
    // call. Code 2 takes entry 1.
    return LineWatcher::tr(kNames[static_cast<std::size_t>(code - 1)]);
}

} // namespace

LineWatcher::LineWatcher(Views views, Hooks hooks, QObject* parent)
    : QObject(parent), m_views(views), m_hooks(std::move(hooks))
{
    m_checker.setSingleShot(true);
    connect(&m_checker, &QTimer::timeout, this, &LineWatcher::checkDeadlines);
    m_views.alarm->setRender([this] { return alarmText(); });
    m_views.write->setRender([this] { return writeText(); });
    m_views.tableSource->setRender([this] { return tableSourceText(); });
    showFreshness();
}

void LineWatcher::onReadAttempt(const operation::Poller::ReadAttempt& attempt)
{
    m_freshness.onRead(attempt.address);
    m_noAddress = attempt.address == 0;
    if (m_noAddress)
        stampAlarm();
    if (attempt.sent) {
        if (m_replies.onReadSent(attempt.address, m_hooks.now(), m_hooks.replyTimeoutMs()))
            stampAlarm();
        // Taken before onReadSent, which may end the wait. A read that goes out while a write's
        // answer is due leaves that write unconfirmed, and the read-back has to decide.
        const bool wasAwaiting = m_write.awaitingAnswer();
        m_write.onReadSent(attempt.address);
        if (wasAwaiting)
            note(WriteNote::Kind::Unconfirmed, m_note.row);
        keepChecking();
    }
    showAlarm();
    showFreshness();
}

void LineWatcher::onVerdict(protocol::ReplyAssembler::Verdict verdict, std::uint8_t address)
{
    using Verdict = protocol::ReplyAssembler::Verdict;
    switch (verdict) {
    case Verdict::Accepted:
        m_replies.onAccepted();
        break;
    case Verdict::BadCrc:
        m_replies.onBadCrc();
        stampAlarm();
        break;
    case Verdict::OtherAddress:
        m_replies.onOtherAddress(address);
        stampAlarm();
        break;
    case Verdict::Malformed:
        // Text lines and bytes out of step: the no-reply deadline judges them.
        return;
    }
    keepChecking();
    showAlarm();
}

void LineWatcher::onReply(const std::vector<std::string>& pieces)
{
    // Needs at least one piece: the first is the meter's address.
    const int address = registers::textToInt(pieces.front());
    // Wall-clock time, because tableSourceText shows it to the operator; the deadlines run on the
    // poller's clock instead.
    m_freshness.onReply(address, QDateTime::currentMSecsSinceEpoch());
    // Every reply passes here; its registers are read out of the text only
    // for the one that answers a write.
    if (m_write.awaitsReadBack(address) && m_write.onReply(address, registersOf(pieces)))
        note(WriteNote::Kind::ReadBack, m_note.row);
    showFreshness();
}

void LineWatcher::onLineClosed()
{
    m_freshness.onLineClosed();
    // m_write is left alone: a write still waiting for its answer keeps its deadline and is
    // settled by checkDeadlines.
    m_replies.clear();
    m_noAddress = false;
    keepChecking();
    showAlarm();
    showFreshness();
}

void LineWatcher::onByte(std::uint8_t byte)
{
    if (m_write.onByte(byte)) {
        // The line's pause starts before the result is handled, since a refusal redirects the
        // read-back.
        m_hooks.writeAnswered();
        onWriteSettled();
        keepChecking();
    }
}

void LineWatcher::onWriteSent(const operation::WriteOrder& order, bool sent)
{
    if (!sent) {
        // Comes before refuse(), which takes the order out of m_write.
        m_write.notSent(order);
        note(WriteNote::Kind::NotSent, order.reg);
        refuse();
        return;
    }
    // Started before the note is made: note() redraws the label at once, and writeText reads the
    // order from m_write.
    m_write.start(order, m_hooks.now(), m_hooks.replyTimeoutMs());
    note(WriteNote::Kind::Sent, order.reg);
    keepChecking();
}

void LineWatcher::onNotWritten(operation::RegisterEditor::NotWritten reason, int row)
{
    note(reason == operation::RegisterEditor::NotWritten::Unchanged ? WriteNote::Kind::Unchanged : WriteNote::Kind::NoMeter,
         row);
}

void LineWatcher::onModeCommand(operation::Poller::ModeResult result)
{
    note(result == operation::Poller::ModeResult::Sent ? WriteNote::Kind::ModeSent : WriteNote::Kind::ModeNotSent);
}

bool LineWatcher::holdsReread()
{
    // The timer may not have fired yet, so an overdue write is settled here first; otherwise it
    // would hold back its read-back for longer.
    checkDeadlines();
    return m_write.awaitingAnswer();
}

void LineWatcher::checkDeadlines()
{
    const std::int64_t now = m_hooks.now();
    if (m_replies.check(now)) {
        stampAlarm();
        showAlarm();
    }
    if (m_write.check(now))
        onWriteSettled();
    keepChecking();
}

void LineWatcher::onWriteSettled()
{
    switch (m_write.stage()) {
    case operation::WriteFollowUp::Stage::Accepted:
        note(WriteNote::Kind::Accepted, m_note.row);
        break;
    // Also the stage of a write that got no answer in time; writeText tells the two apart by the
    // exception code, which is then 0.
    case operation::WriteFollowUp::Stage::Refused:
        note(WriteNote::Kind::Refused, m_note.row);
        refuse();
        break;
    default:
        note(WriteNote::Kind::Unconfirmed, m_note.row);
        break;
    }
}

// Needs an order in m_write. The read-back goes to the address the write was sent to, because a
// meter that refused a new device ID still answers at the old one.
void LineWatcher::refuse()
{
    const operation::WriteOrder& order = *m_write.order();
    m_hooks.writeRefused(order);
    m_hooks.redirectReread(order.address);
}

void LineWatcher::stampAlarm()
{
    // The port and time of the event, whatever is open when it is shown again.
    m_alarmAt = QTime::currentTime();
    m_alarmPort = m_hooks.portNumber();
    ++m_alarmEvents;
}

// The row matters only to the Unchanged text; the messages about a sent or refused write take the
// register from the order.
void LineWatcher::note(WriteNote::Kind kind, int row)
{
    m_note = WriteNote{kind, row, QTime::currentTime()};
    m_views.write->refresh();
}

void LineWatcher::showAlarm()
{
    m_views.alarm->refresh();
}

void LineWatcher::showFreshness()
{
    m_views.table->setStale(!m_freshness.tableFresh());
    for (int channel = 1; channel <= operation::Freshness::kChannels; ++channel)
        m_views.panels[static_cast<std::size_t>(channel - 1)]->setStale(!m_freshness.panelFresh(channel));
    m_views.tableSource->refresh();
}

// With a time-out of 1000 ms, a deadline at 5300 seen at 5000 sets the timer for 300 ms. If a read
// then moves the deadline to 6000, the timer still wakes at 5300, finds nothing due and is set
// again for 6000.
void LineWatcher::keepChecking()
{
    // One wake-up at the nearest deadline, and after the last one nothing:
    // the idle console stays idle.
    std::optional<std::int64_t> next = m_replies.deadline();
    if (const std::optional<std::int64_t> write = m_write.deadline(); write && (!next || *write < *next))
        next = write;
    // Every read and every verdict moves the deadline, most often later or
    // away: a timer that will wake first may stay, since a wake-up before
    // anything is due only looks and sets the timer again (or lets it end).
    // Restarting it on each of them cost more than the rare early wake-up.
    if (!next || (m_checker.isActive() && m_checkerDue <= *next))
        return;
    const std::int64_t now = m_hooks.now();
    // A deadline already past gives 1 ms, not a negative wait. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    const std::int64_t wait = std::clamp<std::int64_t>(*next - now, 1, std::max<std::int64_t>(m_hooks.replyTimeoutMs(), 1));
    m_checkerDue = now + wait;
    m_checker.start(static_cast<int>(wait));
}

std::optional<int> LineWatcher::tableReplyAddress() const
{
    if (const std::optional<operation::Freshness::Reply>& reply = m_freshness.tableReply())
        return reply->address;
    return std::nullopt;
}

QString LineWatcher::alarmText() const
{
    // A blank device ID goes before any alarm of the reply watch, until a read with an address or
    // a closed line resets the flag.
    if (m_noAddress)
        return tr("设备ID 为空，读取请求未发出 (%1)").arg(clock(m_alarmAt));
    const std::optional<operation::ReplyWatch::Alarm>& alarm = m_replies.alarm();
    if (!alarm)
        return {};
    const QString port = QString::number(m_alarmPort);
    const QString asked = QString::number(alarm->address);
    // The meaning of detail depends on the kind: milliseconds waited for NoReply, length of the
    // run for CrcErrors, the address that answered for OtherAddress.
    const QString detail = QString::number(alarm->detail);
    const QString at = clock(m_alarmAt);
    using Kind = operation::ReplyWatch::Alarm::Kind;
    switch (alarm->kind) {
    case Kind::NoReply:
        return tr("COM%1 地址 %2 在 %3 ms 内无应答 (%4)").arg(port, asked, detail, at);
    case Kind::CrcErrors:
        // A run across the line, whichever meters were asked: the line is at fault.
        return tr("COM%1 连续 %2 次校验错误 (%3)：查波特率、接线，或总线上有两个主站").arg(port, detail, at);
    case Kind::OtherAddress:
        return tr("COM%1 地址 %2 的请求收到地址 %3 的回复，已丢弃 (%4)").arg(port, asked, detail, at);
    }
    return {};
}

QString LineWatcher::writeText() const
{
    using Kind = WriteNote::Kind;
    const QString at = clock(m_note.at);
    if (m_note.kind == Kind::Unchanged)
        return tr("未写入：寄存器 %1 的数值没有改变 (%2)").arg(registerName(m_note.row), at);
    if (m_note.kind == Kind::NoMeter)
        return tr("未写入：表格中没有来自仪表的回复 (%1)").arg(at);
    if (m_note.kind == Kind::ModeSent)
        return tr("已发送模式切换命令 (%1)").arg(at);
    if (m_note.kind == Kind::ModeNotSent)
        return tr("模式切换命令未发出：串口未打开 (%1)").arg(at);
    // The notes above need no order. From here on the texts use it, so without one the label stays
    // empty.
    if (m_note.kind == Kind::None || !m_write.order())
        return {};

    const operation::WriteOrder& order = *m_write.order();
    const QString what = tr("地址 %1 寄存器 %2 = %3").arg(order.address).arg(registerName(order.reg)).arg(order.value);
    // Only register 0 holds the device ID. The stored value is a list index, so index 0 is shown
    // as ID 1.
    const QString restored =
        order.reg == 0 ? tr("，设备ID 已恢复为 %1").arg(order.previousDeviceIdIndex + 1) : QString();
    switch (m_note.kind) {
    case Kind::Sent:
        return tr("已写入 %1，等待仪表应答 (%2)").arg(what, at);
    case Kind::NotSent:
        return tr("写入未发出：串口未打开（%1）%2 (%3)").arg(what, restored, at);
    case Kind::Accepted:
        return tr("仪表已应答写入 %1，等待回读 (%2)").arg(what, at);
    case Kind::Refused:
        if (m_write.exceptionCode() == 0)
            return tr("写入失败：%1，%2 ms 内无应答%3 (%4)").arg(what).arg(m_write.timeoutMs()).arg(restored, at);
        // Each arg call fills the lowest markers left: the write, the code, then the three strings
        // as %3 to %5.
        return tr("写入被拒绝：%1，异常码 %2（%3）%4 (%5)")
            .arg(what)
            .arg(m_write.exceptionCode())
            .arg(exceptionName(m_write.exceptionCode()), restored, at);
    case Kind::Unconfirmed:
        return tr("写入 %1 未得到确认，以回读为准 (%2)").arg(what, at);
    case Kind::ReadBack:
        // A read-back is noted whether or not the value matches; writeFailed makes the same
        // comparison, so a mismatch counts as a failure there.
        if (m_write.heldValue() == order.value)
            return tr("回读确认：%1 (%2)").arg(what, at);
        return tr("回读不符：%1，仪表现为 %2 (%3)").arg(what).arg(m_write.heldValue()).arg(at);
    // Returned above already; listed so that the switch names every kind and needs no default.
    case Kind::None:
    case Kind::Unchanged:
    case Kind::NoMeter:
    case Kind::ModeSent:
    case Kind::ModeNotSent:
        break;
    }
    return {};
}

bool LineWatcher::writeFailed() const
{
    using Kind = WriteNote::Kind;
    switch (m_note.kind) {
    case Kind::NotSent:
    case Kind::Refused:
    case Kind::ModeNotSent:
        return true;
    case Kind::ReadBack:
        return m_write.order() && m_write.heldValue() != m_write.order()->value;
    // An unconfirmed write is not counted as failed, since its read-back can still show that the
    // value arrived.
    default:
        return false;
    }
}

QString LineWatcher::tableSourceText() const
{
    const std::optional<operation::Freshness::Reply>& reply = m_freshness.tableReply();
    if (!reply)
        return {};
    // Converted to local time, the same time of day the other labels show.
    const QTime at = QDateTime::fromMSecsSinceEpoch(reply->unixMs).time();
    return tr("表格：地址 %1 %2").arg(reply->address).arg(clock(at));
}

} // namespace meter::console
