#pragma once

#include <atomic>

#include <QThread>

#include "logger/logger_app.h"
#include "logger/logger_options.h"
#include "logger/reading_sink.h"

namespace meter::logger {

/// One line's LoggerApp on a thread of its own, so that a slow or hung line
/// never holds up another: the app is made, started and destroyed on the
/// thread, which ends with the app's run.
class LineThread : public QThread {
    Q_OBJECT
public:
    LineThread(LoggerPort port, bool once, PortContext context, ReadingSink& sink, link::LinkSetup linkSetup,
               LineWatch watch = {}, QObject* parent = nullptr);

    /// The app's exit code once the thread has finished.
    int exitCode() const { return m_exitCode; }
    /// Asks the app to stop (it then ends the thread), whether it runs yet or not.
    void requestStop();

signals:
    void stopRequested();

protected:
    void run() override;

private:
    const LoggerPort m_port;
    const bool m_once;
    const PortContext m_context;
    ReadingSink& m_sink;
    const link::LinkSetup m_linkSetup;
    const LineWatch m_watch;
    std::atomic<int> m_exitCode{0};
    std::atomic<bool> m_stopWanted{false};
};

} // namespace meter::logger
