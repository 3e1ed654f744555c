#include "recording/recording_loader.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <istream>
#include <limits>

#include "recording/fd_stream_buffer.h"
#include "recording/input_file.h"

namespace meter::recording {

namespace {

/// What the trend draws of a row, for a row that has to wait for its place.
struct LateRow {
    std::int64_t unixMs;
    float voltage, current, power;
    std::uint8_t address;
    std::int8_t voltageDecimals, currentDecimals, powerDecimals;
};
static_assert(sizeof(LateRow) == 24);

LateRow lateRowOf(const Reading& r)
{
    return {r.unixMs,
            static_cast<float>(r.voltage.value),
            static_cast<float>(r.current.value),
            static_cast<float>(r.power.value),
            static_cast<std::uint8_t>(r.address),
            static_cast<std::int8_t>(r.voltage.decimals),
            static_cast<std::int8_t>(r.current.decimals),
            static_cast<std::int8_t>(r.power.decimals)};
}

Reading readingOf(const LateRow& row)
{
    Reading r;
    r.unixMs = row.unixMs;
    r.steadyMs = row.unixMs;
    r.address = row.address;
    r.voltage = {row.voltage, row.voltageDecimals};
    r.current = {row.current, row.currentDecimals};
    r.power = {row.power, row.powerDecimals};
    return r;
}

} // namespace

LoadResult RecordingLoader::run(ReadingSink& sink)
{
    LoadResult result;
    InputFile file = openInputFile(m_path);
    if (file.problem) {
        result.fileProblem = file.problem;
        return result;
    }
    m_total.store(file.size, std::memory_order_relaxed);

    // The first pass hands on the rows in time order and keeps the late ones.
    // A deque, so that the late rows never sit in memory twice while it grows.
    std::deque<LateRow> late;
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    int lines = 0;
    {
        FdStreamBuffer buffer(file.fd.get());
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
                late.push_back(lateRowOf(*reading));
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
        lines = reader.lines();
    }
    if (late.empty() || result.cancelled)
        return result;

    // The second pass reads the same lines again (not what the file has grown
    // by since) and puts each late row in before the first row after it.
    // In place: a sort with a buffer would hold the late rows twice.
    std::sort(late.begin(), late.end(),
                     [](const LateRow& a, const LateRow& b) { return a.unixMs < b.unixMs; });
    m_total.store(2 * file.size, std::memory_order_relaxed);
    const std::uint64_t firstPass = m_done.load(std::memory_order_relaxed);
    if (::lseek(file.fd.get(), 0, SEEK_SET) != 0)
        return result;
    sink.restart();
    result.readings = 0;
    FdStreamBuffer buffer(file.fd.get());
    std::istream in(&buffer);
    CsvReader reader(in);
    reader.stopAfterLine(lines);
    auto next = late.begin();
    newest = std::numeric_limits<std::int64_t>::min();
    while (auto reading = reader.next()) {
        m_done.store(firstPass + buffer.bytesRead(), std::memory_order_relaxed);
        if (m_cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        if (reading->unixMs < newest)
            continue; // a late row: it comes from the sorted ones
        newest = reading->unixMs;
        for (; next != late.end() && next->unixMs <= reading->unixMs; ++next, ++result.readings)
            sink.add(readingOf(*next));
        sink.add(*reading);
        ++result.readings;
    }
    for (; next != late.end(); ++next, ++result.readings)
        sink.add(readingOf(*next));
    m_done.store(2 * file.size, std::memory_order_relaxed);
    return result;
}

} // namespace meter::recording
