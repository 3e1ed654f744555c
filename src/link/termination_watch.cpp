#include "link/termination_watch.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace meter::link {

namespace {

// The one descriptor a handler can reach; set once before the handlers are.
volatile std::sig_atomic_t g_writeEnd = -1;

/// SIGHUP too: a closed terminal or a dropped ssh session would otherwise
/// kill the program with its port and files as they are.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

/// Whether `sig` was ignored when the program started: `nohup` ignores
/// SIGHUP so that the program outlives its terminal, which a handler would undo.
bool startedIgnored(int sig)
{
    struct sigaction current {};
    return sig == SIGHUP && sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationWatch::TerminationWatch() = default;

TerminationWatch::~TerminationWatch()
{
    if (m_pipe[1] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        if (!m_leftAlone.contains(sig))
            sigaction(sig, &action, nullptr);
    g_writeEnd = -1;
    m_notifier.reset();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

bool TerminationWatch::start(std::string* error)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("cannot watch for SIGTERM: ") + std::strerror(errno);
        m_pipe[0] = m_pipe[1] = -1;
        return false;
    }
    g_writeEnd = m_pipe[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
        }
        // One request is enough; a second signal while closing changes nothing.
        m_notifier->setEnabled(false);
        emit requested();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kSignals) {
        if (startedIgnored(sig))
            m_leftAlone.insert(sig);
        else
            sigaction(sig, &action, nullptr);
    }
    return true;
}

} // namespace meter::link
