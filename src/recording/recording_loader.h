#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "recording/csv_reader.h"
#include "recording/file_refusal.h"
#include "recording/reading.h"

namespace meter::recording {

/// Where a loaded recording goes, in time order: the trend's bounded history.
class ReadingSink {
public:
    virtual ~ReadingSink() = default;
    virtual void add(const Reading& reading) = 0;
    /// Forget what was added: the file is read again to put late rows in place.
    virtual void restart() = 0;
};

/// What loading a recorded file found.
struct LoadResult {
    /// Why the file was not opened; nothing was read then.
    FileProblem fileProblem;
    bool headerAccepted = false;
    std::optional<CsvLayout> layout;
    bool cancelled = false;
    /// Readings handed to the sink.
    std::uint64_t readings = 0;
    /// Rows earlier than a row before them: drawn in their place in time.
    std::uint64_t outOfOrder = 0;
    /// Out-of-order rows beyond what can be sorted within the memory bound:
    /// counted, not drawn.
    std::uint64_t leftOut = 0;
    std::vector<CsvProblem> errors;
    std::uint64_t errorCount = 0;
    std::vector<CsvProblem> notes;
};

/// Reads a recorded file from any path into a sink without blocking on the
/// path (openInputFile), without holding the file (a block at a time and one
/// row: CsvReader) and in time order: rows that come earlier than a row
/// before them are kept aside in a compact form, sorted, and merged in while
/// the file is read a second time. Runs on whatever thread calls run(); the
/// progress and the cancel flag may be watched and set from another.
class RecordingLoader {
public:
    /// Out-of-order rows kept to be sorted, 24 bytes each: 12 M take 288 MiB,
    /// which leaves the window within 400 MiB more (the history and the
    /// reading itself take about 20 MiB) and sorts a reversed file of ten
    /// million rows whole.
    static constexpr std::size_t kMaxLateRows = 12u << 20;

    explicit RecordingLoader(std::string path, std::size_t maxLateRows = kMaxLateRows)
        : m_path(std::move(path)), m_maxLateRows(maxLateRows) {}

    LoadResult run(ReadingSink& sink);

    /// Asks run() to stop at the next row; what was read so far stays.
    void cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    /// Bytes read and bytes to read (twice the file when it is read again).
    std::uint64_t bytesDone() const { return m_done.load(std::memory_order_relaxed); }
    std::uint64_t bytesTotal() const { return m_total.load(std::memory_order_relaxed); }

private:
    struct LateRow;
    using LateRows = std::deque<LateRow>;
    /// Lines read.
    int readInOrder(int fd, ReadingSink& sink, LoadResult& result, LateRows& late);
    void mergeLate(int fd, std::uint64_t fileSize, int lines, LateRows& late, ReadingSink& sink, LoadResult& result);

    std::string m_path;
    std::size_t m_maxLateRows;
    std::atomic<bool> m_cancel{false};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
};

} // namespace meter::recording
