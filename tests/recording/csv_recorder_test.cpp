#include "recording/csv_recorder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>  // setrlimit: a real limit on the file's size

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "recording/csv_format.h"
#include "recording/csv_reader.h"
#include "temp_folder.h"

using namespace meter::recording;

namespace {

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(CsvRecorder, EveryRowIsInTheFileAsSoonAsItIsAppended)
{
    TempFolder folder;
    const std::string path = folder.file("meter-20261222-081503.csv");
    const std::vector<Reading> readings = randomReadings(50, 11);
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.start(path)) << recorder.error();
    EXPECT_EQ(recorder.state(), CsvRecorder::State::Recording);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        ASSERT_TRUE(recorder.append(readings[i]));
        // Read by another reader while the recording goes on: nothing waits in a buffer.
        if (i == 0 || i == 24) {
            const CsvContents now = readCsvFile(path);
            ASSERT_EQ(now.readings.size(), i + 1);
            EXPECT_TRUE(now.notes.empty());
        }
    }
    EXPECT_EQ(recorder.rowsWritten(), 50u);
    const CsvContents contents = readCsvFile(path);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_EQ(contents.readings, readings);
    recorder.stop();
    EXPECT_EQ(recorder.state(), CsvRecorder::State::Idle);
    EXPECT_FALSE(recorder.append(readings[0]));
    EXPECT_EQ(contentsOf(path).substr(0, csvHeader().size()), csvHeader());
}

TEST(CsvRecorder, TargetsThatCannotBeWrittenAreRefusedWithTheReason)
{
    using meter::recording::FileRefusal;
    TempFolder folder;
    struct Case {
        const char* what;
        std::string path;
        FileRefusal refusal;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"folder missing", folder.file("gone/meter.csv"), FileRefusal::MissingFolder, "its folder does not exist"},
        {"a folder", folder.path().string(), FileRefusal::Folder, "is a folder"},
        {"a device", "/dev/full", FileRefusal::Device, "is a device"},
    };
    for (const Case& c : cases) {
        CsvRecorder recorder;
        EXPECT_FALSE(recorder.start(c.path)) << c.what;
        EXPECT_EQ(recorder.state(), CsvRecorder::State::Failed) << c.what;
        EXPECT_EQ(recorder.refusal().refusal, c.refusal) << c.what << ": " << recorder.error();
        EXPECT_NE(recorder.error().find(c.said), std::string::npos) << recorder.error();
        EXPECT_FALSE(recorder.append(randomReadings(1, 1)[0])) << c.what;
    }
    CsvRecorder recorder;
    recorder.start(folder.file("gone/meter.csv"));
    EXPECT_EQ(recorder.error(), "cannot record to meter.csv: it cannot be made: its folder does not exist");
}

// Holds the process's file size limit (and ignores the signal that exceeding
// it raises) for the test's lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST(CsvRecorder, AFailedWriteStopsTheRecordingAndLeavesWholeRows)
{
    TempFolder folder;
    const std::string path = folder.file("limited.csv");
    // Same-length rows: the limit falls in the middle of the eleventh.
    std::vector<Reading> readings = randomReadings(20, 5);
    for (Reading& r : readings)
        r = readings[0];
    const std::size_t row = csvRow(readings[0]).size();
    CsvRecorder recorder;
    std::size_t accepted = 0;
    {
        FileSizeLimit limit(csvHeader().size() + 10 * row + row / 2);
        ASSERT_TRUE(limit.set());
        ASSERT_TRUE(recorder.start(path)) << recorder.error();
        for (const Reading& r : readings) {
            if (!recorder.append(r))
                break;
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 10u);
    EXPECT_EQ(recorder.rowsWritten(), 10u);
    EXPECT_EQ(recorder.state(), CsvRecorder::State::Failed);
    EXPECT_EQ(recorder.errorNumber(), EFBIG) << recorder.error();
    EXPECT_EQ(recorder.error(), std::string("cannot write limited.csv: ") + std::strerror(EFBIG));
    EXPECT_FALSE(recorder.append(readings[0])); // stays stopped, the limit gone or not

    const CsvContents contents = readCsvFile(path);
    EXPECT_EQ(contents.readings.size(), 10u);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_TRUE(contents.notes.empty()) << "the half row is cut off again";
    EXPECT_EQ(contentsOf(path).size(), csvHeader().size() + 10 * row);
}

TEST(CsvRecorder, AppendKeepsEarlierRowsAndDropsARowCutOffByACrash)
{
    TempFolder folder;
    const std::string path = folder.file("day.csv");
    const std::vector<Reading> readings = randomReadings(5, 3);
    {
        CsvRecorder first;
        ASSERT_TRUE(first.start(path));
        for (int i = 0; i < 3; ++i)
            first.append(readings[static_cast<std::size_t>(i)]);
    }
    std::ofstream(path, std::ios::binary | std::ios::app) << csvRow(readings[4]).substr(0, 40);

    CsvRecorder second;
    ASSERT_TRUE(second.start(path, CsvRecorder::Mode::Append)) << second.error();
    second.append(readings[3]);
    second.append(readings[4]);
    second.stop();
    EXPECT_EQ(second.rowsWritten(), 2u);
    const CsvContents contents = readCsvFile(path);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_TRUE(contents.notes.empty());
    EXPECT_EQ(contents.readings, readings);

    // Append to a new file writes the header like a new recording.
    CsvRecorder fresh;
    ASSERT_TRUE(fresh.start(folder.file("new.csv"), CsvRecorder::Mode::Append));
    fresh.append(readings[0]);
    fresh.stop();
    EXPECT_EQ(readCsvFile(folder.file("new.csv")).readings.size(), 1u);

    std::ofstream(folder.file("other.csv")) << "a,b,c\r\n1,2,3\r\n";
    CsvRecorder other;
    EXPECT_FALSE(other.start(folder.file("other.csv"), CsvRecorder::Mode::Append));
    EXPECT_EQ(other.state(), CsvRecorder::State::Failed);
    EXPECT_EQ(other.refusal().refusal, meter::recording::FileRefusal::NotOurs) << other.error();
    EXPECT_EQ(contentsOf(folder.file("other.csv")), "a,b,c\r\n1,2,3\r\n");
}

} // namespace

