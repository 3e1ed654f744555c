/*
 * Runs the recorder against real files in a temporary folder and reads them back with the CSV
 * reader, so what counts is what has reached the file. start opens the target and writes the
 * header, append adds one row, and stop ends the recording. A failed start or append leaves the
 * recorder in Failed with an error number and a text, and further appends are refused. The
 * failures are real ones from the system: missing folders, a full device and a file size limit.
 */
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

// Binary mode keeps CR LF as it is, so sizes and texts can be compared byte for byte. A file that
// cannot be opened gives an empty string.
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
            // A row that was only partly written out would show up here as a note about a missing
            // line end.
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

TEST(CsvRecorder, TargetsThatCannotBeWrittenFailWithTheReason)
{
    TempFolder folder;
    struct Case {
        const char* what;
        std::string path;
        int errorNumber;
    };
    // The first two fail when the file is opened. /dev/full opens normally and refuses the write,
    // so start can report ENOSPC only if it pushes the header out to the device before it returns.
    const std::vector<Case> cases = {
        {"folder missing", folder.file("gone/meter.csv"), ENOENT},
        {"a folder", folder.path().string(), EISDIR},
        {"device full", "/dev/full", ENOSPC},
    };
    for (const Case& c : cases) {
        CsvRecorder recorder;
        EXPECT_FALSE(recorder.start(c.path)) << c.what;
        EXPECT_EQ(recorder.state(), CsvRecorder::State::Failed) << c.what;
        EXPECT_EQ(recorder.errorNumber(), c.errorNumber) << c.what << ": " << recorder.error();
        EXPECT_NE(recorder.error().find(std::strerror(c.errorNumber)), std::string::npos) << recorder.error();
        EXPECT_FALSE(recorder.append(randomReadings(1, 1)[0])) << c.what;
    }
    CsvRecorder recorder;
    recorder.start(folder.file("gone/meter.csv"));
    // The message names the file without its folder.
    EXPECT_EQ(recorder.error(), std::string("cannot create meter.csv: ") + std::strerror(ENOENT));
}

// Holds the process's file size limit (and ignores the signal that exceeding
// it raises) for the test's lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG
        // instead, which the recorder can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Lowers the soft limit alone. A process without privileges could not raise the hard limit
        // again in the destructor.
        limit.rlim_cur = bytes;
        // Kept for the test to check, since a gtest ASSERT cannot be used in a constructor.
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes first, then the handler: in the other order a write in between could end
        // the process.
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
    // The scope lifts the limit before the checks below, so that it applies to the recording
    // alone.
    std::size_t accepted = 0;
    {
        // Room for the header and ten and a half rows. The eleventh append can put half a row into
        // the file before the system refuses the rest.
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
    // Exactly ten rows: the recorder has to shorten the file again after the failed write, not
    // just stop.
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
    // The temporary stream is closed at the end of this statement, so the 40 bytes of a torn row
    // are in the file before the second recorder opens it.
    std::ofstream(path, std::ios::binary | std::ios::app) << csvRow(readings[4]).substr(0, 40);

    CsvRecorder second;
    ASSERT_TRUE(second.start(path, CsvRecorder::Mode::Append)) << second.error();
    second.append(readings[3]);
    second.append(readings[4]);
    second.stop();
    // Counts the rows of this recorder, not the three that were already there.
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
    EXPECT_NE(other.error().find("not a recording of this program"), std::string::npos);
    // A foreign file is refused before anything in it is changed.
    EXPECT_EQ(contentsOf(folder.file("other.csv")), "a,b,c\r\n1,2,3\r\n");
}

} // namespace
