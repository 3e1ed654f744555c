/*
 * Sends each reading down one of two paths picked in open(): the CSV recorder for a CSV file, a
 * stdio stream for everything else. open() has to succeed before write() can deliver a line, and
 * both paths leave their reason for failing in m_error. Once the stream has failed, it takes no
 * more lines until the next open().
 */
#include "logger/reading_output.h"

#include <cerrno>
#include <cstring> // std::strerror

#include "logger/influx_line.h"
#include "recording/csv_format.h"
#include "recording/output_file_rule.h"
#include "recording/reading.h"

namespace meter::logger {

ReadingOutput::~ReadingOutput()
{
    close();
}

bool ReadingOutput::open(const std::string& path, std::string* error)
{
    // close() looks at m_usesRecorder to know what to end, so it has to run before the flag is set
    // for the new path.
    close();
    m_failed = false;
    m_refusal = {};
    m_usesRecorder = m_format == LoggerOptions::Format::Csv && !path.empty();
    if (m_usesRecorder) {
        m_name = path;
        if (m_recorder.start(path, recording::CsvRecorder::Mode::Append))
            return true;
        m_refusal = m_recorder.refusal();
        // The most specific reason wins: a refusal of the path, then the system's error text, then
        // the recorder's own message.
        m_error = m_refusal ? meter::recording::englishText(m_refusal)
                  : m_recorder.errorNumber() != 0 ? std::strerror(m_recorder.errorNumber())
                                                  : m_recorder.error();
        if (error)
            *error = m_error;
        return false;
    }
    if (path.empty()) {
        m_file = stdout;
        m_ownsFile = false;
        m_name = "stdout";
    } else {
        // JSON lines: the same rule as a recording, a file of ours continued.
        m_name = path;
        meter::recording::OutputFile out = meter::recording::openOutputFile(path, &recording::isJsonLinesFile);
        if (out.problem) {
            m_refusal = out.problem;
            m_error = meter::recording::englishText(out.problem);
            if (error)
                *error = m_error;
            return false;
        }
        m_file = ::fdopen(out.fd.get(), "ab");
        if (!m_file) {
            m_error = std::strerror(errno);
            if (error)
                *error = m_error;
            return false;
        }
        // fdopen takes the descriptor over only when it succeeds, so ownership is given up after
        // the check; from here on fclose closes it.
        out.fd.release();
        m_ownsFile = true;
    }
    // Standard output gets its header with the first row: a run that ends
    // before any reading (a port that cannot be opened) prints nothing a
    // script would take for an empty table.
    m_headerDue = m_format == LoggerOptions::Format::Csv && m_file == stdout;
    if (m_format == LoggerOptions::Format::Csv && !m_headerDue && !put(recording::csvHeader())) {
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

bool ReadingOutput::write(const recording::Reading& reading, const std::string& port)
{
    if (m_usesRecorder) {
        if (m_recorder.append(reading))
            return true;
        m_failed = true;
        m_error = m_recorder.errorNumber() != 0 ? std::strerror(m_recorder.errorNumber()) : m_recorder.error();
        return false;
    }
    // A failed write may have left part of a line behind, and another row would be joined to it.
    if (m_failed || !m_file)
        return false;
    if (m_headerDue) {
        m_headerDue = false;
        if (!put(recording::csvHeader()))
            return false;
    }
    switch (m_format) {
    case LoggerOptions::Format::Csv: return put(recording::csvRow(reading));
    case LoggerOptions::Format::JsonLines: return put(recording::jsonLine(reading));
    case LoggerOptions::Format::Influx:
        return put(influxLine(port, reading, m_stamps.stampNs(port, reading.address, reading.unixMs)));
    }
    return false;
}

bool ReadingOutput::put(const std::string& line)
{
    // A short write need not set errno. Clearing it keeps an older error out of the message, and
    // EIO stands in when it is still 0. The flush is part of the test because a full disk may show
    // only there.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) {
        m_error = std::strerror(errno != 0 ? errno : EIO);
        m_failed = true;
        return false;
    }
    return true;
}

void ReadingOutput::close()
{
    if (m_usesRecorder)
        m_recorder.stop();
    // Standard output belongs to the whole process and is only flushed. The null pointer set below
    // lets the destructor call close() again without closing the file twice.
    if (m_file && m_ownsFile)
        std::fclose(m_file);
    else if (m_file)
        std::fflush(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}

} // namespace meter::logger
