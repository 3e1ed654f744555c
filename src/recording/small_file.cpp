#include "recording/small_file.h"

#include <unistd.h>

#include <cerrno>

#include "recording/input_file.h"

namespace meter::recording {

SmallFile readSmallFile(const std::string& path, std::size_t limit)
{
    SmallFile file;
    InputFile in = openInputFile(path);
    if ((file.problem = in.problem))
        return file;
    // The size at opening is only a hint: the file may grow while it is read.
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(in.fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file.problem = {FileRefusal::SystemError, errno};
            file.text.clear();
            return file;
        }
        if (n == 0)
            return file;
        file.text.append(block, static_cast<std::size_t>(n));
        if (file.text.size() > limit) {
            file.text.clear();
            file.tooLarge = true;
            return file;
        }
    }
}

} // namespace meter::recording
