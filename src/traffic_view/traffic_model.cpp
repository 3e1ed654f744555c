/*
 * Presents the monitor's frame log as table rows, filtered by address if asked. m_rows holds frame
 * numbers in rising order, not frames; frameAt turns a number into a place in the log on each
 * read. sync follows the live log by dropping rows whose frames are gone and appending new ones,
 * while reload rebuilds the rows from nothing. A pause swaps the live log for a copy behind
 * source(). Rows may be read only while their frames are still in that source, so sync has to run
 * once the live log has moved on.
 */
#include "traffic_view/traffic_model.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include "traffic/frame_classifier.h"
#include "traffic/trace_line.h"
#include "traffic/traffic_monitor.h"

namespace meter::traffic_view {

namespace {

// Masked to 16 bits and padded: 26 gives "0x001A". Only the digits are put in capitals, so the
// prefix keeps its small x.
QString hex4(int value)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// Masked to one byte and padded, without a prefix: 3 gives "03" and 200 gives "C8".
QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString exceptionText(int code)
{
    switch (code) {
    case 0x01: return TrafficModel::tr("非法功能");
    case 0x02: return TrafficModel::tr("非法数据地址");
    case 0x03: return TrafficModel::tr("非法数据值");
    case 0x04: return TrafficModel::tr("从站设备故障");
    case 0x05: return TrafficModel::tr("已确认");
    case 0x06: return TrafficModel::tr("从站设备忙");
    case 0x08: return TrafficModel::tr("存储奇偶校验错误");
    case 0x0A: return TrafficModel::tr("网关路径不可用");
    case 0x0B: return TrafficModel::tr("网关目标设备无响应");
    // verdictText prints the code beside this text, so an unknown one can still be told apart.
    default: return TrafficModel::tr("未知");
    }
}

/// Only as many bytes as the column can show: a 75-byte reply in full would
/// be 224 characters that the view lays out again on every repaint. The tool
/// tip, the copy and the save carry them all.
QString bytesText(const traffic::TrafficFrame& frame)
{
    constexpr std::size_t kShown = 16;
    // A text line is passed on whole, whatever its length; other frames of up to 16 bytes also fit
    // without the ellipsis.
    if (frame.verdict == traffic::Verdict::TextLine || frame.bytes.size() <= kShown)
        return QString::fromStdString(traffic::formatBytes(frame));
    return QString::fromStdString(traffic::formatHex(std::span(frame.bytes).first(kShown))) + QStringLiteral(" …");
}

bool isFault(traffic::Verdict verdict)
{
    return traffic::isAnswer(verdict) && verdict != traffic::Verdict::ReplyOk;
}

} // namespace

TrafficModel::TrafficModel(const traffic::TrafficMonitor& monitor, QObject* parent)
    : QAbstractTableModel(parent), m_monitor(monitor)
{
}

int TrafficModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent has no rows; Qt expects this of a table
    // model.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

const traffic::TrafficLog& TrafficModel::source() const
{
    return m_paused ? m_snapshot : m_monitor.log();
}

// The numbers in the log run without gaps, so the distance from the oldest is the index: with 1000
// as oldest, number 1005 is at 5. The subtraction is unsigned, so the log must not be empty and
// the frame must still be in it.
const traffic::TrafficFrame& TrafficModel::frameAt(int row) const
{
    const traffic::TrafficLog& log = source();
    return log.at(static_cast<std::size_t>(m_rows[static_cast<std::size_t>(row)] - log.at(0).number));
}

bool TrafficModel::passes(const traffic::TrafficFrame& frame) const
{
    // A negative filter lets each frame pass. With an address set, frames that carry a negative
    // address are hidden too.
    return m_filter < 0 || frame.address == m_filter;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const traffic::TrafficFrame& frame = frameAt(index.row());
    const bool tx = frame.direction == protocol::LineChunk::Direction::Tx;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case TimeColumn:
            return QDateTime::fromMSecsSinceEpoch(frame.unixMs).toString(QStringLiteral("HH:mm:ss.zzz"));
        case DirectionColumn: return tx ? QStringLiteral("TX") : QStringLiteral("RX");
        case BytesColumn: return bytesText(frame);
        case VerdictColumn: return verdictText(frame);
        case ResponseColumn:
            // A frame without a response time gives an empty text, for which the list paints
            // nothing.
            return frame.responseTime ? QString::fromStdString(traffic::formatMilliseconds(*frame.responseTime)) : QString();
        case DurationColumn:
            return frame.duration ? QString::fromStdString(traffic::formatMilliseconds(*frame.duration)) : QString();
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        // The order decides the colour: faults first, then bytes nobody asked for, and the colour
        // for sent frames last.
        if (isFault(frame.verdict))
            return QBrush(QColor(0xC0, 0x00, 0x00));
        if (frame.verdict == traffic::Verdict::Unsolicited || frame.verdict == traffic::Verdict::StrayBytes)
            return QBrush(QColor(0x80, 0x60, 0x00));
        if (tx)
            return QBrush(QColor(0x00, 0x40, 0x90));
        // No value here leaves the choice to the view, which takes its palette's text colour.
        return {};
    }
    if (role == Qt::TextAlignmentRole && (index.column() == ResponseColumn || index.column() == DurationColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == BytesColumn)
        return tr("%1 字节").arg(frame.bytes.size()) + QLatin1Char('\n') + QString::fromStdString(traffic::formatBytes(frame));
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
        switch (section) {
        case TimeColumn: return tr("读取线程写出或读到该帧的时刻（毫秒）");
        case DirectionColumn: return tr("TX：发给仪表；RX：从仪表收到");
        case BytesColumn: return tr("帧的字节（十六进制）；列中最多显示前 16 个，全部字节见该格的提示");
        case VerdictColumn: return tr("这一帧是什么：请求、正常应答，或出了什么错");
        case ResponseColumn: return tr("从请求的最后一个字节到应答的第一个字节");
        case DurationColumn: return tr("应答从第一个字节到最后一个字节所用的时间");
        default: return {};
        }
    }
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return tr("时间");
    case DirectionColumn: return tr("方向");
    case BytesColumn: return tr("数据");
    case VerdictColumn: return tr("判定");
    case ResponseColumn: return tr("响应 (ms)");
    case DurationColumn: return tr("持续 (ms)");
    default: return {};
    }
}

