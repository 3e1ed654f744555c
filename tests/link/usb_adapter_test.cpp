// USB adapters as the system shows them, against made-up /sys, /dev and /proc
// trees: the FTDI latency notice after an open, the adapters present with
// their by-id names and products, the process that holds a busy port, the
// one that has an opened port open beside us (ModemManager opens new CH340
// and CP210x adapters without any lock and probes them with AT commands,
// which garble the line), and the lock that holds one device once whatever
// node it is opened by.

#include "link/serial_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "link/device_node.h"
#include "link/link_failure.h"
#include "link/port_lock.h"
#include "link/port_resolver.h"
#include "link/serial_port_list.h"
#include "../support/made_up_system.h"
#include "../support/serial_pty.h"
#include "../support/test_link_setup.h"

using namespace meter::link;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kPort = 4;
// Above the kernel's largest pid (2^22): never this test's own, nor the
// program's, which the lookup rightly passes over. A real pid such as 812
// was, now and then, the program's own.
constexpr long kHolderPid = 4200000;

/// Who has the device open besides us in the made-up /proc.
enum class Holder {
    Readable,   ///< a process whose descriptors we may read
    OwnOnly,    ///< only this process
    ClosedToUs, ///< a process whose fd folder is closed to us (another user's)
    None,       ///< nobody: other files, and links to files gone
};

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

/// A link whose port kPort is the pseudo-terminal's slave.
class PtyLink {
public:
    PtyLink(const LinkSetup& setup, const SerialPty& pty) : m_link(setup)
    {
        m_resolver.setCommandLinePort(kPort, pty.slavePath());
        m_link.setPortResolver(&m_resolver);
        m_link.setPortNumber(kPort);
    }
    SerialLink& operator*() { return m_link; }
    SerialLink* operator->() { return &m_link; }

private:
    PortResolver m_resolver;
    SerialLink m_link;
};

/// Opens the link: the statuses of `kind` it reported, after the Opened it
/// reported first; none when the open failed or did not begin so.
std::optional<QList<LinkStatus>> openAndCollect(SerialLink& link, LinkStatus::Kind kind)
{
    QSignalSpy statuses(&link, &SerialLink::statusChanged);
    if (!link.open() || statuses.isEmpty() || statuses.first().at(0).value<LinkStatus>().kind != LinkStatus::Kind::Opened)
        return std::nullopt;
    QList<LinkStatus> notices;
    for (const QList<QVariant>& emitted : statuses)
        if (emitted.at(0).value<LinkStatus>().kind == kind)
            notices << emitted.at(0).value<LinkStatus>();
    return notices;
}

/// The port works as well as without any notice: two bytes from the far end come through.
bool bytesComeThrough(SerialLink& link, SerialPty& pty)
{
    QSignalSpy bytes(&link, &SerialLink::byteReceived);
    return pty.write("ok") && QTest::qWaitFor([&] { return bytes.count() == 2; }, kWaitMs);
}

} // namespace

Q_DECLARE_METATYPE(Holder)

class UsbAdapterTest : public QObject {
    Q_OBJECT
private slots:
    void setupComesFromTheEnvironment_data();
    void setupComesFromTheEnvironment();
    void latencyNoticeOncePerOpen_data();
    void latencyNoticeOncePerOpen();
    void lockFileFollowsTheKernelsName();
    void portListNamesByIdAndProduct();
    void storedNameFollowsTheAdapterAcrossAReplug();
    void busyPortNamesTheProcessThatHasIt_data();
    void busyPortNamesTheProcessThatHasIt();
    void anotherProcessOnTheOpenedPortIsNamed_data();
    void anotherProcessOnTheOpenedPortIsNamed();
    void secondNodeOfOneDeviceIsHeldOnce_data();
    void secondNodeOfOneDeviceIsHeldOnce();
};

