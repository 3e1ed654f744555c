/*
 * Writes lines to a text file and flushes each one.
 */
#include "traffic/trace_file.h"

#include <cerrno>
#include <cstring>

namespace meter::traffic {

bool TraceFile::open(const std::string& path, std::string* error)
{
    m_file.reset(std::fopen(path.c_str(), "w"));
    m_failed = false;
    if (!m_file && error)
        *error = std::strerror(errno);
    return isOpen();
}

bool TraceFile::writeLine(const std::string& line)
{
    if (!m_file || m_failed)
        return false;
    // The first failure sticks until the next open, so no later line can follow a gap or a
    // half-written line.
    m_failed = std::fputs(line.c_str(), m_file.get()) < 0 || std::fputc('\n', m_file.get()) == EOF ||
               std::fflush(m_file.get()) != 0;
    return !m_failed;
}

} // namespace meter::traffic