namespace {

TEST(CsvRecorder, ARecordingOfTheFirstFormatIsContinuedInItsOwnColumns)
{
    TempFolder folder;
    const std::string path = folder.file("old.csv");
    const std::vector<Reading> readings = randomReadings(4, 21);
    std::ofstream(path, std::ios::binary) << csvHeader(CsvLayout::RepliesV1) << csvRow(readings[0], CsvLayout::RepliesV1)
                                          << csvRow(readings[1], CsvLayout::RepliesV1);
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.start(path)) << recorder.error();
    EXPECT_TRUE(recorder.appended());
    EXPECT_EQ(recorder.layout(), CsvLayout::RepliesV1);
    recorder.append(readings[2]);
    recorder.append(readings[3]);
    recorder.stop();
    EXPECT_EQ(contentsOf(path), csvHeader(CsvLayout::RepliesV1) + csvRow(readings[0], CsvLayout::RepliesV1) +
                                    csvRow(readings[1], CsvLayout::RepliesV1) +
                                    csvRow(readings[2], CsvLayout::RepliesV1) +
                                    csvRow(readings[3], CsvLayout::RepliesV1));
    const CsvContents contents = readCsvFile(path);
    EXPECT_TRUE(contents.errors.empty());
    EXPECT_EQ(contents.readings, readings);
}

} // namespace

namespace {

// What a round row keeps of a reading: its instant, address and values.
Reading valuesOnly(Reading r)
{
    r.registers = {};
    return r;
}

TEST(CsvRecorder, OneRowPerRoundPutsTheMetersSideBySide)
{
    TempFolder folder;
    const std::string path = folder.file("rounds.csv");
    // Meters 1, 2, 3 in turn; meter 2 silent in the third round.
    std::vector<Reading> readings = randomReadings(12, 17);
    readings.erase(readings.begin() + 7);
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.start(path, CsvRecorder::Mode::Append, CsvLayout::Rounds)) << recorder.error();
    for (const Reading& r : readings)
        ASSERT_TRUE(recorder.append(r));
    EXPECT_EQ(recorder.rowsWritten(), 3u) << "the open round is written at the stop";
    recorder.stop();
    EXPECT_EQ(recorder.rowsWritten(), 4u);

    const std::string text = contentsOf(path);
    const std::string header = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(header.substr(0, 58), "local_time,time,unix_ms,m1_unix_ms,m1_voltage_V,m1_current");
    EXPECT_NE(header.find(",m2_voltage_V,"), std::string::npos);
    EXPECT_NE(header.find(",m3_percent,format"), std::string::npos);
    const auto thirdRound = fieldsOf(text.substr(text.find("\r\n", text.find("\r\n", text.find("\r\n") + 2) + 2) + 2));
    EXPECT_EQ(thirdRound[static_cast<std::size_t>(csvColumnIndex(CsvLayout::Rounds, "m2_voltage_V"))], "");
    EXPECT_EQ(thirdRound[2], std::to_string(readings[7].unixMs)) << "the round's instant is its last reading's";

    const CsvContents contents = readCsvFile(path);
    EXPECT_TRUE(contents.errors.empty()) << englishText(contents.errors.front());
    std::vector<Reading> expected;
    for (const Reading& r : readings)
        expected.push_back(valuesOnly(r));
    EXPECT_EQ(contents.readings, expected);
}

TEST(CsvRecorder, RoundsAskedOfARecordingOfRepliesContinueItInReplies)
{
    TempFolder folder;
    const std::string path = folder.file("replies.csv");
    const std::vector<Reading> readings = randomReadings(3, 5);
    std::ofstream(path, std::ios::binary) << csvHeader() << csvRow(readings[0]);
    CsvRecorder recorder;
    ASSERT_TRUE(recorder.start(path, CsvRecorder::Mode::Append, CsvLayout::Rounds));
    EXPECT_EQ(recorder.layout(), CsvLayout::Replies);
    recorder.append(readings[1]);
    recorder.append(readings[2]);
    recorder.stop();
    EXPECT_EQ(readCsvFile(path).readings, readings);
}

} // namespace
