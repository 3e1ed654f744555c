/*
 * Refills the stream's get area with one read of at most a block whenever it has run dry, trying
 * again when a signal interrupted the read.
 */
#include "recording/fd_stream_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace meter::recording {

FdStreamBuffer::int_type FdStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // A stored error is final: even after the stream's state is cleared, the next call gives eof
    // without reading again.
    if (m_errno != 0)
        return traits_type::eof();
    ssize_t got = 0;
    do
        got = ::read(m_fd, m_block.data(), m_block.size());
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got < 0)
            m_errno = errno;
        return traits_type::eof();
    }
    m_read += static_cast<std::uint64_t>(got);
    setg(m_block.data(), m_block.data(), m_block.data() + got);
    return traits_type::to_int_type(*gptr());
}

} // namespace meter::recording
