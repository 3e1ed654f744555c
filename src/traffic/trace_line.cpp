/*
 * Turns a logged frame into one line of tab-separated text. traceLine builds it from the smaller
 * formatters: formatUtc for the time, formatBytes for the content, describeVerdict for the meaning
 * and formatMilliseconds for the two times. isTraceLine goes the other way and recognises such a
 * line by its beginning, so a change to the time format or the direction field must be made in
 * both places.
 */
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

// The mask keeps the result at four digits, so it fits the buffer: 300 gives 0x012C.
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

} // namespace

std::string formatUtc(std::int64_t unixMs)
{
    using namespace std::chrono;
    const sys_time<milliseconds> at{milliseconds(unixMs)};
    // floor rounds towards the past, so the time of day is never negative: -1 ms gives
    // 23:59:59.999 on 1969-12-31, where truncation would give the wrong day.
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
    // Two digits and a separator for each byte, one more than needed as no space follows the last.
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
    // Every other verdict is shown in hex, and a frame without bytes gives an empty field.
    if (frame.verdict != Verdict::TextLine)
        return formatHex(frame.bytes);
    std::string text = "\"";
    for (std::uint8_t b : frame.bytes) {
        // Line ends and tabs are escaped because a raw one would break the line or shift its
        // columns.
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
    const FrameFields& n = f.fields;
    switch (f.verdict) {
    case Verdict::ReadRequest:
        return "read request" + slave(f.address) + ", first register " + hex4(n.firstRegister) + ", count " +
               std::to_string(n.registerCount);
    case Verdict::WriteRequest:
        return "write request" + slave(f.address) + ", register " + hex4(n.firstRegister) + ", value " +
               std::to_string(n.value);
    case Verdict::WriteMultipleRequest:
        return "write request" + slave(f.address) + ", " + std::to_string(n.registerCount) + " registers from " +
               hex4(n.firstRegister);
    case Verdict::ModeCommand: return "mode command";
    case Verdict::OtherRequest:
        // An address of -1 means that no valid CRC was found, so there is no slave or function to
        // name.
        return f.address >= 0 ? "other request" + slave(f.address) + ", function " + hex2(n.function) : "other bytes";
    case Verdict::ReplyOk:
        // The function byte decides which fields were filled in. A write leaves byteCount at 0, so
        // both write forms must be handled before the byte count is printed.
        if (isWriteEcho(f))
            return "reply OK" + slave(f.address) + ", register " + hex4(n.firstRegister) + " = " + std::to_string(n.value);
        if (isWriteMultipleAnswer(f))
            return "reply OK" + slave(f.address) + ", " + std::to_string(n.registerCount) + " registers from " +
                   hex4(n.firstRegister) + " written";
        return "reply OK" + slave(f.address) + ", " + std::to_string(n.byteCount) + " bytes";
    // The braces keep `name` local to this case; without them the later case labels would jump
    // past its initialisation, which C++ forbids.
    case Verdict::Exception: {
        const std::string_view name = exceptionName(n.exceptionCode);
        return "exception " + hex2(n.exceptionCode) + " (" + (name.empty() ? "unknown" : std::string(name)) + ")" +
               slave(f.address);
    }
    case Verdict::CrcError: return "CRC error" + slave(f.address);
    case Verdict::WrongFunction:
        return "wrong function or byte count" + slave(f.address) + ", function " + hex2(n.function);
    case Verdict::WrongAddress:
        // The address field holds the slave asked and answeredBy the one that replied, so both can
        // be named.
        return "wrong address: slave " + std::to_string(n.answeredBy) + " answered" + slave(f.address) + " asked";
    case Verdict::ShortReply:
        return "short reply" + slave(f.address) + ", " + std::to_string(n.byteCount) + " of " +
               std::to_string(n.expectedBytes) + " bytes, then silence";
    case Verdict::NoReply: return "no reply" + slave(f.address) + ", nothing in " + std::to_string(n.waitedMs) + " ms";
    case Verdict::Unsolicited: return "bytes with no request outstanding";
    case Verdict::StrayBytes: return std::to_string(n.byteCount) + " stray bytes before the reply" + slave(f.address);
    case Verdict::TextLine: return "text line";
    }
    // Reached only by a value outside the enumeration, as each verdict has its case above.
    return {};
}

std::string formatMilliseconds(std::chrono::nanoseconds duration)
{
    // Three decimals give whole microseconds: 3104000 ns becomes "3.104".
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
    // The tabs are written even when a time is absent, so a line has six fields and the duration
    // stays in the last.
    line += '\t';
    if (frame.responseTime)
        line += formatMilliseconds(*frame.responseTime);
    line += '\t';
    if (frame.duration)
        line += formatMilliseconds(*frame.duration);
    return line;
}

bool isTraceLine(std::string_view line)
{
    // "2026-12-22T07:45:01.123Z\tTX\t"
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ\t";
    // This makes sure that the loop and the substr below stay inside the line: 25 characters of
    // shape and 3 of direction.
    if (line.size() < kShape.size() + 3)
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        // A 'd' stands for any digit and other characters must match exactly. Ranges are not
        // checked, so a month of 99 passes.
        if (kShape[i] == 'd' ? !digit : line[i] != kShape[i])
            return false;
    }
    const std::string_view direction = line.substr(kShape.size(), 3);
    return direction == "TX\t" || direction == "RX\t";
}

} // namespace meter::traffic
