#pragma once

#include <QByteArray>
#include <QString>

/// The far end of a pseudo-terminal, playing the meter: the link under test
/// opens slavePath(), the test writes and reads the master.
///
/// The slave is also held open here, in raw mode, so the line stays up while
/// the link is closed (otherwise the master sees a hang-up between opens).
class SerialPty {
public:
    SerialPty();
    ~SerialPty();
    SerialPty(const SerialPty&) = delete;
    SerialPty& operator=(const SerialPty&) = delete;

    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    QString slavePath() const { return m_slavePath; }
    int slaveFd() const { return m_slave; }

    /// Writes all bytes to the line, waiting while the line is full; false when
    /// it stays full for timeoutMs.
    bool write(const QByteArray& bytes, int timeoutMs = 10000);
    /// Reads until count bytes have come or timeoutMs has passed.
    QByteArray read(int count, int timeoutMs = 10000);
    /// Bytes written by the meter that nobody on the slave side has read yet.
    int unreadBySlave() const;
    /// Waits, without running any event loop, until exactly count bytes are
    /// unread on the slave side; 0 means the link's reader has taken them all.
    bool waitUntilSlaveHolds(int count, int timeoutMs = 10000) const;
    /// Closes the master: the line hangs up, as when a USB adapter is pulled.
    void hangUp();

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

/// Reader threads of serial links alive in this process.
int serialReaderThreads();
