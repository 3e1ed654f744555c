/*
 * Decides what may happen to a path before anything is written, then hands back an open descriptor
 * or a refusal. openOutputFile looks at the path, opens it, and looks again at the descriptor;
 * only then does it read the first line or empty the file. The descriptor belongs to a UniqueFd
 * until ready takes it over, so a refusal on the way closes it. existingContents and isNewOrEmpty
 * answer questions beforehand and change nothing, so their answers can be out of date by the time
 * of the open.
 */
#include "recording/output_file_rule.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace meter::recording {

namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

OutputFile refused(FileProblem problem)
{
    OutputFile out;
    out.problem = problem;
    return out;
}

// Reads with pread, which leaves the descriptor's offset alone. The mark goes first, then all from
// the line feed on, then a carriage return: a mark followed by "a,b\r\n1,2" gives "a,b". A failed
// read or an empty file gives an empty string.
std::string firstLineOf(int fd)
{
    std::string head(kHeadBytes, '\0');
    ssize_t got = 0;
    do
        got = ::pread(fd, head.data(), head.size(), 0);
    while (got < 0 && errno == EINTR);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (head.starts_with(kByteOrderMark))
        head.erase(0, kByteOrderMark.size());
    const std::size_t end = head.find('\n');
    if (end != std::string::npos)
        head.resize(end);
    if (!head.empty() && head.back() == '\r')
        head.pop_back();
    return head;
}

OutputFile ready(OutputAction action, int fd, std::string firstLine = {})
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    OutputFile out;
    out.action = action;
    out.fd.reset(fd);
    out.firstLine = std::move(firstLine);
    return out;
}

} // namespace

OutputFile openOutputFile(const std::string& path, OwnFileTest isOurs, ExistingFile existing)
{
    // Twice at most: a file that appears between the look and the creation
    // is looked at again as an existing one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        unsigned mode = 0;
        unsigned long long size = 0;
        const FileProblem found = inspectPath(path, mode, size);
        if (found.refusal == FileRefusal::Missing) {
            // O_EXCL makes the creation fail if anything has appeared at the path, a link
            // included, instead of opening it.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd >= 0)
                return ready(OutputAction::Create, fd);
            if (errno == EEXIST)
                continue;
            // With O_CREAT a missing last name is no error, so these two mean that something
            // earlier in the path is missing or is no folder.
            if (errno == ENOENT || errno == ENOTDIR)
                return refused({FileRefusal::MissingFolder, errno});
            return refused(problemOfError(path, errno));
        }
        if (found)
            return refused(found);
        // Without O_TRUNC, so the contents survive until the checks below have passed.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return refused(problemOfError(path, errno));
        UniqueFd owned(fd);
        // Sets size again, so the test for an empty file is about the file opened and not the one
        // seen at the path before.
        if (const FileProblem opened = inspectOpened(fd, size))
            return refused(opened);
        if (size == 0)
            return ready(OutputAction::Create, owned.release());
        if (existing == ExistingFile::Replace) {
            if (::ftruncate(fd, 0) != 0)
                return refused(problemOfError(path, errno));
            return ready(OutputAction::Replace, owned.release());
        }
        std::string line = firstLineOf(fd);
        // With no test given, no existing contents count as ours.
        if (isOurs == nullptr || !isOurs(line))
            return refused({FileRefusal::NotOurs, 0});
        // The offset is still 0, as firstLineOf does not move it; without this step the first
        // write would go over the header.
        if (::lseek(fd, 0, SEEK_END) < 0)
            return refused(problemOfError(path, errno));
        return ready(OutputAction::Append, owned.release(), std::move(line));
    }
    // Reached when the path was missing at both looks and yet taken at both creations.
    return refused({FileRefusal::SystemError, EEXIST});
}

ExistingContents existingContents(const std::string& path, OwnFileTest isOurs)
{
    unsigned mode = 0;
    unsigned long long size = 0;
    if (inspectPath(path, mode, size))
        return ExistingContents::Nothing;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() || inspectOpened(fd.get(), size) || size == 0)
        return ExistingContents::Nothing;
    // A file that cannot be opened has already been answered as Nothing; openOutputFile reports
    // its reason later.
    return isOurs != nullptr && isOurs(firstLineOf(fd.get())) ? ExistingContents::Ours : ExistingContents::Other;
}

bool isNewOrEmpty(const std::string& path)
{
    unsigned mode = 0;
    unsigned long long size = 0;
    const FileProblem found = inspectPath(path, mode, size);
    return found.refusal == FileRefusal::Missing || (!found && size == 0);
}

} // namespace meter::recording
