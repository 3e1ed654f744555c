// Arbitrary files through the CSV reader. Input: the first byte chooses
// whether our header is put in front of the rest (odd) or the rest is the
// whole file (even), so that most inputs reach the rows. With its top bit set
// the rest is no file but a recipe for one: valid rows with gaps between them
// (one byte a row) in an order the bytes shuffle, read by the loader that
// puts them in time order.
//
// Checked: the reader ends, every problem names a line the file has, the
// kept errors are no more than counted, nothing is read after a refused
// header, and every reading it returns writes out as a row that reads back
// as the same reading.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

#include <sys/mman.h>  // memfd_create: a file in memory, read through its path
#include <unistd.h>

#include <vector>

#include "fuzz_check.h"
#include "recording/csv_format.h"
#include "recording/csv_reader.h"
#include "recording/recording_loader.h"

using namespace meter::recording;

namespace {

struct Collected : meter::recording::ReadingSink {
    std::vector<std::pair<std::int64_t, int>> points;
    void add(const Reading& reading) override { points.emplace_back(reading.unixMs, reading.address); }
    void restart() override { points.clear(); }
};

// Checked: every row comes out, once, in time order, and the rows said to be
// out of order are those earlier than a row before them.
void loadShuffledRows(const std::uint8_t* data, std::size_t size)
{
    const std::size_t n = std::min<std::size_t>(size, 64);
    std::vector<Reading> rows(n);
    std::int64_t ms = 1797923703120;
    for (std::size_t i = 0; i < n; ++i) {
        // 0..254: that many tens of milliseconds; 255: an hour with nothing read.
        ms += data[i] == 255 ? 3'600'000 : data[i] * 10;
        Reading& r = rows[i];
        r.unixMs = r.steadyMs = ms;
        r.address = 1 + static_cast<int>(i % 3);
        r.voltage = {static_cast<double>(data[i]) / 100.0, 2};
        r.current = {-0.5, 3};
        r.power = {r.voltage.value * r.current.value, 3};
    }
    for (std::size_t i = 0; i < n; ++i)
        std::swap(rows[i], rows[(static_cast<std::size_t>(data[i]) * 7919u + i * data[(i + 1) % n]) % n]);
    std::string file = csvHeader(data[0] & 1 ? CsvLayout::RepliesV1 : CsvLayout::Replies);
    std::uint64_t late = 0;
    std::int64_t newest = INT64_MIN;
    for (const Reading& r : rows) {
        file += csvRow(r, data[0] & 1 ? CsvLayout::RepliesV1 : CsvLayout::Replies);
        if (r.unixMs < newest)
            ++late;
        newest = std::max(newest, r.unixMs);
    }
    const int fd = ::memfd_create("recording", 0);
    FUZZ_REQUIRE(fd >= 0);
    FUZZ_REQUIRE(::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()));
    Collected sink;
    const auto result = meter::recording::RecordingLoader("/proc/self/fd/" + std::to_string(fd)).run(sink);
    ::close(fd);
    FUZZ_REQUIRE(!result.fileProblem && result.headerAccepted && result.errorCount == 0);
    FUZZ_REQUIRE(result.outOfOrder == late && result.leftOut == 0 && result.readings == n);
    FUZZ_REQUIRE(sink.points.size() == n);
    std::vector<std::pair<std::int64_t, int>> expected;
    for (const Reading& r : rows)
        expected.emplace_back(r.unixMs, r.address);
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 1; i < n; ++i)
        FUZZ_REQUIRE(sink.points[i - 1].first <= sink.points[i].first);
    std::vector<std::pair<std::int64_t, int>> got = sink.points;
    std::sort(got.begin(), got.end());
    FUZZ_REQUIRE(got == expected);
}

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 0x80) {
        if (size > 1)
            loadShuffledRows(data + 1, size - 1);
        return 0;
    }
    std::string file;
    if (data[0] & 1)
        file = csvHeader();
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);

    std::istringstream in(file);
    CsvReader reader(in);
    std::size_t readings = 0;
    while (auto reading = reader.next()) {
        ++readings;
        FUZZ_REQUIRE(reader.headerAccepted());
        std::istringstream again(csvHeader() + csvRow(*reading));
        const CsvContents back = readCsv(again);
        FUZZ_REQUIRE(back.errors.empty() && back.notes.empty());
        FUZZ_REQUIRE(back.readings.size() == 1 && back.readings[0] == *reading);
        FUZZ_REQUIRE(csvRow(back.readings[0]) == csvRow(*reading));
    }
    FUZZ_REQUIRE(reader.errors().size() <= reader.errorCount());
    FUZZ_REQUIRE(reader.errors().size() <= CsvReader::kMaxKeptErrors);
    for (const CsvProblem& p : reader.errors())
        FUZZ_REQUIRE(p.line >= 1 && p.line <= std::max(reader.lines(), 1));
    for (const CsvProblem& p : reader.notes())
        FUZZ_REQUIRE(p.line >= 1 && p.line <= reader.lines());
    if (!reader.headerAccepted())
        FUZZ_REQUIRE(readings == 0 && reader.errorCount() == 1);
    return 0;
}