// Brings the rows up to the live log in two steps, old ones out and new ones in, and tells the
// caller how many of each so it can move its pixels. While paused it changes nothing and reports 0
// and 0.
TrafficModel::Change TrafficModel::sync()
{
    Change change;
    if (m_paused)
        return change;
    const traffic::TrafficLog& log = m_monitor.log();
    const std::uint64_t end = m_monitor.framesLogged();
    // `end` is one past the newest number. For an empty log `oldest` equals it, so each row is
    // dropped and no frame is looked up.
    const std::uint64_t oldest = log.empty() ? end : log.at(0).number;

    // A binary search, which m_rows allows because it is sorted: rows 3, 5, 8, 9 with oldest 6
    // stop at 8, so two are removed.
    const auto gone = std::lower_bound(m_rows.begin(), m_rows.end(), oldest);
    if (gone != m_rows.begin()) {
        change.removed = static_cast<int>(gone - m_rows.begin());
        beginRemoveRows({}, 0, change.removed - 1);
        m_rows.erase(m_rows.begin(), gone);
        endRemoveRows();
    }

    std::vector<std::uint64_t> added;
    // Frames can come and go between two calls: with m_next 100, oldest 130 and end 150, only 130
    // to 149 are read, and 100 to 129 do not become rows.
    for (std::uint64_t number = std::max(m_next, oldest); number < end; ++number)
        if (passes(log.at(static_cast<std::size_t>(number - oldest))))
            added.push_back(number);
    // Moves on even when the filter kept nothing, so frames already judged are not looked at
    // again.
    m_next = end;
    if (!added.empty()) {
        change.added = static_cast<int>(added.size());
        // Taken after the removal above, so the new rows join on at the right place.
        const int first = rowCount();
        beginInsertRows({}, first, first + change.added - 1);
        m_rows.insert(m_rows.end(), added.begin(), added.end());
        endInsertRows();
    }
    return change;
}

void TrafficModel::reload()
{
    beginResetModel();
    m_rows.clear();
    const traffic::TrafficLog& log = source();
    for (std::size_t i = 0; i < log.size(); ++i)
        if (passes(log.at(i)))
            m_rows.push_back(log.at(i).number);
    // Live rows now cover the log to its end, so the next sync starts there. A reload during a
    // pause read the copy, so m_next stays where the pause left it.
    m_next = m_paused ? m_next : m_monitor.framesLogged();
    endResetModel();
}

