#include "reading_output.h"

#include <cerrno>
#include <cstring> // std::strerror

#include "recording/csv_format.h"
#include "recording/reading.h"

ReadingOutput::~ReadingOutput()
{
    close();
}

bool ReadingOutput::open(const std::string& path, std::string* error)
{
    close();
    m_failed = false;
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
    bool empty = true;
    if (m_ownsFile) {
        std::fseek(m_file, 0, SEEK_END);
        empty = std::ftell(m_file) == 0;
    }
    if (m_format == LoggerOptions::Format::Csv && empty && !put(csvHeader())) {
        if (error)
            *error = m_error;
        return false;
    }
    return true;
}

bool ReadingOutput::write(const Reading& reading)
{
    if (m_failed || !m_file)
        return false;
    return put(m_format == LoggerOptions::Format::Csv ? csvRow(reading) : jsonLine(reading));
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
    if (m_file && m_ownsFile)
        std::fclose(m_file);
    else if (m_file)
        std::fflush(m_file);
    m_file = nullptr;
    m_ownsFile = false;
}
