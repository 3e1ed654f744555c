#include "session/report_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace meter::session {

std::optional<std::string> writeNewFile(const std::string& path, const std::string& text)
{
    const auto failed = [&](const char* what, int error) {
        return std::string("cannot ") + what + " " + path + ": " + std::strerror(error);
    };
    // O_NONBLOCK: opening a FIFO with no reader must not hang the program.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return failed("write", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failed("write", error);
    }
    if (!S_ISREG(st.st_mode) || st.st_size != 0) {
        ::close(fd);
        return "refused to write " + path + ": " +
               (S_ISREG(st.st_mode) ? "the file is not empty" : "not a regular file");
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            return failed("write", error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return failed("write", errno);
    return std::nullopt;
}

bool isNewOrEmpty(const std::string& path)
{
    struct stat st {};
    // lstat: a link is refused by writeNewFile whatever it points at.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

ReportPaths reportPaths(const std::string& recordingPath, const std::string& kind)
{
    std::string stem = recordingPath;
    const auto slash = stem.find_last_of('/');
    const auto name = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = stem.find_last_of('.');
    // A name that starts with its only dot (".hidden") has no extension.
    if (dot != std::string::npos && dot > name)
        stem.erase(dot);
    return {stem + "." + kind + ".html", stem + "." + kind + ".md"};
}

std::optional<std::string> writeReport(const TestSession& session, const ReportContext& context, const ReportPaths& paths)
{
    const ReportDocument report = sessionReport(session, context);
    if (auto error = writeNewFile(paths.html, reportHtml(report, session)))
        return error;
    return writeNewFile(paths.markdown, reportMarkdown(report));
}

} // namespace meter::session
