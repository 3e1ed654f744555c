#include "traffic/trace_file.h"

#include <cerrno>
#include <cstring>

#include "recording/output_file_rule.h"
#include "traffic/trace_line.h"

namespace meter::traffic {

bool TraceFile::open(const std::string& path, std::string* error)
{
    m_file.reset();
    m_failed = false;
    meter::recording::OutputFile out = meter::recording::openOutputFile(path, &isTraceLine);
    if (out.problem) {
        if (error)
            *error = meter::recording::englishText(out.problem);
        return false;
    }
    m_file.reset(::fdopen(out.fd.get(), "a"));
    if (!m_file) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    out.fd.release(); // the stream owns it now
    return true;
}

bool TraceFile::writeLine(const std::string& line)
{
    if (!m_file || m_failed)
        return false;
    m_failed = std::fputs(line.c_str(), m_file.get()) < 0 || std::fputc('\n', m_file.get()) == EOF ||
               std::fflush(m_file.get()) != 0;
    return !m_failed;
}

} // namespace meter::traffic
