#pragma once

#include <cstdint>
#include <streambuf>
#include <vector>

namespace meter::recording {

/// Reads a file descriptor in blocks for a std::istream, so that a file of
/// any size is read with one block in memory; counts the bytes it has read.
/// It does not own the descriptor.
class FdStreamBuffer : public std::streambuf {
public:
    static constexpr std::size_t kBlock = 64 * 1024;

    explicit FdStreamBuffer(int fd) : m_fd(fd), m_block(kBlock) {}

    /// Bytes taken from the file so far.
    std::uint64_t bytesRead() const { return m_read; }
    /// The system error that ended the reading early, 0 at a true end.
    int errorNumber() const { return m_errno; }

protected:
    int_type underflow() override;

private:
    int m_fd;
    std::vector<char> m_block;
    std::uint64_t m_read = 0;
    int m_errno = 0;
};

} // namespace meter::recording
