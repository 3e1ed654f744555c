#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_folder.h"

/// Paths that are no plain file, made in a test's own folder: a FIFO nobody
/// opens, a listening socket, a loop of links, a link to nothing, a file
/// nobody may read or write.
class SpecialPaths {
public:
    SpecialPaths()
    {
        ::mkfifo(fifo().c_str(), 0666);
        std::filesystem::create_symlink("loop-b", m_folder.file("loop-a"));
        std::filesystem::create_symlink("loop-a", m_folder.file("loop-b"));
        std::filesystem::create_symlink("nowhere", m_folder.file("dangling"));
        std::filesystem::create_directory(folder());
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 1);
    }
    ~SpecialPaths() { ::close(m_socket); }
    SpecialPaths(const SpecialPaths&) = delete;
    SpecialPaths& operator=(const SpecialPaths&) = delete;

    std::string file(const std::string& name) const { return m_folder.file(name); }
    std::string fifo() const { return m_folder.file("fifo"); }
    std::string socket() const { return m_folder.file("socket"); }
    std::string loop() const { return m_folder.file("loop-a"); }
    std::string dangling() const { return m_folder.file("dangling"); }
    std::string folder() const { return m_folder.file("folder"); }
    const TempFolder& temp() const { return m_folder; }

private:
    TempFolder m_folder;
    int m_socket = -1;
};

/// Runs `check` in a child process as a user without privileges (root reads
/// and writes whatever the mode bits say), so that "permission denied" is
/// real; the child's exit code (0 when check() held) is returned.
inline int asUnprivilegedUser(const std::function<bool()>& check)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}
