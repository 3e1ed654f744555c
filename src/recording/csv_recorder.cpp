#include "recording/csv_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>  // std::strerror
#include <filesystem>
#include <vector>

#include "recording/output_file_rule.h"

namespace meter::recording {

namespace {

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

CsvRecorder::~CsvRecorder()
{
    stop();
}

bool CsvRecorder::start(const std::string& path, Mode mode, CsvLayout layout)
{
    stop();
    m_path = path;
    m_rows = 0;
    m_goodBytes = 0;
    m_error.clear();
    m_errno = 0;
    m_refusal = {};
    m_appended = false;
    m_layout = layout == CsvLayout::RepliesV1 ? CsvLayout::Replies : layout; // format 1 is only continued
    m_rounds.clear();
    m_state = State::Idle;

    OutputFile file = openOutputFile(
        path, &isCsvHeader,
        mode == Mode::Replace ? ExistingFile::Replace : ExistingFile::Keep);
    if (file.problem) {
        m_refusal = file.problem;
        m_errno = file.problem.errorNumber;
        m_error = "cannot record to " + fileNameOf(path) + ": it " + englishText(file.problem);
        m_state = State::Failed;
        return false;
    }
    m_fd = std::move(file.fd);
    m_state = State::Recording;
    if (file.action == OutputAction::Append) {
        m_layout = csvLayoutOf(file.firstLine).value_or(CsvLayout::Replies);
        m_appended = true;
        return continueFile();
    }
    return write(csvHeader(m_layout));
}

bool CsvRecorder::continueFile()
{
    // Keep whole lines only: a row cut off by a crash would otherwise end up
    // in the middle of the file, where the reader has to reject it. The last
    // line end is looked for from the end, a block at a time.
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0)
        return fail("cannot read", errno);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::vector<char> block(64 * 1024);
    std::uint64_t lastLineEnd = 0;
    for (std::uint64_t end = size; end > 0 && lastLineEnd == 0;) {
        const std::uint64_t begin = end > block.size() ? end - block.size() : 0;
        const ssize_t got = ::pread(m_fd.get(), block.data(), end - begin, static_cast<off_t>(begin));
        if (got < 0)
            return fail("cannot read", errno);
        for (auto i = static_cast<std::uint64_t>(got); i > 0; --i)
            if (block[i - 1] == '\n') {
                lastLineEnd = begin + i;
                break;
            }
        end = begin;
    }
    if (lastLineEnd < size && ::ftruncate(m_fd.get(), static_cast<off_t>(lastLineEnd)) != 0)
        return fail("cannot repair", errno);
    if (::lseek(m_fd.get(), static_cast<off_t>(lastLineEnd), SEEK_SET) < 0)
        return fail("cannot open", errno);
    m_goodBytes = lastLineEnd;
    return true;
}

bool CsvRecorder::append(const Reading& reading)
{
    if (m_state != State::Recording)
        return false;
    if (m_layout == CsvLayout::Rounds)
        return writeRound(m_rounds.add(reading).closed);
    if (!write(csvRow(reading, m_layout)))
        return false;
    ++m_rows;
    return true;
}

bool CsvRecorder::writeRound(const std::optional<RotationRound>& round)
{
    if (!round)
        return true;
    if (!write(csvRoundRow(*round)))
        return false;
    ++m_rows;
    return true;
}

bool CsvRecorder::write(const std::string& text)
{
    // One write a row as a rule; a short one is continued, so that a signal
    // cannot leave half a row behind.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_fd.get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int reason = n < 0 ? errno : EIO;
        if (done > 0 && ::ftruncate(m_fd.get(), static_cast<off_t>(m_goodBytes)) == 0) // a removed stick refuses
            ::lseek(m_fd.get(), static_cast<off_t>(m_goodBytes), SEEK_SET);
        return fail("cannot write", reason);
    }
    m_goodBytes += done;
    return true;
}

bool CsvRecorder::fail(const char* what, int errorNumber)
{
    m_errno = errorNumber;
    m_error = std::string(what) + " " + fileNameOf(m_path) + ": " + std::strerror(errorNumber);
    m_fd.reset();
    m_state = State::Failed;
    return false;
}

void CsvRecorder::stop()
{
    if (m_state != State::Recording)
        return;
    if (m_layout == CsvLayout::Rounds && !writeRound(m_rounds.finish()))
        return;
    // A network file system may report a failed write only at the close.
    const int fd = m_fd.release();
    if (::close(fd) != 0) {
        fail("cannot finish", errno != 0 ? errno : EIO);
        return;
    }
    m_state = State::Idle;
}

} // namespace meter::recording
