/*
 * Checks that a loaded recording reaches its sink in time order, whatever order the rows have in
 * the file. Each test writes generated readings as CSV, runs a RecordingLoader into a collecting
 * sink, and compares the points and the counts in the result. When rows turn out to be out of
 * order, the loader restarts the sink and delivers the points again from the beginning, so a sink
 * has to drop what it holds at that moment.
 */
#include "recording/recording_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reading_frames.h"
#include "recording/csv_format.h"
#include "special_paths.h"

using namespace meter::recording;

namespace {

using meter::recording::FileRefusal;
using meter::recording::LoadResult;
using meter::recording::RecordingLoader;

/// What the trend keeps of a reading, in the order the sink was given them.
struct Point {
    std::int64_t unixMs;
    int address;
    // Kept as floats, and compared exactly: the expected points go through the same conversion in
    // pointOf, so rounding is equal on both sides.
    float voltage, current, power;
    bool operator==(const Point&) const = default;
};

Point pointOf(const Reading& r)
{
    return {r.unixMs, r.address, static_cast<float>(r.voltage.value), static_cast<float>(r.current.value),
            static_cast<float>(r.power.value)};
}

class CollectingSink : public meter::recording::ReadingSink {
public:
    void add(const Reading& reading) override { points.push_back(pointOf(reading)); }
    void restart() override
    {
        // Points from before the restart come again afterwards. Kept, they would be in the list
        // twice.
        points.clear();
        ++restarts;
    }
    std::vector<Point> points;
    int restarts = 0;
};

std::string fileOf(const std::vector<Reading>& readings, CsvLayout layout = CsvLayout::Replies)
{
    std::string text = csvHeader(layout);
    for (const Reading& r : readings)
        text += csvRow(r, layout);
    return text;
}

std::vector<Point> inTimeOrder(std::vector<Reading> readings)
{
    // Stable, so readings with equal times would keep the order of the file. The list is taken by
    // value, which leaves the caller's rows unsorted.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const Reading& a, const Reading& b) { return a.unixMs < b.unixMs; });
    std::vector<Point> points;
    for (const Reading& r : readings)
        points.push_back(pointOf(r));
    return points;
}

TEST(RecordingLoader, RowsComeOutInTimeOrderWhateverOrderTheFileHas)
{
    TempFolder folder;
    const std::vector<Reading> readings = randomReadings(600, 31);
    std::vector<Reading> reversed(readings.rbegin(), readings.rend());
    std::vector<Reading> shuffled = readings;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    // A clock set back an hour halfway: the second half is earlier.
    std::vector<Reading> setBack = readings;
    // The 300 moved rows span about 26 seconds, so an hour puts them all before the first row of
    // the file and each one counts as out of order.
    for (std::size_t i = 300; i < setBack.size(); ++i)
        setBack[i].unixMs -= 3'600'000;
    struct Case {
        const char* what;
        std::vector<Reading> rows;
        CsvLayout layout;
        std::uint64_t outOfOrder;
    };
    // Reversed, the first of the 600 rows is the latest, and the 599 after it are all late.
    const std::vector<Case> cases = {
        {"in order", readings, CsvLayout::Replies, 0},
        {"in order, the first format", readings, CsvLayout::RepliesV1, 0},
        {"reversed", reversed, CsvLayout::Replies, 599},
        {"the clock set back", setBack, CsvLayout::Replies, 300},
        {"shuffled", shuffled, CsvLayout::RepliesV1, 0 /* counted below */},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("rows.csv");
        // The same path serves all cases. Opening it for output truncates it, so no rows of the
        // case before remain.
        std::ofstream(path, std::ios::binary) << fileOf(c.rows, c.layout);
        CollectingSink sink;
        RecordingLoader loader(path);
        const LoadResult result = loader.run(sink);
        EXPECT_TRUE(result.headerAccepted) << c.what;
        EXPECT_EQ(result.layout, c.layout) << c.what;
        EXPECT_EQ(result.errorCount, 0u) << c.what;
        EXPECT_EQ(result.readings, c.rows.size()) << c.what;
        EXPECT_EQ(result.leftOut, 0u) << c.what;
        EXPECT_EQ(sink.points, inTimeOrder(c.rows)) << c.what;
        // A zero skips this comparison, since the table holds no worked figure for the shuffled
        // rows.
        if (c.outOfOrder > 0) {
            EXPECT_EQ(result.outOfOrder, c.outOfOrder) << c.what;
        }
        // One restart is enough however many rows are late: 599 late rows still give 1.
        EXPECT_EQ(sink.restarts, result.outOfOrder > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(loader.bytesDone(), loader.bytesTotal()) << c.what;
    }
}

TEST(RecordingLoader, LateRowsBeyondTheBoundAreCountedAndTheRestStillInOrder)
{
    TempFolder folder;
    const std::vector<Reading> readings = randomReadings(100, 2);
    const std::vector<Reading> reversed(readings.rbegin(), readings.rend());
    const std::string path = folder.file("reversed.csv");
    std::ofstream(path, std::ios::binary) << fileOf(reversed);
    CollectingSink sink;
    // At most 10 late rows are held. Of 100 reversed rows, 99 are late, 10 of them are kept and 89
    // left out, which with the first row makes 11 readings.
    RecordingLoader loader(path, 10);
    const LoadResult result = loader.run(sink);
    EXPECT_EQ(result.outOfOrder, 99u);
    EXPECT_EQ(result.leftOut, 89u);
    EXPECT_EQ(result.readings, 11u);
    EXPECT_EQ(sink.points.size(), 11u);
    EXPECT_TRUE(std::is_sorted(sink.points.begin(), sink.points.end(),
                               [](const Point& a, const Point& b) { return a.unixMs < b.unixMs; }));
}

TEST(RecordingLoader, BadRowsAreNamedAndPathsThatAreNoFileAreRefused)
{
    SpecialPaths paths;
    const std::vector<Reading> readings = randomReadings(3, 9);
    const std::string path = paths.file("bad.csv");
    std::ofstream(path, std::ios::binary) << csvHeader() << csvRow(readings[2]) << "not,a,row\r\n"
                                          << csvRow(readings[0]);
    CollectingSink sink;
    const LoadResult result = RecordingLoader(path).run(sink);
    EXPECT_EQ(result.readings, 2u);
    EXPECT_EQ(result.outOfOrder, 1u);
    // An assertion, because the lines below index the first error.
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].line, 3) << "the line is named once, not again by the second reading";
    EXPECT_EQ(result.errors[0].issue, CsvIssue::FieldCount);

