// The port is never shared: a program that holds it with flock(), or through
// a UUCP lock file whose process lives, keeps the link out, and the status
// names it; a lock file whose process is gone does not.

#include "link/serial_link.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "link/port_resolver.h"
#include "../support/serial_pty.h"
#include "../support/test_link_setup.h"

using namespace meter::link;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kPort = 2;

/// A fresh temporary lock folder, and the links' setup that locks there.
class LockFolder {
public:
    bool isValid() const { return m_dir.isValid(); }
    LinkSetup setup() const
    {
        LinkSetup setup = testLinkSetup();
        setup.lockDirectory = m_dir.path();
        return setup;
    }
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }
    /// Where minicom and friends look for /dev/pts/N: "LCK..pts_N".
    QString lockFileFor(const QString& devicePath) const
    {
        QString name = devicePath;
        name.remove(0, static_cast<qsizetype>(std::strlen("/dev/")));
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        return m_dir.filePath(QStringLiteral("LCK..") + name);
    }

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

/// A process that lives until it is told to end: the lock's owner.
class Sleeper {
public:
    Sleeper() { m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")}); }
    ~Sleeper()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
    bool started() { return m_process.waitForStarted(kWaitMs); }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

struct PtyLink {
    explicit PtyLink(const LinkSetup& setup) : link(setup)
    {
        resolver.setCommandLinePort(kPort, pty.slavePath());
        link.setPortResolver(&resolver);
        link.setPortNumber(kPort);
    }
    SerialPty pty;
    PortResolver resolver;
    SerialLink link;
};

} // namespace

class PortSharingTest : public QObject {
    Q_OBJECT
private slots:
    void heldWithFlockIsBusyAndNamed();
    void liveLockFileIsHonoured_data();
    void liveLockFileIsHonoured();
    void staleLockFileIsReplaced_data();
    void staleLockFileIsReplaced();
    void failedOpenLeavesNoLockFile();
    void oneDeviceUnderTwoNamesIsHeldOnce_data();
    void oneDeviceUnderTwoNamesIsHeldOnce();
};

void PortSharingTest::heldWithFlockIsBusyAndNamed()
{
    LockFolder locks;
    QVERIFY(locks.isValid());
    PtyLink t(locks.setup());
    QVERIFY(t.pty.isValid());
    // util-linux flock(1) takes LOCK_EX on the device, then runs the command.
    QProcess holder;
    holder.start(QStringLiteral("flock"), {t.pty.slavePath(), QStringLiteral("-c"), QStringLiteral("echo held; cat")});
    QVERIFY(holder.waitForStarted(kWaitMs));
    QVERIFY(holder.waitForReadyRead(kWaitMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    QVERIFY(!t.link.open());
    QVERIFY(!t.link.isOpen());
    const LinkStatus status = t.link.lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Busy);
    QCOMPARE(status.devicePath, t.pty.slavePath());
    QVERIFY2(status.holder.contains(QLatin1String("flock")), qPrintable(status.holder + QLatin1Char('/') + status.reason));
    QVERIFY(statusText(status).contains(status.holder));
    QTRY_COMPARE(serialReaderThreads(), 0);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(kWaitMs));
    QSignalSpy bytes(&t.link, &SerialLink::byteReceived);
    QVERIFY(t.link.open());
    QVERIFY(t.pty.write("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(bytes.count(), 2, kWaitMs);
}

void PortSharingTest::liveLockFileIsHonoured_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("named");
    // minicom: the PID in ten columns, its name and its user; the HDB form:
    // the PID alone; the old binary form: the PID as 4 bytes. Without a name
    // in the file, the process's own name is given.
    QTest::newRow("minicom") << "minicom" << "minicom";
    QTest::newRow("ascii PID") << "ascii" << "sleep";
    QTest::newRow("binary PID") << "binary" << "sleep";
    // A binary PID whose first byte reads as a digit is still binary.
    QTest::newRow("binary PID, a digit first") << "binary digit" << "sleep";
}

void PortSharingTest::liveLockFileIsHonoured()
{
    QFETCH(QString, format);
    QFETCH(QString, named);
    LockFolder locks;
    QVERIFY(locks.isValid());
    auto owner = std::make_unique<Sleeper>();
    QVERIFY(owner->started());
    // PIDs come in turn: within a few hundred processes one ends in 0x30..0x39.
    for (int tries = 0; format == QLatin1String("binary digit") && tries < 1000; ++tries) {
        if ((owner->pid() & 0xFF) >= '0' && (owner->pid() & 0xFF) <= '9')
            break;
        owner = std::make_unique<Sleeper>();
        QVERIFY(owner->started());
    }
    PtyLink t(locks.setup());
    QVERIFY(t.pty.isValid());
    QByteArray contents;
    if (format.startsWith(QLatin1String("binary"))) {
        const auto pid = static_cast<std::int32_t>(owner->pid());
        contents = QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid);
    } else {
        contents = QByteArray::number(owner->pid()).rightJustified(10, ' ');
        contents += format == QLatin1String("minicom") ? " minicom root\n" : "\n";
    }
    const QString lockFile = locks.lockFileFor(t.pty.slavePath());
    QVERIFY(writeFile(lockFile, contents));

    QVERIFY(!t.link.open());
    const LinkStatus status = t.link.lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Busy);
    QVERIFY2(status.holder.contains(named), qPrintable(status.holder));
    QVERIFY(status.holder.contains(QString::number(owner->pid())));
    QCOMPARE(readAll(lockFile), contents); // the owner's file is left alone
    QTRY_COMPARE(serialReaderThreads(), 0);

