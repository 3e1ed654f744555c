#pragma once

#include <memory>
#include <set>
#include <string>

#include <QObject>

class QSocketNotifier;

namespace meter::link {

/// SIGTERM, SIGINT and SIGHUP turned into a signal on the event loop, so that a
/// program ends as it would when asked (the port closed, its lock removed,
/// files flushed) rather than killed: the handler
/// only writes a byte into a pipe (all a signal handler may safely do), and a
/// notifier on the other end emits requested() once.
class TerminationWatch : public QObject {
    Q_OBJECT
public:
    TerminationWatch();
    ~TerminationWatch() override;

    /// Installs the handlers; false, with the reason, when the pipe cannot be made.
    bool start(std::string* error);

signals:
    void requested();

private:
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<int> m_leftAlone; ///< signals ignored from the start, kept so
};

} // namespace meter::link
