// The line of text each frame becomes, and the trace file it goes to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/trace_file.h"
#include "traffic/trace_line.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() / (std::string("trace_test_") + info->name() + "_" +
                                                           std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

TEST(TraceLine, Exchanges)
{
    TrafficLine line;
    const RequestFrame request = buildReadRequest(1);
    line.tx(request, 0);
    // The request is out 8 characters after the write; five bytes in one
    // read 3.5 ms after that: the first began five characters before it returned.
    line.rx(Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}, 8 * 1.0417 + 3.5 + 5 * 1.0417);
    line.tx(request, 100);
    line.advance(1200);
    const std::string text = "V=12.000V\tI=1.200A\r\n";
    line.rx(Bytes(text.begin(), text.end()), 1500);
    line.advance(1600);

    ASSERT_EQ(line.frames().size(), 5u);
    const std::vector<std::string> expected = {
        "2027-01-15T08:00:00.000Z\tTX\t01 03 00 00 00 23 04 13\tread request, slave 1, first register 0x0000, count "
        "35\t\t",
        "2027-01-15T08:00:00.012Z\tRX\t01 83 02 C0 F1\texception 02 (illegal data address), slave 1\t3.500\t5.208",
        "2027-01-15T08:00:00.100Z\tTX\t01 03 00 00 00 23 04 13\tread request, slave 1, first register 0x0000, count "
        "35\t\t",
        "2027-01-15T08:00:01.108Z\tRX\t\tno reply, slave 1, nothing in 1000 ms\t\t",
        "2027-01-15T08:00:01.480Z\tRX\t\"V=12.000V\\tI=1.200A\\r\\n\"\ttext line\t\t20.833",
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(traceLine(line.frames()[i]), expected[i]);
}

TEST(TraceLine, Verdicts)
{
    TrafficFrame f;
    f.address = 1;
    const struct {
        Verdict verdict;
        int first, second;
        std::string text;
    } cases[] = {
        {Verdict::WriteRequest, 0x0C, 300, "write request, slave 1, register 0x000C, value 300"},
        {Verdict::ReplyOk, 70, 0, "reply OK, slave 1, 70 bytes"},
        {Verdict::Exception, 0x07, 0, "exception 07 (unknown), slave 1"},
        {Verdict::CrcError, 0, 0, "CRC error, slave 1"},
        {Verdict::WrongFunction, 0x04, 0, "wrong function or byte count, slave 1, function 04"},
        {Verdict::WrongAddress, 4, 0, "wrong address: slave 4 answered, slave 1 asked"},
        {Verdict::ShortReply, 40, 75, "short reply, slave 1, 40 of 75 bytes, then silence"},
        {Verdict::StrayBytes, 3, 0, "3 stray bytes before the reply, slave 1"},
        {Verdict::Unsolicited, 0, 0, "bytes with no request outstanding"},
        {Verdict::ModeCommand, 0, 0, "mode command"},
    };
    for (const auto& c : cases) {
        f.verdict = c.verdict;
        f.first = c.first;
        f.second = c.second;
        EXPECT_EQ(describeVerdict(f), c.text);
    }
    // A write's echo says what it holds.
    f.verdict = Verdict::ReplyOk;
    const RequestFrame echo = buildWriteRequest(1, 0x0C, 300);
    f.bytes.assign(echo.begin(), echo.end());
    f.first = 0x0C;
    f.second = 300;
    EXPECT_EQ(describeVerdict(f), "reply OK, slave 1, register 0x000C = 300");
}

TEST(TraceLine, UtcTime)
{
    EXPECT_EQ(formatUtc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(formatUtc(951'782'400'999), "2000-02-29T00:00:00.999Z");
    EXPECT_EQ(formatUtc(1'798'761'599'123), "2026-12-31T23:59:59.123Z");
}

TEST(TraceFile, WritesEachLineAsItComes)
{
    TempDir dir;
    const auto path = dir.path() / "trace.txt";
    TraceFile trace;
    std::string error;
    ASSERT_TRUE(trace.open(path.string(), &error)) << error;
    EXPECT_TRUE(trace.writeLine("first"));
    // On disk already, while the file is still open.
    EXPECT_EQ(contentsOf(path), "first\n");
    EXPECT_TRUE(trace.writeLine("second\tline"));
    EXPECT_EQ(contentsOf(path), "first\nsecond\tline\n");
}

TEST(TraceFile, UnwritablePathsFail)
{
    TempDir dir;
    for (const auto& path : {dir.path() / "missing" / "trace.txt", dir.path()}) {
        TraceFile trace;
        std::string error;
        EXPECT_FALSE(trace.open(path.string(), &error)) << path;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(trace.writeLine("x"));
    }
}
