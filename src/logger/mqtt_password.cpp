#include "logger/mqtt_password.h"

#include <cerrno>

#include <sys/stat.h>

#include "recording/small_file.h"

namespace meter::logger {

namespace {

/// A password line is short; a file far longer is not one (and /dev/zero is refused before this).
constexpr std::size_t kLongestFile = 64 * 1024;

int errorNumberOf(const recording::FileProblem& problem)
{
    using recording::FileRefusal;
    switch (problem.refusal) {
    case FileRefusal::Missing:
    case FileRefusal::DanglingLink:
        return ENOENT;
    case FileRefusal::Folder:
        return EISDIR;
    case FileRefusal::NoPermission:
        return EACCES;
    case FileRefusal::LinkLoop:
        return ELOOP;
    default:
        return problem.errorNumber != 0 ? problem.errorNumber : EINVAL;
    }
}

} // namespace

MqttPassword readMqttPassword(const std::string& file, const char* environmentValue)
{
    if (!file.empty()) {
        // A FIFO, a device or a socket is refused before any read, so that
        // nothing blocks on it or reads it without end.
        const recording::SmallFile read = recording::readSmallFile(file, kLongestFile);
        if (read.problem)
            return {std::nullopt, errorNumberOf(read.problem), false, read.problem};
        if (read.tooLarge)
            return {std::nullopt, EFBIG, false, {}};
        std::string line = read.text.substr(0, read.text.find('\n'));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        struct stat status {};
        const bool shared = ::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
        return {line, 0, shared, {}};
    }
    if (environmentValue)
        return {std::string(environmentValue), 0, false, {}};
    return {};
}

} // namespace meter::logger
