// Writes the seed corpora of the fuzz targets into the folder named on the
// command line (fuzz/corpus in the repository): replies built by the same
// frame builder the simulator uses, the faults the line can bring, and the
// texts the operator, the settings and the catalogue hand to the helpers.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "recording/csv_format.h"
#include "recording/reading_from_frame.h"
#include "registers/catalogue_texts.h"
#include "registers/text_conversions.h"

using namespace meter::protocol;
using namespace meter::recording;
using namespace meter::registers;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Registers = std::array<std::uint16_t, 35>;

// In a stream seed this byte announces what follows: a Step value makes the pair a step, and a
// second 0xF5 makes it one data byte of that value.
constexpr std::uint8_t kEscape = 0xF5; // as in reply_stream_fuzzer.cpp

// The numbers go into the seeds as they stand, so renumbering a step changes what stored seeds
// mean. None may equal kEscape, or the pair would read as a data byte.
enum Step : std::uint8_t { kRead = 0, kModeCommand = 1, kGateClosed = 2, kGateOpen = 3, kPollerRead = 4, kBeginEdit = 5 };

// Plausible values: 0x0303 decimals, 12.345 V, 1.234 A, 23.5 and -23.5 degrees,
// times, shunt range, the forced zeroing offset, Modbus output mode.
Registers liveRegisters(int address)
{
    // Value initialisation sets the registers not named below to 0.
    Registers r{};
    r[0] = static_cast<std::uint16_t>(address);
    r[2] = 0x0303;
    r[3] = 12345;
    r[4] = 1234;
    r[5] = 235;
    // 4331 is 4096 + 235: the bit worth 4096 carries the sign and the rest counts tenths, giving
    // -23.5.
    r[6] = 4331;
    r[7] = 500;
    r[8] = 567;
    r[9] = 1000;
    r[11] = 8765;
    r[20] = 125;
    r[21] = 60;
    r[24] = 500;
    r[25] = 130;
    r[26] = 150;
    r[27] = 2;
    r[30] = 2345;
    r[34] = 17;
    return r;
}

// Gives the reply as the fixed-size array that readingFromFrame takes. The 75 bytes are address,
// function, byte count, 35 registers of two bytes and two CRC bytes. The copy has no bound of its
// own, so it relies on the builder giving no more than that.
std::array<std::uint8_t, 75> frameOf(int address, const Registers& registers)
{
    const Bytes bytes = buildReadReply(address, registers);
    std::array<std::uint8_t, 75> frame{};
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return frame;
}

Bytes reply(int address, const Registers& registers)
{
    return buildReadReply(address, registers);
}

// Builds a stream seed in the order of the calls, each returning the object so that they chain.
// Where the chain starts from a temporary, out refers into it and is valid only to the end of that
// statement, which is long enough for write.
struct Stream {
    Stream& bytes(const Bytes& data)
    {
        for (std::uint8_t b : data) {
            out.push_back(b);
            // A data byte of 0xF5 is doubled, so CRC or register bytes cannot be taken for a step.
            if (b == kEscape)
                out.push_back(kEscape);
        }
        return *this;
    }
    Stream& text(const std::string& t) { return bytes(Bytes(t.begin(), t.end())); }
    Stream& step(Step s)
    {
        out.push_back(kEscape);
        out.push_back(s);
        return *this;
    }
    Bytes out;
};

void write(const std::filesystem::path& file, const Bytes& data)
{
    // Binary mode keeps line ends and 0x0A bytes unchanged on Windows. The file is replaced if it
    // exists, and closed at the end of the statement.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
}

void write(const std::filesystem::path& file, const std::string& text)
{
    // Built from iterators, so zero bytes inside the text are kept.
    write(file, Bytes(text.begin(), text.end()));
}

