#pragma once

#include <memory>
#include <mutex>

#include <QObject>

#include "link/link_setup.h"
#include "link/serial_reader.h"

#if defined(Q_OS_UNIX)
#include "link/port_lock.h"
#endif

class QEventLoop;
class QSerialPort;

namespace meter::link {

class ReaderChannel;

/// The reader on Qt SerialPort: the port is created on the reader thread, an
/// event loop runs there, and each readyRead hands what was read to the UI
/// thread at once. The path on Windows; on Unix it is chosen by the link's
/// setup (METER_SERIAL_READER=qt), so the same tests run against it.
class QtSerialReader : public SerialReader {
public:
    QtSerialReader(ReaderChannel& channel, const LinkSetup& setup);
    ~QtSerialReader() override;

    LinkStatus open(const QString& path, int baudRate) override;
    void serve() override;
    void wake() override;

private:
    void takeWork();
    void write();
    void readAvailable();
    void handleError(int error);
    bool lineHungUp() const;
    void loseDevice(const QString& reason);
    void closePort();

    ReaderChannel& m_channel;
    std::unique_ptr<QSerialPort> m_port; ///< lives on the reader thread
    QEventLoop* m_loop = nullptr;
    bool m_lost = false;
    /// Guards m_wakeTarget: wake() runs on the UI thread.
    std::mutex m_wakeMutex;
    QObject* m_wakeTarget = nullptr;
#if defined(Q_OS_UNIX)
    PortLock m_lock;
#endif
};

} // namespace meter::link
