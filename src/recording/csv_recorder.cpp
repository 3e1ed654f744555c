#include "recording/csv_recorder.h"

#include <cerrno>
#include <cstring>  // std::strerror
#include <filesystem>
#include <system_error>

#include "recording/csv_format.h"

namespace meter::recording {

namespace {

std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

CsvRecorder::~CsvRecorder()
{
    closeFile();
}

bool CsvRecorder::start(const std::string& path, Mode mode)
{
    stop();
    m_path = path;
    m_rows = 0;
    m_goodBytes = 0;
    m_error.clear();
    m_errno = 0;
    m_state = State::Idle;

    std::error_code ec;
    const bool keep = mode == Mode::Append && std::filesystem::file_size(path, ec) > 0 && !ec;
    if (keep)
        return openForAppend();

    errno = 0;
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr)
        return fail("cannot create", errno);
    // Unbuffered: every row goes to the kernel in one write of its own, and a
    // failed row leaves nothing behind in a buffer to be written later.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_state = State::Recording;
    return write(csvHeader());
}

bool CsvRecorder::openForAppend()
{
    // Keep whole lines only: a row cut off by a crash would otherwise end up
    // in the middle of the file, where the reader has to reject it.
    errno = 0;
    std::FILE* in = std::fopen(m_path.c_str(), "rb");
    if (in == nullptr)
        return fail("cannot open", errno);
    std::string header;
    std::uint64_t size = 0;
    std::uint64_t lastLineEnd = 0;
    bool inHeader = true;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        ++size;
        if (inHeader && header.size() < 4096)
            header += static_cast<char>(c);
        if (c == '\n') {
            lastLineEnd = size;
            inHeader = false;
        }
    }
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError)
        return fail("cannot read", EIO);
    if (header != csvHeader()) {
        m_error = "cannot append to " + fileNameOf(m_path) + ": it is not a recording of this program";
        m_state = State::Failed;
        return false;
    }
    if (lastLineEnd < size) {
        std::error_code ec;
        std::filesystem::resize_file(m_path, lastLineEnd, ec);
        if (ec)
            return fail("cannot repair", ec.value());
    }
    errno = 0;
    m_file = std::fopen(m_path.c_str(), "ab");
    if (m_file == nullptr)
        return fail("cannot open", errno);
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_goodBytes = lastLineEnd;
    m_state = State::Recording;
    return true;
}

bool CsvRecorder::append(const Reading& reading)
{
    if (m_state != State::Recording)
        return false;
    if (!write(csvRow(reading)))
        return false;
    ++m_rows;
    return true;
}

bool CsvRecorder::write(const std::string& text)
{
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), m_file);
    if (written == text.size() && std::fflush(m_file) == 0) {
        m_goodBytes += written;
        return true;
    }
    const int reason = errno != 0 ? errno : EIO;
    if (written > 0) {
        std::error_code ec;
        std::filesystem::resize_file(m_path, m_goodBytes, ec); // best effort: a removed stick refuses
    }
    return fail("cannot write", reason);
}

bool CsvRecorder::fail(const char* what, int errorNumber)
{
    m_errno = errorNumber;
    m_error = std::string(what) + " " + fileNameOf(m_path) + ": " + std::strerror(errorNumber);
    closeFile();
    m_state = State::Failed;
    return false;
}

void CsvRecorder::stop()
{
    if (m_state != State::Recording)
        return;
    // A network file system may report a failed write only at the close.
    errno = 0;
    if (!closeFile()) {
        fail("cannot finish", errno != 0 ? errno : EIO);
        return;
    }
    m_state = State::Idle;
}

bool CsvRecorder::closeFile()
{
    if (m_file == nullptr)
        return true;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return closed;
}

} // namespace meter::recording