void writeReplySeeds(const std::filesystem::path& dir)
{
    const Bytes one = reply(1, liveRegisters(1));
    write(dir / "reply_address_1", one);

    Registers negative = liveRegisters(3);
    negative[2] = 0x3313; // current negative, second voltage with 3 decimals
    write(dir / "three_channels", Stream().step(kPollerRead).bytes(reply(1, liveRegisters(1))).step(kPollerRead)
                                      .bytes(reply(2, liveRegisters(2))).step(kPollerRead).bytes(reply(3, negative))
                                      .out);

    Bytes badCrc = one;
    // Index 73 is the first CRC byte, after 3 header and 70 register bytes. The XOR with a nonzero
    // value is sure to change it.
    badCrc[73] ^= 0x5A;
    write(dir / "crc_corrupted", Stream().bytes(badCrc).step(kRead).bytes(one).out);

    Bytes badCount = one;
    // 35 registers need 70 here. The CRC is left as computed for 70, so it no longer matches
    // either.
    badCount[2] = 68;
    write(dir / "byte_count_wrong", badCount);

    // Address 1, function 3 with its top bit set, exception code 2, then the CRC.
    const Bytes exception{0x01, 0x83, 0x02, 0xC0, 0xF1};
    write(dir / "exception_then_reply", Stream().bytes(exception).step(kRead).bytes(one).out);
    write(dir / "exception_no_read", Stream().bytes(exception).bytes(one).out);

    // The garbage ends in 0x03 0x46, the function and byte count of a real reply, so it looks like
    // the start of a frame.
    write(dir / "garbage_before_reply", Stream().bytes({0x00, 0xFF, 0x55, 0xAA, 0x03, 0x46}).bytes(one).step(kRead)
                                            .bytes(one).out);

    write(dir / "text_mode_lines",
          Stream().text("V=12.345V I=1.234A T=23.5C\r\nV=12.346V I=1.233A T=23.5C\r\n").step(kRead)
              .text("V=12.347V I=-1.230A T=-3.5C\r\n").out);

    const RequestFrame echo = buildWriteRequest(1, 12, 300);
    // The reply breaks off after 30 of its 75 bytes when the edit begins; the echo and a complete
    // reply follow.
    write(dir / "edit_echo_then_read_back",
          Stream().bytes(Bytes(one.begin(), one.begin() + 30)).step(kBeginEdit).bytes(Bytes(echo.begin(), echo.end()))
              .step(kRead).bytes(one).out);

    write(dir / "short_reply_then_read", Stream().bytes(Bytes(one.begin(), one.end() - 1)).step(kRead).bytes(one).out);
    write(dir / "two_replies_no_read", Stream().bytes(one).bytes(reply(2, liveRegisters(2))).out);
    write(dir / "mode_command_mid_reply",
          Stream().bytes(Bytes(one.begin(), one.begin() + 40)).step(kModeCommand).bytes(one).out);

    Registers odd = liveRegisters(7);
    odd[2] = 0x04FF; // decimals the table cannot show
    // The sign bit alone, with a magnitude of 0.
    odd[5] = 4096;
    odd[25] = 100;
    // The second frame is sent from address 0 while its register 0 still holds 7.
    write(dir / "foreign_address_odd_decimals", Stream().bytes(reply(7, odd)).bytes(reply(0, odd)).out);

    Registers full{};
    full.fill(0xFFFF);
    write(dir / "all_ones", Stream().step(kGateClosed).bytes(one).step(kGateOpen).bytes(reply(255, full)).out);
}

void writeTextSeeds(const std::filesystem::path& dir)
{
    // Pairs of file name and content. Some literals are split because a hex escape takes in every
    // hex digit after it: "\x80" "3" must not become one escape. The value of int_wrap is 2^32 +
    // 1, which wraps to 1 in 32 bits. The text target cuts catalogue_lists at '|' and hands the
    // four parts to loadCatalogue in this order.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"volts", "12.345V"},
        {"amperes_negative", "-1.234A"},
        {"full_width_digits", "\xEF\xBC\x91\xEF\xBC\x92"},             // １２
        {"full_width_number", "\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x95"}, // １．５
        {"ideographic_space", "\xE3\x80\x80" "3"},
        {"full_width_dollar", "\xEF\xBC\x84\xEF\xBC\x95"}, // ＄５
        {"stars_tilde", "\xE2\x98\x86\xE2\x98\x85\xEF\xBD\x9E\xEF\xBF\xA5"},
        {"hex_text", "0x1F"},
        {"interval_huge", "1e308"},
        {"interval_negative", "-5"},
        {"interval_tiny", "0.0001"},
        {"d_exponent", "1d3"},
        {"exponent_no_digits", "1e+"},
        {"int_wrap", "4294967297"},
        {"int_min", "2147483648"},
        {"blanks_sign", " \t-7"},
        {"plus", "+5"},
        {"decimal_point_only", "."},
        {"long_digits", std::string(400, '9')},
        {"truncated_utf8", "12\xE5\x9C"},
        {"invalid_utf8", "\xFF\xFE\x80" "A\xC3"},
        {"separators", "a////b//"},
        {"leading_separator", "//V//A"},
        {"caption_connect", "联机"},
        {"minutes_seconds", "2分5秒"},
        {"decimals_text", kDecimalsText},
        {"units_text", kUnitsText},
        {"maxima_text", kMaximaText},
        {"remarks_text", kRemarksText},
        {"catalogue_lists", std::string(kDecimalsText) + "|" + kUnitsText + "|" + kRemarksText + "|" + kMaximaText},
    };
    for (const auto& [name, text] : texts)
        write(dir / name, text);

    // The frame as decimal numbers, "1,3,70,...", because the text target cuts its input at commas
    // and expects a table from 75 pieces or more.
    std::string pieces;
    for (std::uint8_t b : reply(1, liveRegisters(1)))
        pieces += std::to_string(b) + ",";
    pieces.pop_back();
    write(dir / "reply_text", pieces);
}