void UsbAdapterTest::setupComesFromTheEnvironment_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("lockDir");
    QTest::addColumn<QString>("systemRoot");
    QTest::addColumn<int>("expectedReader");
    QTest::addColumn<QString>("expectedLockDir");
    QTest::addColumn<QStringList>("expectedRoots"); ///< sys, dev, proc
    const int posix = static_cast<int>(ReaderKind::Posix);
    const int qt = static_cast<int>(ReaderKind::Qt);
    const QStringList system{QStringLiteral("/sys"), QStringLiteral("/dev"), QStringLiteral("/proc")};
    QTest::newRow("nothing set") << QString() << QString() << QString() << posix << QStringLiteral("/var/lock") << system;
    QTest::newRow("Qt's reader") << QStringLiteral("qt") << QString() << QString() << qt << QStringLiteral("/var/lock")
                                 << system;
    QTest::newRow("the POSIX reader, another lock folder")
        << QStringLiteral("posix") << QStringLiteral("/run/meter-locks") << QString() << posix
        << QStringLiteral("/run/meter-locks") << system;
    QTest::newRow("an unknown reader") << QStringLiteral("serialport") << QString() << QString() << posix
                                       << QStringLiteral("/var/lock") << system;
    QTest::newRow("a made-up system") << QString() << QString() << QStringLiteral("/build/root") << posix
                                      << QStringLiteral("/var/lock")
                                      << QStringList{QStringLiteral("/build/root/sys"), QStringLiteral("/build/root/dev"),
                                                     QStringLiteral("/build/root/proc")};
    QTest::newRow("an empty system root") << QString() << QString() << QStringLiteral("") << posix
                                          << QStringLiteral("/var/lock") << system;
}

void UsbAdapterTest::setupComesFromTheEnvironment()
{
    QFETCH(QString, reader);
    QFETCH(QString, lockDir);
    QFETCH(QString, systemRoot);
    QFETCH(int, expectedReader);
    QFETCH(QString, expectedLockDir);
    QFETCH(QStringList, expectedRoots);
    QProcessEnvironment environment;
    if (!reader.isNull())
        environment.insert(QStringLiteral("METER_SERIAL_READER"), reader);
    if (!lockDir.isNull())
        environment.insert(QStringLiteral("METER_SERIAL_LOCK_DIR"), lockDir);
    if (!systemRoot.isNull())
        environment.insert(QStringLiteral("METER_SYSTEM_ROOT"), systemRoot);
    const LinkSetup setup = LinkSetup::fromEnvironment(environment);
    QCOMPARE(static_cast<int>(setup.reader), expectedReader);
    QCOMPARE(setup.lockDirectory, expectedLockDir);
    QCOMPARE((QStringList{setup.roots.sys, setup.roots.dev, setup.roots.proc}), expectedRoots);
}

void UsbAdapterTest::latencyNoticeOncePerOpen_data()
{
    QTest::addColumn<QByteArray>("latency");
    QTest::addColumn<bool>("underBus"); ///< the timer only under bus/usb-serial/devices
    QTest::addColumn<int>("noticedMs"); ///< 0: no notice
    QTest::newRow("FTDI at its default 16 ms") << QByteArray("16\n") << false << 16;
    QTest::newRow("FTDI at 2 ms") << QByteArray("2\n") << false << 2;
    QTest::newRow("FTDI already at 1 ms") << QByteArray("1\n") << false << 0;
    QTest::newRow("no latency timer: no FTDI adapter") << QByteArray() << false << 0;
    QTest::newRow("the timer found under bus/usb-serial") << QByteArray("16\n") << true << 16;
    QTest::newRow("an unreadable timer") << QByteArray("sixteen\n") << false << 0;
}

void UsbAdapterTest::latencyNoticeOncePerOpen()
{
    QFETCH(QByteArray, latency);
    QFETCH(bool, underBus);
    QFETCH(int, noticedMs);
    MadeUpSystem system;
    QVERIFY(system.isValid());
    SerialPty pty;
    QVERIFY(pty.isValid());
    // The pseudo-terminal plays ttyUSB0: the made-up tree gives its number that name.
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB0"), QStringLiteral("FT232R USB UART"), underBus ? QByteArray() : latency,
                             deviceNumberOf(pty.slavePath())));
    if (underBus)
        QVERIFY(system.write(QStringLiteral("sys/bus/usb-serial/devices/ttyUSB0/latency_timer"), latency));

    PtyLink link(system.setup(), pty);
    for (int open = 1; open <= 2; ++open) {
        const std::optional<QList<LinkStatus>> notices = openAndCollect(*link, LinkStatus::Kind::AdapterLatency);
        QVERIFY(notices);
        if (noticedMs == 0) {
            QCOMPARE(notices->size(), 0);
        } else {
            QCOMPARE(notices->size(), 1);
            const LinkStatus notice = notices->front();
            QCOMPARE(notice.latencyMs, noticedMs);
            QCOMPARE(notice.latencyFile, system.path(QStringLiteral("sys/bus/usb-serial/devices/ttyUSB0/latency_timer")));
            QCOMPARE(notice.devicePath, pty.slavePath());
            const QString text = statusText(notice);
            QVERIFY2(text.contains(QStringLiteral("%1 ms").arg(noticedMs)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("echo 1 | sudo tee ") + notice.latencyFile), qPrintable(text));
            QCOMPARE(link->lastStatus(), notice);
        }
        QVERIFY(bytesComeThrough(*link, pty));
        link->close();
    }
}

