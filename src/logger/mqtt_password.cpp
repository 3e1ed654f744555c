#include "logger/mqtt_password.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace meter::logger {

MqttPassword readMqttPassword(const std::string& file, const char* environmentValue)
{
    if (!file.empty()) {
        // A folder opens as a stream and fails only on reading, as an I/O error.
        if (std::error_code ec; std::filesystem::is_directory(file, ec))
            return {std::nullopt, EISDIR};
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return {std::nullopt, errno != 0 ? errno : ENOENT};
        std::string line;
        std::getline(in, line);
        if (in.bad())
            return {std::nullopt, EIO};
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        struct stat status {};
        const bool shared = ::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
        return {line, 0, shared};
    }
    if (environmentValue)
        return {std::string(environmentValue), 0};
    return {};
}

} // namespace meter::logger