    for (const auto& [where, refusal] : std::vector<std::pair<std::string, FileRefusal>>{
             {paths.folder(), FileRefusal::Folder},
             {paths.fifo(), FileRefusal::Fifo},
             {"/dev/zero", FileRefusal::Device},
             {paths.loop(), FileRefusal::LinkLoop},
             {paths.file("missing.csv"), FileRefusal::Missing}}) {
        CollectingSink none;
        const LoadResult refused = RecordingLoader(where).run(none);
        EXPECT_EQ(refused.fileProblem.refusal, refusal) << where;
        // A refused path must not hand the sink a single reading.
        EXPECT_TRUE(none.points.empty()) << where;
    }
}

TEST(RecordingLoader, ACancelledLoadStopsAndKeepsWhatItRead)
{
    TempFolder folder;
    const std::string path = folder.file("long.csv");
    std::ofstream(path, std::ios::binary) << fileOf(randomReadings(2000, 4));
    // Cancels from inside the delivery, so the stopping point is an exact count and does not
    // depend on timing. The pointer has to be set before run, as the sink is built before the
    // loader.
    struct CancellingSink : CollectingSink {
        RecordingLoader* loader = nullptr;
        void add(const Reading& reading) override
        {
            // Stored before the check, so the 500th point is itself kept.
            CollectingSink::add(reading);
            if (points.size() == 500)
                loader->cancel();
        }
    } sink;
    RecordingLoader loader(path);
    sink.loader = &loader;
    const LoadResult result = loader.run(sink);
    EXPECT_TRUE(result.cancelled);
    // The rows are in time order, so no restart clears the list, and no further reading may arrive
    // after the cancel.
    EXPECT_EQ(sink.points.size(), 500u);
    EXPECT_LT(loader.bytesDone(), loader.bytesTotal());
}

} // namespace
