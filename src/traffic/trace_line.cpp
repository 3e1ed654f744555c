#include "traffic/trace_line.h"

#include <chrono>
#include <cstdio>

#include "traffic/frame_classifier.h"
#include "protocol/request_frame.h"

namespace meter::traffic {

namespace {

std::string slave(int address)
{
    return ", slave " + std::to_string(address);
}

std::string hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

std::string hex2(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

bool isWriteEcho(const TrafficFrame& frame)
{
    return frame.bytes.size() > 1 && frame.bytes[1] == protocol::kWriteSingleRegister;
}

bool isWriteMultipleAnswer(const TrafficFrame& frame)
{
    return frame.bytes.size() > 1 && frame.bytes[1] == protocol::kWriteMultipleRegisters;
}

} // namespace

std::string formatUtc(std::int64_t unixMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(unixMs)};
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

std::string formatHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string formatBytes(const TrafficFrame& frame)
{
    if (frame.verdict != Verdict::TextLine)
        return formatHex(frame.bytes);
    std::string text = "\"";
    for (std::uint8_t b : frame.bytes) {
        if (b == '\r')
            text += "\\r";
        else if (b == '\n')
            text += "\\n";
        else if (b == '\t')
            text += "\\t";
        else
            text += static_cast<char>(b);
    }
    return text + '"';
}

std::string describeVerdict(const TrafficFrame& f)
{
    switch (f.verdict) {
    case Verdict::ReadRequest:
        return "read request" + slave(f.address) + ", first register " + hex4(f.first) + ", count " +
               std::to_string(f.second);
    case Verdict::WriteRequest:
        return "write request" + slave(f.address) + ", register " + hex4(f.first) + ", value " +
               std::to_string(f.second);
    case Verdict::WriteMultipleRequest:
        return "write request" + slave(f.address) + ", " + std::to_string(f.second) + " registers from " + hex4(f.first);
    case Verdict::ModeCommand: return "mode command";
    case Verdict::OtherRequest:
        return f.address >= 0 ? "other request" + slave(f.address) + ", function " + hex2(f.first) : "other bytes";
    case Verdict::ReplyOk:
        if (isWriteEcho(f))
            return "reply OK" + slave(f.address) + ", register " + hex4(f.first) + " = " + std::to_string(f.second);
        if (isWriteMultipleAnswer(f))
            return "reply OK" + slave(f.address) + ", " + std::to_string(f.second) + " registers from " + hex4(f.first) +
                   " written";
        return "reply OK" + slave(f.address) + ", " + std::to_string(f.first) + " bytes";
    case Verdict::Exception: {
        const std::string_view name = exceptionName(f.first);
        return "exception " + hex2(f.first) + " (" + (name.empty() ? "unknown" : std::string(name)) + ")" +
               slave(f.address);
    }
    case Verdict::CrcError: return "CRC error" + slave(f.address);
    case Verdict::WrongFunction:
        return "wrong function or byte count" + slave(f.address) + ", function " + hex2(f.first);
    case Verdict::WrongAddress:
        return "wrong address: slave " + std::to_string(f.first) + " answered" + slave(f.address) + " asked";
    case Verdict::ShortReply:
        return "short reply" + slave(f.address) + ", " + std::to_string(f.first) + " of " +
               std::to_string(f.second) + " bytes, then silence";
    case Verdict::NoReply: return "no reply" + slave(f.address) + ", nothing in " + std::to_string(f.first) + " ms";
    case Verdict::Unsolicited: return "bytes with no request outstanding";
    case Verdict::StrayBytes: return std::to_string(f.first) + " stray bytes before the reply" + slave(f.address);
    case Verdict::TextLine: return "text line";
    }
    return {};
}

std::string formatMilliseconds(std::chrono::nanoseconds duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

std::string traceLine(const TrafficFrame& frame)
{
    std::string line = formatUtc(frame.unixMs);
    line += frame.direction == protocol::LineChunk::Direction::Tx ? "\tTX\t" : "\tRX\t";
    line += formatBytes(frame);
    line += '\t';
    line += describeVerdict(frame);
    line += '\t';
    if (frame.responseTime)
        line += formatMilliseconds(*frame.responseTime);
    line += '\t';
    if (frame.duration)
        line += formatMilliseconds(*frame.duration);
    return line;
}

} // namespace meter::traffic
