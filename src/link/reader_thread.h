#pragma once

#include <future>
#include <memory>

#include <QString>
#include <QThread>

#include "link/link_failure.h"

namespace meter::link {

class ReaderChannel;
class SerialReader;

/// The thread a SerialReader runs on during one open: it opens the device,
/// reports how that went, and serves until told to stop. Owns the reader; the
/// channel it shares with the link.
class ReaderThread : public QThread {
public:
    ReaderThread(std::unique_ptr<SerialReader> reader, std::shared_ptr<ReaderChannel> channel, QString path,
                 int baudRate);
    ~ReaderThread() override;

    std::future<LinkStatus> openOutcome() { return m_outcome.get_future(); }
    SerialReader& reader() { return *m_reader; }

    /// Lets go of a reader thread: the link's hooks are cleared, so the thread
    /// cannot reach the link any more, then the reader is told to stop and the
    /// thread joined. One stuck in the system is left to end on its own and
    /// delete itself.
    static void release(std::unique_ptr<ReaderThread> thread);

protected:
    void run() override;

private:
    std::unique_ptr<SerialReader> m_reader;
    std::shared_ptr<ReaderChannel> m_channel;
    QString m_path;
    int m_baudRate;
    std::promise<LinkStatus> m_outcome;
};

} // namespace meter::link