// Address then registers, high byte first: the reading target's input.
Bytes readingGroup(int address, const Registers& registers)
{
    // A group is always 71 bytes, 1 for the address and 70 for the registers, without a CRC. 12345
    // (0x3039) goes in as 0x30, 0x39.
    Bytes group{static_cast<std::uint8_t>(address)};
    for (std::uint16_t r : registers) {
        group.push_back(static_cast<std::uint8_t>(r >> 8));
        group.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return group;
}

void writeReadingSeeds(const std::filesystem::path& dir)
{
    write(dir / "live_meter", readingGroup(1, liveRegisters(1)));
    Bytes three;
    // Six groups back to back, 426 bytes, differing only in register 2.
    for (const std::uint16_t word : {0x0303, 0x3313, 0x0202, 0x0010, 0x0414, 0xF3FF}) {
        Registers r = liveRegisters(3);
        r[2] = word;
        const Bytes group = readingGroup(3, r);
        three.insert(three.end(), group.begin(), group.end());
    }
    write(dir / "decimal_words", three);
    Registers cold = liveRegisters(2);
    cold[5] = 4096;
    cold[6] = 0xFFFF;
    cold[4] = 0;
    write(dir / "cold_and_idle", readingGroup(2, cold));
}

// A recorded file, and the ways one can come back: the first byte 1 puts our
// header in front, 0 leaves the rest as the whole file.
void writeCsvSeeds(const std::filesystem::path& dir)
{
    std::string rows;
    for (int address = 1; address <= 3; ++address) {
        // The second argument grows by 87 per address, so its last digits run 207, 294, 381.
        Reading r = readingFromFrame(frameOf(address, liveRegisters(address)), 1797923703120 + 87 * address, 0);
        rows += csvRow(r);
    }
    write(dir / "recording", "\x01" + rows);
    // Built by count, since a "\0" literal would convert to an empty string and lose the marker
    // byte.
    const std::string whole(1, '\0');
    write(dir / "whole_file", whole + csvHeader() + rows);
    write(dir / "bom_lf", whole + "\xEF\xBB\xBF" + replaceAll(csvHeader() + rows, "\r\n", "\n"));
    // Drops the last 30 characters, line end included, so the last row stops midway.
    write(dir / "cut_off", "\x01" + rows.substr(0, rows.size() - 30));
    // Takes the first row without its line end and quotes each field: 1,2 becomes "1","2".
    std::string quoted = "\"" + replaceAll(rows.substr(0, rows.find('\r')), ",", "\",\"") + "\"\r\n";
    write(dir / "quoted", "\x01" + quoted);
    // Between good rows stand a line with one field, one whose quote is not closed on it, and one
    // with two fields.
    write(dir / "bad_lines", "\x01" + rows + "x\r\n\"open,1\r\n1,2\r\n" + rows);
    write(dir / "not_ours", whole + "a,b,c\r\n1,2,3\r\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_writer CORPUS_FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto replies = root / "reply_stream_fuzzer";
    const auto texts = root / "text_helpers_fuzzer";
    // The folders must exist before the writers run, since opening a file does not create them.
    std::filesystem::create_directories(replies);
    std::filesystem::create_directories(texts);
    writeReplySeeds(replies);
    writeTextSeeds(texts);
    const auto readings = root / "reading_fuzzer";
    std::filesystem::create_directories(readings);
    writeReadingSeeds(readings);
    const auto csv = root / "csv_reader_fuzzer";
    std::filesystem::create_directories(csv);
    writeCsvSeeds(csv);
    return 0;
}