void UsbAdapterTest::lockFileFollowsTheKernelsName()
{
    MadeUpSystem system;
    QVERIFY(system.isValid());
    SerialPty pty;
    QVERIFY(pty.isValid());
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB3"), QStringLiteral("FT232R USB UART"), {}, deviceNumberOf(pty.slavePath())));
    const PortLock lock(system.setup());
    // Whatever name the device is opened by, the lock file is the kernel's name's.
    QVERIFY(system.link(pty.slavePath(), QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0")));
    QCOMPARE(lock.lockFileName(pty.slavePath()), QStringLiteral("LCK..ttyUSB3"));
    QCOMPARE(lock.lockFileName(system.path(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0"))),
             QStringLiteral("LCK..ttyUSB3"));
    // Without a sysfs entry a pseudo-terminal is named from its number, as
    // minicom names it from its path.
    const PortLock plain(testLinkSetup());
    QString ptyName = pty.slavePath().mid(5);
    ptyName.replace(QLatin1Char('/'), QLatin1Char('_'));
    QCOMPARE(plain.lockFileName(pty.slavePath()), QStringLiteral("LCK..") + ptyName);
    // A file that is no device keeps its own name.
    QVERIFY(system.write(QStringLiteral("dev/notatty"), "x"));
    QCOMPARE(plain.lockFileName(system.path(QStringLiteral("dev/notatty"))), QStringLiteral("LCK..notatty"));
}

void UsbAdapterTest::portListNamesByIdAndProduct()
{
    MadeUpSystem system;
    QVERIFY(system.isValid());
    for (const char* node : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0"})
        QVERIFY(system.write(QStringLiteral("dev/") + QString::fromLatin1(node), {}));
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB0"), QStringLiteral("CP2102 USB to UART Bridge Controller")));
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB1"), QStringLiteral("FT232R USB UART")));
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB2"), QStringLiteral("USB-Serial Controller")));
    QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB10"), QStringLiteral("USB Serial")));
    QVERIFY(system.addUsbTty(QStringLiteral("ttyACM0"), QStringLiteral("Pico")));
    // An on-board port, no USB device behind it: not listed.
    QVERIFY(system.write(QStringLiteral("sys/class/tty/ttyS0/uevent"), "DEVNAME=ttyS0\n"));
    // udev's names: two for the FTDI adapter (by-id links are relative), and
    // one left behind by an adapter that is gone.
    const QString ftdi = QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0");
    QVERIFY(system.link(QStringLiteral("../../ttyUSB1"), ftdi));
    QVERIFY(system.link(QStringLiteral("../../ttyUSB1"), QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0-alias")));
    QVERIFY(system.link(QStringLiteral("../../ttyUSB7"), QStringLiteral("dev/serial/by-id/usb-gone-if00-port0")));

    const std::vector<SerialPortEntry> ports = listSerialPorts(system.setup().roots);
    const QString dev = canonical(system.path(QStringLiteral("dev")));
    const std::vector<SerialPortEntry> expected{
        {system.path(QStringLiteral("dev/ttyACM0")), dev + QStringLiteral("/ttyACM0"), QStringLiteral("Pico")},
        {system.path(QStringLiteral("dev/ttyUSB0")), dev + QStringLiteral("/ttyUSB0"), QStringLiteral("CP2102 USB to UART Bridge Controller")},
        {system.path(ftdi), dev + QStringLiteral("/ttyUSB1"), QStringLiteral("FT232R USB UART")},
        // By number: ttyUSB2 before ttyUSB10.
        {system.path(QStringLiteral("dev/ttyUSB2")), dev + QStringLiteral("/ttyUSB2"), QStringLiteral("USB-Serial Controller")},
        {system.path(QStringLiteral("dev/ttyUSB10")), dev + QStringLiteral("/ttyUSB10"), QStringLiteral("USB Serial")},
    };
    QCOMPARE(ports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(ports[i].path, expected[i].path);
        QCOMPARE(ports[i].node, expected[i].node);
        QCOMPARE(ports[i].product, expected[i].product);
    }
    QCOMPARE(ports[2].label(), QStringLiteral("FT232R USB UART (%1/ttyUSB1)").arg(dev));
    QCOMPARE(listSerialPorts({system.path(QStringLiteral("nothing")), system.path(QStringLiteral("nothing")), {}}).size(),
             std::size_t{0});
}

void UsbAdapterTest::storedNameFollowsTheAdapterAcrossAReplug()
{
    MadeUpSystem system;
    QVERIFY(system.isValid());
    const SystemRoots roots = system.setup().roots;
    for (const char* node : {"ttyUSB0", "ttyUSB1"})
        QVERIFY(system.write(QStringLiteral("dev/") + QString::fromLatin1(node), {}));
    const QString byId = system.path(QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0"));
    QVERIFY(system.link(QStringLiteral("../../ttyUSB0"), QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0")));

    // The node chosen is stored as its by-id name; what has none stays as it is.
    QCOMPARE(stablePortName(system.path(QStringLiteral("dev/ttyUSB0")), roots), byId);
    QCOMPARE(stablePortName(byId, roots), byId);
    QCOMPARE(stablePortName(system.path(QStringLiteral("dev/ttyUSB1")), roots), system.path(QStringLiteral("dev/ttyUSB1")));
    QCOMPARE(stablePortName(QStringLiteral("tcp://10.0.0.7"), roots), QStringLiteral("tcp://10.0.0.7"));
    QCOMPARE(stablePortName(system.path(QStringLiteral("dev/ttyUSB9")), roots), system.path(QStringLiteral("dev/ttyUSB9")));

    // Replugged, the adapter comes back as ttyUSB1: the stored name finds it there.
    QVERIFY(QFile::remove(byId));
    QVERIFY(system.link(QStringLiteral("../../ttyUSB1"), QStringLiteral("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3QW-if00-port0")));
    PortResolver resolver([](const QString&) { return false; });
    resolver.setConfiguredPort(1, byId);
    QCOMPARE(canonical(resolver.devicePathFor(1)), canonical(system.path(QStringLiteral("dev/ttyUSB1"))));
}

void UsbAdapterTest::busyPortNamesTheProcessThatHasIt_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("advice"); ///< a part of the advice for it; empty: none
    QTest::newRow("ModemManager") << QStringLiteral("ModemManager") << QStringLiteral("sudo systemctl stop ModemManager");
    QTest::newRow("brltty") << QStringLiteral("brltty") << QStringLiteral("sudo apt remove brltty");
    QTest::newRow("another program") << QStringLiteral("minicom") << QString();
}

void UsbAdapterTest::busyPortNamesTheProcessThatHasIt()
{
    QFETCH(QString, program);
    QFETCH(QString, advice);
    MadeUpSystem system;
    QVERIFY(system.isValid());
    SerialPty pty;
    QVERIFY(pty.isValid());
    // The made-up /proc: this process has the device open too (the test
    // holds the slave), which does not count; PID 4200000 has it on fd 7,
    // 4200001 has other files, a non-process folder is skipped.
    QVERIFY(system.write(QStringLiteral("proc/%1/comm").arg(QCoreApplication::applicationPid()), "usb_adapter_test\n"));
    QVERIFY(system.link(pty.slavePath(), QStringLiteral("proc/%1/fd/3").arg(QCoreApplication::applicationPid())));
    QVERIFY(system.write(QStringLiteral("proc/4200001/comm"), "bash\n"));
    QVERIFY(system.link(QStringLiteral("/dev/null"), QStringLiteral("proc/4200001/fd/0")));
    QVERIFY(system.link(QStringLiteral("/nowhere"), QStringLiteral("proc/4200001/fd/1")));
    QVERIFY(system.write(QStringLiteral("proc/sys/comm"), "not a process\n"));
    QVERIFY(system.write(QStringLiteral("proc/4200000/comm"), program.toUtf8() + '\n'));
    QVERIFY(system.link(pty.slavePath(), QStringLiteral("proc/4200000/fd/7")));

    // Something holds the port; /proc/locks of the made-up tree does not say who.
    QProcess holder;
    holder.start(QStringLiteral("flock"), {pty.slavePath(), QStringLiteral("-c"), QStringLiteral("echo held; cat")});
    QVERIFY(holder.waitForStarted(kWaitMs));
    QVERIFY(holder.waitForReadyRead(kWaitMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    PtyLink link(system.setup(), pty);
    QVERIFY(!link->open());
    const LinkStatus status = link->lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::Busy);
    QCOMPARE(status.holderProgram, program);
    QVERIFY2(status.holder.contains(program) && status.holder.contains(QStringLiteral("4200000")), qPrintable(status.holder));
    const QString text = statusText(status);
    QVERIFY2(text.contains(status.holder), qPrintable(text));
    if (advice.isEmpty())
        QVERIFY2(!text.contains(QStringLiteral("sudo")), qPrintable(text));
    else
        QVERIFY2(text.contains(advice), qPrintable(text));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(kWaitMs));
}

void UsbAdapterTest::anotherProcessOnTheOpenedPortIsNamed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<bool>("usbTty");   ///< false: the pseudo-terminal as the kernel names it
    QTest::addColumn<QString>("named"); ///< how the notice names the holder; empty: no notice
    QTest::addColumn<QString>("advice"); ///< a part of the advice; empty: none
    const QString modemManager = QStringLiteral("ModemManager");
    QTest::newRow("ModemManager probing it") << modemManager << Holder::Readable << true
                                             << QStringLiteral("ModemManager（进程 4200000）")
                                             << QStringLiteral("sudo systemctl stop ModemManager");
    QTest::newRow("brltty") << QStringLiteral("brltty") << Holder::Readable << true << QStringLiteral("brltty（进程 4200000）")
                            << QStringLiteral("sudo apt remove brltty");
    QTest::newRow("an unknown program") << QStringLiteral("cutecom") << Holder::Readable << true
                                        << QStringLiteral("cutecom（进程 4200000）") << QString();
    QTest::newRow("a process without a name") << QString() << Holder::Readable << true << QStringLiteral("进程 4200000") << QString();
    QTest::newRow("only this process") << modemManager << Holder::OwnOnly << true << QString() << QString();
    QTest::newRow("nobody: other files, links to nowhere") << modemManager << Holder::None << true << QString() << QString();
    // Root reads every process's descriptors, as it would on a real system.
    QTest::newRow("another user's process") << modemManager << Holder::ClosedToUs << true
                                            << (::geteuid() == 0 ? QStringLiteral("ModemManager（进程 4200000）") : QString())
                                            << (::geteuid() == 0 ? QStringLiteral("sudo systemctl stop ModemManager") : QString());
    // A pseudo-terminal's far end (a simulator, socat) keeps it open: that is the line.
    QTest::newRow("a pseudo-terminal's far end") << modemManager << Holder::Readable << false << QString() << QString();
}

void UsbAdapterTest::anotherProcessOnTheOpenedPortIsNamed()
{
    QFETCH(QString, program);
    QFETCH(Holder, holder);
    QFETCH(bool, usbTty);
    QFETCH(QString, named);
    QFETCH(QString, advice);
    MadeUpSystem system;
    QVERIFY(system.isValid());
    SerialPty pty;
    QVERIFY(pty.isValid());
    if (usbTty)
        QVERIFY(system.addUsbTty(QStringLiteral("ttyUSB0"), QStringLiteral("USB Serial"), {}, deviceNumberOf(pty.slavePath())));
    // Around the one that matters: this process (the test holds the slave
    // too), a shell with other files and a link to nowhere, a folder that is
    // no process.
    const long ownPid = QCoreApplication::applicationPid();
    QVERIFY(system.addProcess(ownPid, QStringLiteral("usb_adapter_test"), {pty.slavePath()}));
    QVERIFY(system.addProcess(4200001, QStringLiteral("bash"), {QStringLiteral("/dev/null"), QStringLiteral("/nowhere")}));
    QVERIFY(system.write(QStringLiteral("proc/sys/comm"), "not a process\n"));
    switch (holder) {
    case Holder::Readable:
        QVERIFY(system.addProcess(kHolderPid, program, {QStringLiteral("/dev/null"), pty.slavePath()}));
        break;
    case Holder::ClosedToUs:
        QVERIFY(system.addProcess(kHolderPid, program, {pty.slavePath()}));
        QVERIFY(QFile::setPermissions(system.path(QStringLiteral("proc/%1/fd").arg(kHolderPid)), {}));
        break;
    case Holder::None:
        QVERIFY(system.addProcess(kHolderPid, program, {QStringLiteral("/dev/null"), QStringLiteral("/gone")}));
        break;
    case Holder::OwnOnly:
        break;
    }

    PtyLink link(system.setup(), pty);
    for (int open = 1; open <= 2; ++open) {
        const std::optional<QList<LinkStatus>> notices = openAndCollect(*link, LinkStatus::Kind::SharedPort);
        QVERIFY(notices);
        if (named.isEmpty()) {
            QCOMPARE(notices->size(), 0);
        } else {
            QCOMPARE(notices->size(), 1);
            const LinkStatus notice = notices->front();
            QCOMPARE(notice.holder, named);
            QCOMPARE(notice.holderProgram, program);
            QCOMPARE(notice.devicePath, pty.slavePath());
            QCOMPARE(link->lastStatus(), notice);
            const QString text = statusText(notice);
            QVERIFY2(text.startsWith(QStringLiteral("COM4 已打开，但 %1 也打开了此端口").arg(named)), qPrintable(text));
            if (advice.isEmpty())
                QVERIFY2(!text.contains(QStringLiteral("sudo")), qPrintable(text));
            else
                QVERIFY2(text.contains(advice), qPrintable(text));
        }
        QVERIFY(bytesComeThrough(*link, pty));
        link->close();
    }
    QFile::setPermissions(system.path(QStringLiteral("proc/%1/fd").arg(kHolderPid)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void UsbAdapterTest::secondNodeOfOneDeviceIsHeldOnce_data()
{
    QTest::addColumn<bool>("kernelNodeFirst");
    QTest::newRow("the kernel's node, then a second node") << true;
    QTest::newRow("a second node, then the kernel's node") << false;
}

void UsbAdapterTest::secondNodeOfOneDeviceIsHeldOnce()
{
    QFETCH(bool, kernelNodeFirst);
    MadeUpSystem system;
    QVERIFY(system.isValid());
    // Two nodes of one device, made with mknod. A pseudo-terminal's second
    // node cannot be opened (devpts answers EIO), so the device is the null
    // device, which opens anywhere; the lock is taken as a reader takes it.
    const auto [major, minor] = deviceNumberOf(QStringLiteral("/dev/null"));
    const QString kernelNode = system.path(QStringLiteral("dev/null"));
    const QString secondNode = system.path(QStringLiteral("second-null"));
    for (const QString& node : {kernelNode, secondNode})
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(major, minor)) != 0)
            QSKIP(qPrintable(QStringLiteral("mknod cannot make a device node here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
    QVERIFY(system.write(QStringLiteral("sys/dev/char/%1:%2/uevent").arg(major).arg(minor), "MAJOR=1\nMINOR=3\nDEVNAME=null\n"));
    const LinkSetup setup = system.setup();
    const QString first = kernelNodeFirst ? kernelNode : secondNode;
    const QString second = kernelNodeFirst ? secondNode : kernelNode;

    const auto openNode = [](const QString& node) { return ::open(QFile::encodeName(node).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC); };
    PortLock holder(setup);
    QVERIFY(holder.takeLockFile(first, true).opened());
    const int holderFd = openNode(first);
    QVERIFY(holderFd >= 0);
    QVERIFY(holder.lockDescriptor(holderFd).opened());
    // One lock file, the kernel's name's.
    QCOMPARE(QDir(setup.lockDirectory).entryList(QDir::Files), QStringList{QStringLiteral("LCK..null")});

    PortLock other(setup);
    QVERIFY(other.takeLockFile(second, true).opened()); // ours: the flock decides
    const int otherFd = openNode(second);
    QVERIFY(otherFd >= 0);
    const LinkStatus refused = other.lockDescriptor(otherFd);
    QCOMPARE(refused.kind, LinkStatus::Kind::Busy);
    other.release();

    // Let go, the device is free for the other node.
    holder.unlockDescriptor(holderFd);
    holder.release();
    ::close(holderFd);
    QVERIFY(QDir(setup.lockDirectory).entryList(QDir::Files).isEmpty());
    PortLock later(setup);
    QVERIFY(later.takeLockFile(second, true).opened());
    QVERIFY(later.lockDescriptor(otherFd).opened());
    later.unlockDescriptor(otherFd);
    later.release();
    ::close(otherFd);
}

QTEST_GUILESS_MAIN(UsbAdapterTest)
#include "usb_adapter_test.moc"
