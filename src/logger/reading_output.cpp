#include "logger/reading_output.h"

#include <cerrno>
#include <cstring> // std::strerror

#include "logger/influx_line.h"
#include "recording/csv_format.h"
#include "recording/reading.h"

namespace meter::logger {

ReadingOutput::~ReadingOutput()
{
    close();
}

bool ReadingOutput::open(const std::string& path, std::string* error)
{
    close();
    m_failed = false;
    m_usesRecorder = m_format == LoggerOptions::Format::Csv && !path.empty();
    if (m_usesRecorder) {
        m_name = path;
        if (m_recorder.start(path, recording::CsvRecorder::Mode::Append))
            return true;
        m_error = m_recorder.errorNumber() != 0 ? std::strerror(m_recorder.errorNumber()) : m_recorder.error();
        if (error)
            *error = m_error;
        return false;
    }
    if (path.empty()) {
        m_file = stdout;
        m_ownsFile = false;
        m_name = "stdout";
    } else {
        m_file = std::fopen(path.c_str(), "ab");
        m_name = path;
        if (!m_file) {
            m_error = std::strerror(errno);
            if (error)
                *error = m_error;
            return false;
        }
        m_ownsFile = true;
    }
    if (m_format == LoggerOptions::Format::Csv && !put(recording::csvHeader())) {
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
    if (m_failed || !m_file)
        return false;
    switch (m_format) {
    case LoggerOptions::Format::Csv: return put(recording::csvRow(reading));
    case LoggerOptions::Format::JsonLines: return put(recording::jsonLine(reading));
    case LoggerOptions::Format::Influx: return put(influxLine(port, reading));
    }
    return false;
}

bool ReadingOutput::put(const std::string& line)
{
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
    if (m_file && m_ownsFile)
        std::fclose(m_file);
    else if (m_file)
        std::fflush(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}

} // namespace meter::logger
