/*
 * Runs a reader's open and serve on a thread of its own and ends that thread within a bounded
 * wait. The promise passes the open's result to the starter and can be set once, so each object is
 * started once.
 */
#include "link/reader_thread.h"

#include <utility>

#include "link/reader_channel.h"
#include "link/serial_reader.h"

namespace meter::link {

namespace {

/// How long close() waits for the reader to end.
constexpr int kStopWaitMs = 5000;

} // namespace

ReaderThread::ReaderThread(std::unique_ptr<SerialReader> reader, std::shared_ptr<ReaderChannel> channel, QString path,
                           int baudRate)
    : m_reader(std::move(reader)), m_channel(std::move(channel)), m_path(std::move(path)), m_baudRate(baudRate)
{
    setObjectName(QStringLiteral("serial-reader"));
}

ReaderThread::~ReaderThread() = default;

void ReaderThread::run()
{
    const LinkStatus outcome = m_reader->open(m_path, m_baudRate);
    m_outcome.set_value(outcome);
    if (outcome.opened())
        m_reader->serve();
}

void ReaderThread::release(std::unique_ptr<ReaderThread> thread)
{
    thread->m_channel->detach();
    thread->m_channel->requestStop();
    thread->m_reader->wake();
    if (thread->wait(kStopWaitMs))
        return;
    ReaderThread* stuck = thread.release();
    QObject::connect(stuck, &QThread::finished, stuck, &QObject::deleteLater);
    // The thread may end between the timed-out wait and the connect, and its finished signal is
    // then missed. Calling deleteLater twice does no harm.
    if (stuck->isFinished())
        stuck->deleteLater();
}

} // namespace meter::link