    QVERIFY(QFile::remove(lockFile));
    QVERIFY(t.link.open());
}

void PortSharingTest::staleLockFileIsReplaced_data()
{
    QTest::addColumn<bool>("binary");
    QTest::newRow("ascii PID") << false;
    QTest::newRow("binary PID") << true;
}

void PortSharingTest::staleLockFileIsReplaced()
{
    QFETCH(bool, binary);
    LockFolder locks;
    QVERIFY(locks.isValid());
    qint64 gonePid = 0;
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted(kWaitMs));
        gonePid = gone.processId();
        QVERIFY(gone.waitForFinished(kWaitMs));
    }
    PtyLink t(locks.setup());
    QVERIFY(t.pty.isValid());
    const auto pid = static_cast<std::int32_t>(gonePid);
    const QByteArray contents = binary ? QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid)
                                       : QByteArray::number(gonePid).rightJustified(10, ' ') + "\n";
    const QString lockFile = locks.lockFileFor(t.pty.slavePath());
    QVERIFY(writeFile(lockFile, contents));

    QVERIFY(t.link.open());
    QCOMPARE(t.link.lastStatus().kind, LinkStatus::Kind::Opened);
    const QByteArray now = readAll(lockFile);
    QVERIFY(now != contents);
    // Where the link writes a lock file of its own, it names this process, and
    // goes with the close.
    if (!now.isEmpty())
        QCOMPARE(now.trimmed().toLongLong(), QCoreApplication::applicationPid());
    t.link.close();
    QVERIFY(!QFile::exists(lockFile));
}

void PortSharingTest::failedOpenLeavesNoLockFile()
{
    // A port that cannot be opened keeps no lock file of ours, so another
    // program may take it, and a second try fails for the same reason.
    LockFolder locks;
    QVERIFY(locks.isValid());
    QTemporaryDir devices;
    QVERIFY(devices.isValid());
    const QString path = devices.filePath(QStringLiteral("ttyUSB9"));
    QVERIFY(writeFile(path, "not a serial port\n"));
    PortResolver resolver;
    resolver.setCommandLinePort(kPort, path);
    SerialLink link{locks.setup()};
    link.setPortResolver(&resolver);
    link.setPortNumber(kPort);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVERIFY(!link.open());
        const LinkStatus status = link.lastStatus();
        QVERIFY2(status.kind != LinkStatus::Kind::Busy, qPrintable(statusText(status)));
        QCOMPARE(locks.files(), QStringList());
    }
}

void PortSharingTest::oneDeviceUnderTwoNamesIsHeldOnce_data()
{
    // The first and the second opener's names for one device: its own path,
    // a long by-id-like symbolic link, a second link, a link to a link.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("path, then a link") << "device" << "usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0";
    QTest::newRow("a link, then the path") << "usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0" << "device";
    QTest::newRow("two different links") << "usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0" << "pci-0000:00:14.0-usb-0:2:1.0-port0";
    QTest::newRow("a link to a link") << "pci-0000:00:14.0-usb-0:2:1.0-port0" << "by-path-alias";
}

void PortSharingTest::oneDeviceUnderTwoNamesIsHeldOnce()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    LockFolder locks;
    QVERIFY(locks.isValid());
    SerialPty pty;
    QVERIFY(pty.isValid());
    QTemporaryDir names;
    QVERIFY(names.isValid());
    const QString byId = names.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0"));
    const QString byPath = names.filePath(QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0"));
    QVERIFY(QFile::link(pty.slavePath(), byId));
    QVERIFY(QFile::link(pty.slavePath(), byPath));
    QVERIFY(QFile::link(byPath, names.filePath(QStringLiteral("by-path-alias"))));
    const auto pathOf = [&](const QString& name) { return name == QLatin1String("device") ? pty.slavePath() : names.filePath(name); };

    PortResolver resolver;
    resolver.setCommandLinePort(1, pathOf(first));
    resolver.setCommandLinePort(2, pathOf(second));
    SerialLink holder{locks.setup()};
    holder.setPortResolver(&resolver);
    holder.setPortNumber(1);
    QVERIFY(holder.open());
    SerialLink other{locks.setup()};
    other.setPortResolver(&resolver);
    other.setPortNumber(2);
    QVERIFY2(!other.open(), "a second opener under another name shares the line");
    QCOMPARE(other.lastStatus().kind, LinkStatus::Kind::Busy);
    // Where a lock file is written, there is one, named after the device itself.
    const QStringList files = locks.files();
    QVERIFY2(files.size() <= 1, qPrintable(files.join(QLatin1Char(' '))));
    if (!files.isEmpty())
        QCOMPARE(files.front(), QFileInfo(locks.lockFileFor(pty.slavePath())).fileName());
    holder.close();
    QVERIFY(other.open());
}

QTEST_GUILESS_MAIN(PortSharingTest)
#include "port_sharing_test.moc"
