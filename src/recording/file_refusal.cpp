/*
 * Turns what stat, fstat and open say about a path into one refusal code, and that code into the
 * words of a message. A look that succeeds is judged by the file type in its mode, through
 * refusalForMode; a look by path that fails is judged by its error number, through problemOfError.
 * inspectPath is for the look before open and inspectOpened for the one after it, so the second
 * judges the thing actually opened.
 */
#include "recording/file_refusal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>  // std::strerror

namespace meter::recording {

// The text has no subject, so the caller puts the path before it; None gives an empty string. The
// return after the switch serves a value outside the enumerators.
std::string englishText(const FileProblem& problem)
{
    switch (problem.refusal) {
    case FileRefusal::None:
        return {};
    case FileRefusal::Missing:
        return "does not exist";
    case FileRefusal::MissingFolder:
        return "cannot be made: its folder does not exist";
    case FileRefusal::Folder:
        return "is a folder, not a file";
    case FileRefusal::Fifo:
        return "is a named pipe (FIFO), not a regular file";
    case FileRefusal::Socket:
        return "is a socket, not a regular file";
    case FileRefusal::Device:
        return "is a device, not a regular file";
    case FileRefusal::OtherKind:
        return "is not a regular file";
    case FileRefusal::LinkLoop:
        return "is a loop of symbolic links";
    case FileRefusal::DanglingLink:
        return "is a symbolic link to nothing";
    case FileRefusal::NoPermission:
        return "cannot be used: permission denied";
    case FileRefusal::NotOurs:
        return "already holds something this program did not write; it is left as it is (choose another file, or "
               "remove it first)";
    case FileRefusal::SystemError:
        return std::string("cannot be used: ") + std::strerror(problem.errorNumber);
    }
    return {};
}

// Looks only at the file type bits, so permissions play no part. A mode from stat or fstat is that
// of a link's target; the mode of a link itself would come out as OtherKind.
FileRefusal refusalForMode(unsigned mode)
{
    if (S_ISREG(mode))
        return FileRefusal::None;
    if (S_ISDIR(mode))
        return FileRefusal::Folder;
    if (S_ISFIFO(mode))
        return FileRefusal::Fifo;
    if (S_ISSOCK(mode))
        return FileRefusal::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileRefusal::Device;
    return FileRefusal::OtherKind;
}

FileProblem problemOfError(const std::string& path, int errorNumber)
{
    switch (errorNumber) {
    case ELOOP:
        return {FileRefusal::LinkLoop, errorNumber};
    case ENOENT:
    case ENOTDIR: {
        // A link whose target is gone gives the same ENOENT as an empty place. lstat looks at the
        // link itself, so it succeeds there and tells the two apart; where it fails too, the path
        // is Missing. The caller's number is returned, as lstat may have changed errno.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return {FileRefusal::DanglingLink, errorNumber};
        return {FileRefusal::Missing, errorNumber};
    }
    case EACCES:
    case EPERM:
        return {FileRefusal::NoPermission, errorNumber};
    case EISDIR:
        return {FileRefusal::Folder, errorNumber};
    case ENXIO: // a FIFO that nobody reads, opened without waiting for one
        return {FileRefusal::Fifo, errorNumber};
    default:
        return {FileRefusal::SystemError, errorNumber};
    }
}

FileProblem inspectPath(const std::string& path, unsigned& mode, unsigned long long& size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return problemOfError(path, errno);
    // Set for a folder or a device as well, so the returned problem has to be checked before they
    // are used. When stat fails, both keep the caller's values.
    mode = st.st_mode;
    size = static_cast<unsigned long long>(st.st_size);
    return {refusalForMode(st.st_mode), 0};
}

FileProblem inspectOpened(int fd, unsigned long long& size)
{
    struct stat st {};
    // A failure here says nothing about the path, so it does not go through problemOfError.
    if (::fstat(fd, &st) != 0)
        return {FileRefusal::SystemError, errno};
    size = static_cast<unsigned long long>(st.st_size);
    return {refusalForMode(st.st_mode), 0};
}

} // namespace meter::recording
