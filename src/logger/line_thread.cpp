/*
 * Runs a LoggerApp inside the thread's own event loop, keeps its exit code, and carries a stop
 * request over from other threads by a flag plus a queued signal.
 */
#include "logger/line_thread.h"

#include <QTimer>

#include "logger/logger_app.h"

namespace meter::logger {

LineThread::LineThread(LoggerPort port, bool once, PortContext context, ReadingSink& sink, link::LinkSetup linkSetup,
                       LineWatch watch, QObject* parent)
    : QThread(parent), m_port(std::move(port)), m_once(once), m_context(std::move(context)), m_sink(sink),
      m_linkSetup(std::move(linkSetup)), m_watch(std::move(watch))
{
}

void LineThread::run()
{
    LoggerApp app(m_port, m_once, m_context, m_sink, m_linkSetup, m_watch);
    connect(&app, &LoggerApp::finished, &app, [this](int code) {
        m_exitCode = code;
        quit();
    });
    // Connected before the flag is read, while requestStop() sets the flag before it emits: in
    // either order of events one of the two gets through.
    connect(this, &LineThread::stopRequested, &app, &LoggerApp::stop, Qt::QueuedConnection);
    // Asked before the connection above was made: stop at once.
    if (m_stopWanted)
        QTimer::singleShot(0, &app, &LoggerApp::stop);
    else
        QTimer::singleShot(0, &app, &LoggerApp::start);
    // The zero timers fire only inside this loop, so a run that finishes at once still has a loop
    // for quit() to end.
    exec();
}

void LineThread::requestStop()
{
    m_stopWanted = true;
    emit stopRequested();
}

} // namespace meter::logger
