#include "recording/input_file.h"

#include <fcntl.h>

#include <cerrno>

namespace meter::recording {

InputFile openInputFile(const std::string& path)
{
    InputFile file;
    unsigned mode = 0;
    if ((file.problem = inspectPath(path, mode, file.size)))
        return file;
    // O_NONBLOCK: should the path have become a FIFO since stat, open does not
    // wait for a writer; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        file.problem = problemOfError(path, errno);
        return file;
    }
    file.fd.reset(fd);
    if ((file.problem = inspectOpened(fd, file.size))) {
        file.fd.reset();
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

} // namespace meter::recording
