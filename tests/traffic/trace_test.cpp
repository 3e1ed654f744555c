// The line of text each frame becomes, and the trace file it goes to.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "traffic/trace_file.h"
#include "traffic/trace_line.h"
#include "traffic_line.h"

using namespace meter::protocol;
using namespace meter::traffic;

namespace {

// Reads through a stream of its own, so it sees what has reached the file and nothing still held
// in a writer's buffer. A missing file reads as empty, like an empty one.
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
        // Test name and process id together keep tests that run in parallel out of each other's
        // folders.
        m_path = std::filesystem::temp_directory_path() / (std::string("trace_test_") + info->name() + "_" +
                                                           std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }
    // The tests declare their TempDir before any TraceFile, so the trace is closed before its
    // folder goes.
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
    // The second request is out at 100 + 8.3 ms and waits 1000 ms, so by 1200 it has become a
    // no-reply frame stamped 1.108. The text at 1500 then meets no outstanding request and gets no
    // response time.
    line.advance(1200);
    const std::string text = "V=12.000V\tI=1.200A\r\n";
    line.rx(Bytes(text.begin(), text.end()), 1500);
    line.advance(1600);

    // Must stop the test on a mismatch, since the loop below indexes the frames by position.
    ASSERT_EQ(line.frames().size(), 5u);
    // An absent value leaves its column empty but keeps its tab, so every line has five. The tab
    // inside the text line is written as an escape, or it would add a sixth. The text's stamp of
    // 1.480 fits the end of its first character, 1500 - 19 * 1.0417 = 1480.2 ms, cut to whole
    // milliseconds; its 20 characters last 20.833 ms.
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
    // A case names just the fields its wording needs and leaves the rest at their defaults.
    // Exception 07 stands for a code without a name, which must still give a readable line.
    const struct {
        Verdict verdict;
        FrameFields fields;
        std::string text;
    } cases[] = {
        {Verdict::WriteRequest, {.firstRegister = 0x0C, .value = 300}, "write request, slave 1, register 0x000C, value 300"},
        {Verdict::ReplyOk, {.byteCount = 70}, "reply OK, slave 1, 70 bytes"},
        {Verdict::Exception, {.exceptionCode = 0x07}, "exception 07 (unknown), slave 1"},
        {Verdict::CrcError, {}, "CRC error, slave 1"},
        {Verdict::WrongFunction, {.function = 0x04}, "wrong function or byte count, slave 1, function 04"},
        {Verdict::WrongAddress, {.answeredBy = 4}, "wrong address: slave 4 answered, slave 1 asked"},
        {Verdict::ShortReply, {.byteCount = 40, .expectedBytes = 75}, "short reply, slave 1, 40 of 75 bytes, then silence"},
        {Verdict::StrayBytes, {.byteCount = 3}, "3 stray bytes before the reply, slave 1"},
        {Verdict::Unsolicited, {}, "bytes with no request outstanding"},
        {Verdict::ModeCommand, {}, "mode command"},
    };
    for (const auto& c : cases) {
        f.verdict = c.verdict;
        f.fields = c.fields;
        EXPECT_EQ(describeVerdict(f), c.text);
    }
    // A write's echo says what it holds.
    f.verdict = Verdict::ReplyOk;
    // Same verdict as the 70-byte case above, but the frame now carries the bytes of a write's
    // echo, and the text gives register and value instead of a byte count.
    const RequestFrame echo = buildWriteRequest(1, 0x0C, 300);
    f.bytes.assign(echo.begin(), echo.end());
    f.fields = {.firstRegister = 0x0C, .value = 300};
    EXPECT_EQ(describeVerdict(f), "reply OK, slave 1, register 0x000C = 300");
}

TEST(TraceLine, UtcTime)
{
    EXPECT_EQ(formatUtc(0), "1970-01-01T00:00:00.000Z");
    // A leap day in a century year: 2000 has one because it divides by 400. The 999 must stay in
    // the milliseconds and not round up to the next second.
    EXPECT_EQ(formatUtc(951'782'400'999), "2000-02-29T00:00:00.999Z");
    // The last second of a year, where an error in counting days would show as a wrong year.
    EXPECT_EQ(formatUtc(1'798'761'599'123), "2026-12-31T23:59:59.123Z");
}

TEST(TraceFile, WritesEachLineAsItComes)
{
    TempDir dir;
    const auto path = dir.path() / "trace.txt";
    TraceFile trace;
    std::string error;
    ASSERT_TRUE(trace.open(path.string(), &error)) << error;
    // The caller passes no line end; writeLine adds it.
    EXPECT_TRUE(trace.writeLine("first"));
    // On disk already, while the file is still open.
    EXPECT_EQ(contentsOf(path), "first\n");
    EXPECT_TRUE(trace.writeLine("second\tline"));
    EXPECT_EQ(contentsOf(path), "first\nsecond\tline\n");
}

TEST(TraceFile, OurOwnTraceIsContinuedAndAnyOtherFileLeftAlone)
{
    TempDir dir;
    const auto ours = dir.path() / "ours.txt";
    const auto notes = dir.path() / "notes.txt";
    const std::string earlier = "2026-12-22T07:45:01.123Z\tTX\t01 03 00 00 00 23 C5 D3\t\t\t\n";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // open looks at it.
    std::ofstream(ours) << earlier;
    std::ofstream(notes) << "notes about the bench\n";
    TraceFile trace;
    std::string error;
    // Success here means the first line was taken for a trace line; what follows goes after it and
    // nothing is truncated.
    ASSERT_TRUE(trace.open(ours.string(), &error)) << error;
    EXPECT_TRUE(trace.writeLine("next"));
    EXPECT_EQ(contentsOf(ours), earlier + "next\n");
    TraceFile other;
    EXPECT_FALSE(other.open(notes.string(), &error));
    EXPECT_NE(error.find("did not write"), std::string::npos) << error;
    // A refused file must keep its contents, so the check has to come before anything is written.
    EXPECT_EQ(contentsOf(notes), "notes about the bench\n");
    // The first line alone decides. The accepted one has a UTC stamp with T, milliseconds and Z,
    // then TX or RX. The second and fourth break the stamp's form, the third the direction.
    const std::vector<std::pair<const char*, bool>> firstLines = {
        {"2026-12-22T07:45:01.123Z\tRX\t01", true},
        {"2026-12-22 07:45:01.123\tTX\t01", false},
        {"2026-12-22T07:45:01.123Z\tXX\t01", false},
        {"2026-12-22T07:45:01Z\tTX\t01", false},
        {"notes", false},
    };
    for (const auto& [line, isOurs] : firstLines)
        EXPECT_EQ(isTraceLine(line), isOurs) << line;
}

TEST(TraceFile, UnwritablePathsFail)
{
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A FIFO that nobody reads: refused at once, not waited on.
    for (const auto& path : {dir.path() / "missing" / "trace.txt", dir.path(), fifo}) {
        // A fresh object and message for each path, so that an error left by the one before cannot
        // satisfy the check below.
        TraceFile trace;
        std::string error;
        EXPECT_FALSE(trace.open(path.string(), &error)) << path;
        EXPECT_FALSE(error.empty());
        // A trace that failed to open must refuse lines instead of seeming to take them.
        EXPECT_FALSE(trace.writeLine("x"));
    }
}
