#include "recording/recording_loader.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <istream>
#include <limits>

#include "recording/fd_stream_buffer.h"
#include "recording/input_file.h"

namespace meter::recording {

/// What the trend draws of a row, for a row that has to wait for its place.
struct RecordingLoader::LateRow {
    std::int64_t unixMs;
    float voltage, current, power;
    std::uint8_t address;
    std::int8_t voltageDecimals, currentDecimals, powerDecimals;

    static LateRow of(const Reading& r)
    {
        static_assert(sizeof(LateRow) == 24);
        return {r.unixMs,
                static_cast<float>(r.voltage.value),
                static_cast<float>(r.current.value),
                static_cast<float>(r.power.value),
                static_cast<std::uint8_t>(r.address),
                static_cast<std::int8_t>(r.voltage.decimals),
                static_cast<std::int8_t>(r.current.decimals),
                static_cast<std::int8_t>(r.power.decimals)};
    }

    Reading reading() const
    {
        Reading r;
        r.unixMs = unixMs;
        r.steadyMs = unixMs;
        r.address = address;
        r.voltage = {voltage, voltageDecimals};
        r.current = {current, currentDecimals};
        r.power = {power, powerDecimals};
        return r;
    }
};

LoadResult RecordingLoader::run(ReadingSink& sink)
{
    LoadResult result;
    InputFile file = openInputFile(m_path);
    if (file.problem) {
        result.fileProblem = file.problem;
        return result;
    }
    m_total.store(file.size, std::memory_order_relaxed);
    LateRows late;
    const int lines = readInOrder(file.fd.get(), sink, result, late);
    if (late.empty() || result.cancelled)
        return result;
    mergeLate(file.fd.get(), file.size, lines, late, sink, result);
    return result;
}

// The first pass hands on the rows in time order and keeps the late ones.
// A deque, so that the late rows never sit in memory twice while it grows.
int RecordingLoader::readInOrder(int fd, ReadingSink& sink, LoadResult& result, LateRows& late)
{
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    FdStreamBuffer buffer(fd);
    std::istream in(&buffer);
    CsvReader reader(in);
    while (auto reading = reader.next()) {
        m_done.store(buffer.bytesRead(), std::memory_order_relaxed);
        if (m_cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        if (reading->unixMs >= newest) {
            newest = reading->unixMs;
            sink.add(*reading);
            ++result.readings;
            continue;
        }
        ++result.outOfOrder;
        if (late.size() < m_maxLateRows)
            late.push_back(LateRow::of(*reading));
        else
            ++result.leftOut;
    }
    m_done.store(buffer.bytesRead(), std::memory_order_relaxed);
    result.headerAccepted = reader.headerAccepted();
    result.layout = reader.layout();
    result.errors = reader.errors();
    result.errorCount = reader.errorCount();
    result.notes = reader.notes();
    if (buffer.errorNumber() != 0) {
        CsvProblem problem;
        problem.line = reader.lines();
        problem.issue = CsvIssue::ReadFailed;
        problem.count = static_cast<std::uint64_t>(buffer.errorNumber());
        result.errors.push_back(problem);
        ++result.errorCount;
    }
    return reader.lines();
}

// The second pass reads the same lines again (not what the file has grown
// by since) and puts each late row in before the first row after it.
// In place: a sort with a buffer would hold the late rows twice.
void RecordingLoader::mergeLate(int fd, std::uint64_t fileSize, int lines, LateRows& late, ReadingSink& sink,
                                LoadResult& result)
{
    std::sort(late.begin(), late.end(),
              [](const LateRow& a, const LateRow& b) { return a.unixMs < b.unixMs; });
    m_total.store(2 * fileSize, std::memory_order_relaxed);
    const std::uint64_t firstPass = m_done.load(std::memory_order_relaxed);
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return;
    sink.restart();
    result.readings = 0;
    FdStreamBuffer buffer(fd);
    std::istream in(&buffer);
    CsvReader reader(in);
    reader.stopAfterLine(lines);
    auto next = late.begin();
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    while (auto reading = reader.next()) {
        m_done.store(firstPass + buffer.bytesRead(), std::memory_order_relaxed);
        if (m_cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return;
        }
        if (reading->unixMs < newest)
            continue; // a late row: it comes from the sorted ones
        newest = reading->unixMs;
        for (; next != late.end() && next->unixMs <= reading->unixMs; ++next, ++result.readings)
            sink.add(next->reading());
        sink.add(*reading);
        ++result.readings;
    }
    for (; next != late.end(); ++next, ++result.readings)
        sink.add(next->reading());
    m_done.store(2 * fileSize, std::memory_order_relaxed);
}

} // namespace meter::recording