void TrafficModel::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    if (paused) {
        // The rows shown stay as they are; only their source changes. Synced
        // first, so that every row's frame is in the copy.
        sync();
        m_snapshot = m_monitor.log();
        // Raised after the sync above, which would return at once with the flag set.
        m_paused = true;
        return;
    }
    // Cleared first, since source() goes by it and reload must read the live log.
    m_paused = false;
    m_snapshot = traffic::TrafficLog(1);
    // A full rebuild brings in the frames logged during the pause and drops rows whose frames the
    // live log no longer holds.
    reload();
}

void TrafficModel::setAddressFilter(int address)
{
    m_filter = address;
    // Goes through source(), so during a pause the filter applies to the copy.
    reload();
}

void TrafficModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    // The verdict is the one column whose cell text is translated. An empty table is left out, as
    // it has no valid index to name.
    if (!m_rows.empty())
        emit dataChanged(index(0, VerdictColumn), index(rowCount() - 1, VerdictColumn));
}

QString TrafficModel::verdictText(const traffic::TrafficFrame& f)
{
    const traffic::FrameFields& n = f.fields;
    switch (f.verdict) {
    case traffic::Verdict::ReadRequest:
        return tr("读请求 地址%1 起始寄存器%2 数量%3").arg(f.address).arg(hex4(n.firstRegister)).arg(n.registerCount);
    case traffic::Verdict::WriteRequest:
        return tr("写请求 地址%1 寄存器%2 值%3").arg(f.address).arg(hex4(n.firstRegister)).arg(n.value);
    case traffic::Verdict::WriteMultipleRequest:
        return tr("写多个寄存器请求 地址%1 起始寄存器%2 数量%3").arg(f.address).arg(hex4(n.firstRegister)).arg(n.registerCount);
    case traffic::Verdict::ModeCommand: return tr("仪表模式切换命令");
    case traffic::Verdict::OtherRequest:
        // A negative address means none could be named, so the text goes without it.
        return f.address >= 0 ? tr("其他请求 地址%1 功能码%2").arg(f.address).arg(hex2(n.function))
                              : tr("其他发送字节");
    case traffic::Verdict::ReplyOk:
        // A good reply has three wordings: the echo of a single write, the answer to a multiple
        // write, and otherwise just its byte count.
        if (traffic::isWriteEcho(f))
            return tr("应答正常 地址%1 寄存器%2 = %3").arg(f.address).arg(hex4(n.firstRegister)).arg(n.value);
        if (traffic::isWriteMultipleAnswer(f))
            return tr("应答正常 地址%1 已写入起始寄存器%2 数量%3").arg(f.address).arg(hex4(n.firstRegister)).arg(n.registerCount);
        return tr("应答正常 地址%1 %2 字节").arg(f.address).arg(n.byteCount);
    case traffic::Verdict::Exception:
        // The last two texts go in with one arg call, which fills %2 and %3 together.
        return tr("异常应答 地址%1 代码%2（%3）").arg(f.address).arg(hex2(n.exceptionCode), exceptionText(n.exceptionCode));
    case traffic::Verdict::CrcError: return tr("CRC 错误 地址%1").arg(f.address);
    case traffic::Verdict::WrongFunction: return tr("功能码或字节数错误 地址%1 功能码%2").arg(f.address).arg(hex2(n.function));
    // `address` is the slave that was asked, `answeredBy` the one that replied.
    case traffic::Verdict::WrongAddress: return tr("地址错误：询问地址%1，应答来自地址%2").arg(f.address).arg(n.answeredBy);
    case traffic::Verdict::ShortReply:
        // Here byteCount is what arrived, set against expectedBytes: 20 of 75 reads "20/75".
        return tr("应答不完整 地址%1 收到 %2/%3 字节后静默").arg(f.address).arg(n.byteCount).arg(n.expectedBytes);
    case traffic::Verdict::NoReply: return tr("无应答 地址%1 %2 ms 内无数据").arg(f.address).arg(n.waitedMs);
    case traffic::Verdict::Unsolicited: return tr("无请求时收到的字节");
    case traffic::Verdict::StrayBytes: return tr("应答前的 %1 个杂散字节 地址%2").arg(n.byteCount).arg(f.address);
    case traffic::Verdict::TextLine: return tr("文本行（仪表处于文本模式）");
    }
    // Reached by a value outside the cases above. With no default label, a compiler can warn when
    // a new verdict lacks its text.
    return {};
}

} // namespace meter::traffic_view
