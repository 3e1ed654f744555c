#include "link/serial_link.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <thread>

#include "link/port_resolver.h"
#include "../support/test_link_setup.h"
#include "protocol/request_frame.h"
#include "../../measure/process_memory.h"
#include "../support/serial_pty.h"

#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace meter::link;
using namespace meter::measure;
using namespace meter::protocol;

namespace {

constexpr int kWaitMs = 10000;
constexpr int kPort = 3;

/// One run of this test (see CMakeLists.txt) has the links read on the
/// test's own thread, as meter-log's line thread does: no reader thread then.
bool readsOnCaller()
{
    return qEnvironmentVariableIsSet("METER_TEST_READ_ON_CALLER");
}

SerialLink& asThisRunReads(SerialLink& link)
{
    link.setReadOnCallerThread(readsOnCaller());
    return link;
}

int readerThreadsWhileOpen()
{
    return readsOnCaller() ? 0 : 1;
}

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(static_cast<char>(value));
    return bytes;
}

LinkStatus statusAt(const QSignalSpy& spy, qsizetype i)
{
    return spy.at(i).at(0).value<LinkStatus>();
}

/// A link whose COM port is a fresh pseudo-terminal, with every delivered byte
/// recorded.
struct PtyLink {
    PtyLink()
    {
        asThisRunReads(link);
        resolver.setCommandLinePort(kPort, pty.slavePath());
        link.setPortResolver(&resolver);
        link.setPortNumber(kPort);
        QObject::connect(&link, &SerialLink::byteReceived, &link, [this](quint8 byte) {
            received.append(static_cast<char>(byte));
            if (QThread::currentThread() != link.thread())
                ++offThreadDeliveries;
        });
    }

    SerialPty pty;
    PortResolver resolver;
    SerialLink link{testLinkSetup()};
    QByteArray received;
    int offThreadDeliveries = 0;
};

/// Runs the test process as "nobody" while it exists (when it is root), so that
/// the device's access bits apply to it.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser() : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot)
            m_switched = ::seteuid(65534) == 0;
    }
    ~AsUnprivilegedUser()
    {
        if (m_switched)
            (void)::seteuid(0);
    }
    bool ok() const { return !m_wasRoot || m_switched; }

private:
    bool m_wasRoot;
    bool m_switched = false;
};

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void opensAndClosesWithStatus();
    void failedOpenLeavesNothingRunning_data();
    void failedOpenLeavesNothingRunning();
    void portNumberAndBaudRateAreClamped();
    void everyByteArrivesOnceInOrderOnTheUiThread();
    void sendPutsExactlyTheBytesOnTheLine();
    void sendFailsWhenClosed();
    void listenOnlyReadsButNeverWrites();
    void bytesArrivingWhileTheUiIsBlockedFollowInOrder();
    void closeDropsUndeliveredBytes_data();
    void closeDropsUndeliveredBytes();
    void deletingTheLinkInAHandlerEndsTheBatch();
    void unreadInputIsDiscardedBeforeAWrite();
    void answersOfKnownLengthArriveWholeShortOnesToo();
    void chunksReportTheLineInOrderWithTheReadersTimes();
    void floodIsBoundedCountedAndReported();
    void pacedReplyShowsItsFirstByteAtOnceWhenWanted_data();
    void pacedReplyShowsItsFirstByteAtOnceWhenWanted();
    void bytesThatCameDuringTheRestAreReadBeforeTheFlush();
    void hangUpClosesTheLinkWithoutSpinning();
    void portHeldElsewhereIsBusy_data();
    void portHeldElsewhereIsBusy();
    void permissionDeniedNamesTheOwningGroup_data();
    void permissionDeniedNamesTheOwningGroup();
};

void SerialLinkTest::init()
{
    // A joined reader's system thread ends a moment after QThread::wait()
    // returns, so one from the test before may still be on its way out.
    QTRY_COMPARE(serialReaderThreads(), 0);
}

void SerialLinkTest::opensAndClosesWithStatus()
{
    PtyLink t;
    QVERIFY(t.pty.isValid());
    QSignalSpy statuses(&t.link, &SerialLink::statusChanged);

    QVERIFY(t.link.open());
    QVERIFY(t.link.isOpen());
    QCOMPARE(serialReaderThreads(), readerThreadsWhileOpen());
    LinkStatus opened;
    opened.kind = LinkStatus::Kind::Opened;
    opened.portNumber = kPort;
    opened.devicePath = t.pty.slavePath();
    opened.baudRate = 9600;
    QCOMPARE(t.link.lastStatus(), opened);
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statusAt(statuses, 0), opened);

    // The line runs raw at 9600 8N1 without flow control, seen from the device side.
    termios line{};
    QCOMPARE(::tcgetattr(t.pty.slaveFd(), &line), 0);
    QCOMPARE(::cfgetospeed(&line), speed_t(B9600));
    QCOMPARE(::cfgetispeed(&line), speed_t(B9600));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line.c_iflag & (IXON | IXOFF | ISTRIP | ICRNL | INLCR | IGNCR), tcflag_t(0));
    QCOMPARE(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(line.c_oflag & OPOST, tcflag_t(0));

    // Opening an open link closes it first.
    QVERIFY(t.link.open());
    QCOMPARE(statuses.count(), 3);
    QCOMPARE(statusAt(statuses, 1).kind, LinkStatus::Kind::Closed);
    QCOMPARE(statusAt(statuses, 2).kind, LinkStatus::Kind::Opened);
    QTRY_COMPARE(serialReaderThreads(), readerThreadsWhileOpen());

    t.link.close();
    QVERIFY(!t.link.isOpen());
    QTRY_COMPARE(serialReaderThreads(), 0);
    LinkStatus closed = opened;
    closed.kind = LinkStatus::Kind::Closed;
    QCOMPARE(t.link.lastStatus(), closed);
    QCOMPARE(statuses.count(), 4);

    t.link.close();
    QCOMPARE(statuses.count(), 4);
    QCOMPARE(t.link.lastStatus(), closed);
}

void SerialLinkTest::failedOpenLeavesNothingRunning_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<LinkStatus::Kind>("kind");

    QTest::newRow("missing device") << QStringLiteral("missing") << 9600 << LinkStatus::Kind::NotFound;
    QTest::newRow("regular file") << QStringLiteral("file") << 9600 << LinkStatus::Kind::OpenFailed;
    QTest::newRow("not a serial device") << QStringLiteral("/dev/null") << 9600 << LinkStatus::Kind::OpenFailed;
    QTest::newRow("baud rate 0") << QStringLiteral("pty") << 0 << LinkStatus::Kind::OpenFailed;
}

void SerialLinkTest::failedOpenLeavesNothingRunning()
{
    QFETCH(QString, device);
    QFETCH(int, baudRate);
    QFETCH(LinkStatus::Kind, kind);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SerialPty pty;
    QString path = device;
    if (device == QLatin1String("missing")) {
        path = dir.filePath(QStringLiteral("ttyUSB0"));
    } else if (device == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("not-a-tty"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("data");
    } else if (device == QLatin1String("pty")) {
        path = pty.slavePath();
    }

    PortResolver resolver;
    resolver.setCommandLinePort(kPort, path);
    SerialLink link{testLinkSetup()};
    asThisRunReads(link);
    link.setPortResolver(&resolver);
    link.setPortNumber(kPort);
    link.setBaudRate(baudRate);
    QSignalSpy statuses(&link, &SerialLink::statusChanged);

    QVERIFY(!link.open());
    QVERIFY(!link.isOpen());
    QTRY_COMPARE(serialReaderThreads(), 0);
    QCOMPARE(statuses.count(), 1);
    const LinkStatus status = link.lastStatus();
    QCOMPARE(statusAt(statuses, 0), status);
    QCOMPARE(status.kind, kind);
    QCOMPARE(status.portNumber, kPort);
    QCOMPARE(status.devicePath, path);
    QVERIFY2(!status.reason.isEmpty(), "the system's reason is kept");
    const std::uint8_t request[] = {1, 3, 0, 0, 0, 35, 0x85, 0xD3};
    QVERIFY(!link.sendBytes(request, expectedReplyLength(request)));

    // Closing after a failed open reports nothing: there was nothing to close.
    link.close();
    QCOMPARE(statuses.count(), 1);
}

void SerialLinkTest::portNumberAndBaudRateAreClamped()
{
    SerialLink link{testLinkSetup()};
    link.setPortNumber(0);
    QCOMPARE(link.portNumber(), 1);
    link.setPortNumber(-7);
    QCOMPARE(link.portNumber(), 1);
    link.setPortNumber(20);
    QCOMPARE(link.portNumber(), 20);
    link.setBaudRate(-1);
    QCOMPARE(link.baudRate(), 0);
    link.setBaudRate(9600);
    QCOMPARE(link.baudRate(), 9600);
}

void SerialLinkTest::everyByteArrivesOnceInOrderOnTheUiThread()
{
    PtyLink t;
    QVERIFY(t.link.open());
    QSignalSpy bytes(&t.link, &SerialLink::byteReceived);

    // Every byte value, including the ones a terminal would act on, then a burst.
    QByteArray expected = allByteValues();
    std::uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        expected.append(static_cast<char>(state >> 24));
    }
    QVERIFY(t.pty.write(expected));

    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), expected.size(), kWaitMs);
    QCOMPARE(t.received, expected);
    QCOMPARE(bytes.count(), expected.size());
    QCOMPARE(t.offThreadDeliveries, 0);
}

void SerialLinkTest::sendPutsExactlyTheBytesOnTheLine()
{
    PtyLink t;
    QVERIFY(t.link.open());

    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    QVERIFY(t.link.sendBytes(request, expectedReplyLength(request)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));

    // Nothing to write succeeds at once and puts nothing on the line: the next
    // read from the line sees only the following send.
    QVERIFY(t.link.sendBytes({}, 0));
    QVERIFY(t.link.sendText(""));
    QVERIFY(t.link.sendText("QMQR"));
    QCOMPARE(t.pty.read(4), QByteArray("QMQR"));

    const QByteArray every = allByteValues();
    QVERIFY(t.link.sendBytes({reinterpret_cast<const std::uint8_t*>(every.constData()), 256}, 0));
    QCOMPARE(t.pty.read(256), every);

    // No trailing byte followed any of them: a marker from the link comes next.
    QVERIFY(t.link.sendText("!"));
    QCOMPARE(t.pty.read(1), QByteArray("!"));

    // A posted write, not waited for, goes out the same, whole, and so does
    // its answer.
    QVERIFY(t.link.postBytes(request, expectedReplyLength(request)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QVERIFY(t.pty.write(QByteArray::fromHex("018302c0f1")));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray::fromHex("018302c0f1"), kWaitMs);
}

void SerialLinkTest::listenOnlyReadsButNeverWrites()
{
    PtyLink t;
    t.link.setListenOnly(true);
    QVERIFY(t.link.open());
    // Both modem lines down: on many RS-485 adapters RTS keys the transmitter.
    // A pseudo-terminal has none to report, so this is what the reader set.
    const auto lines = t.link.modemLines();
    QVERIFY(lines);
    QVERIFY(!lines->rts);
    QVERIFY(!lines->dtr);

    // Everything on the line is read: another master's request, the reply.
    const QByteArray heard = QByteArray::fromHex("0103000000230413") + allByteValues();
    QVERIFY(t.pty.write(heard));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, heard, kWaitMs);

    // Nothing is written: no request, no mode command. A marker written to the
    // line after the refused sends is the first thing the far end reads.
    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    QVERIFY(!t.link.sendBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.postBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.sendText(modeCommand()));
    const QByteArray marker("listen-only");
    QCOMPARE(::write(t.pty.slaveFd(), marker.constData(), static_cast<size_t>(marker.size())), marker.size());
    QCOMPARE(t.pty.read(static_cast<int>(marker.size())), marker);

    // Opened for polling again, the link writes and raises RTS as before.
    t.link.setListenOnly(false);
    QVERIFY(t.link.open());
    QVERIFY(t.link.modemLines() && t.link.modemLines()->rts);
    QVERIFY(t.link.sendBytes(request, expectedReplyLength(request)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
}

void SerialLinkTest::sendFailsWhenClosed()
{
    PtyLink t;
    const std::uint8_t request[] = {1, 6, 0, 0, 0, 1, 0x48, 0x0A};
    QVERIFY(!t.link.sendBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.postBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.sendText("QMQR"));
    // Even an empty send fails while closed.
    QVERIFY(!t.link.sendBytes({}, 0));
    QVERIFY(!t.link.postBytes({}, 0));

    QVERIFY(t.link.open());
    t.link.close();
    QVERIFY(!t.link.sendBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.postBytes(request, expectedReplyLength(request)));
    QVERIFY(!t.link.sendText("QMQR"));
}

void SerialLinkTest::bytesArrivingWhileTheUiIsBlockedFollowInOrder()
{
    if (readsOnCaller())
        QSKIP("the reader thread's part: read on the test's own thread, nothing is read while the test holds it");
    PtyLink t;
    QVERIFY(t.link.open());

    QByteArray later;
    for (int i = 0; i < 300; ++i)
        later.append(static_cast<char>(i * 7));
    bool blockedOnce = false;
    bool readerTookThem = false;
    QObject::connect(&t.link, &SerialLink::byteReceived, &t.link, [&](quint8) {
        if (std::exchange(blockedOnce, true))
            return;
        // Hold the UI thread until the reader has taken all of them off the line.
        readerTookThem = t.pty.write(later) && t.pty.waitUntilSlaveHolds(0);
    });

    QVERIFY(t.pty.write("A"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), later.size() + 1, kWaitMs);
    QVERIFY(readerTookThem);
    QCOMPARE(t.received, QByteArray("A") + later);
}

void SerialLinkTest::closeDropsUndeliveredBytes_data()
{
    QTest::addColumn<bool>("closeInsideHandler");
    QTest::newRow("closed by the UI between deliveries") << false;
    QTest::newRow("closed inside a byte handler") << true;
}

void SerialLinkTest::closeDropsUndeliveredBytes()
{
    if (readsOnCaller())
        QSKIP("the reader thread's part: read on the test's own thread, nothing is read while the test holds it");
    QFETCH(bool, closeInsideHandler);
    PtyLink t;
    QVERIFY(t.link.open());

    bool readerTookThem = false;
    bool first = true;
    if (closeInsideHandler) {
        // "BCD" most likely comes in the same batch as "A", "EFG" surely in a later one.
        QObject::connect(&t.link, &SerialLink::byteReceived, &t.link, [&](quint8) {
            if (!std::exchange(first, false))
                return;
            readerTookThem = t.pty.write("EFG") && t.pty.waitUntilSlaveHolds(0);
            t.link.close();
        });
        QVERIFY(t.pty.write("ABCD"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.link.isOpen(), kWaitMs);
        QCOMPARE(t.received, QByteArray("A"));
    } else {
        // The test holds the UI thread: nothing is delivered until it returns.
        QVERIFY(t.pty.write("BCD"));
        readerTookThem = t.pty.waitUntilSlaveHolds(0);
        t.link.close();
    }
    QVERIFY(readerTookThem);

    // Whatever was queued for the old open stays dropped: after reopening, the
    // next byte from the line is the first one delivered.
    QVERIFY(t.link.open());
    QVERIFY(t.pty.write("Z"));
    const QByteArray expected = closeInsideHandler ? QByteArray("AZ") : QByteArray("Z");
    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), expected.size(), kWaitMs);
    QCOMPARE(t.received, expected);
}

void SerialLinkTest::deletingTheLinkInAHandlerEndsTheBatch()
{
    SerialPty pty;
    PortResolver resolver;
    resolver.setCommandLinePort(kPort, pty.slavePath());
    auto* link = new SerialLink(testLinkSetup());
    asThisRunReads(*link);
    link->setPortResolver(&resolver);
    link->setPortNumber(kPort);
    QVERIFY(link->open());
    QSignalSpy destroyed(link, &QObject::destroyed);
    QByteArray received;
    QObject::connect(link, &SerialLink::byteReceived, link, [&](quint8 byte) {
        received.append(static_cast<char>(byte));
        delete link;
    });

    QVERIFY(pty.write("ABCD"));
    QTRY_COMPARE_WITH_TIMEOUT(destroyed.count(), 1, kWaitMs);
    QCOMPARE(received, QByteArray("A"));
    QTRY_COMPARE(serialReaderThreads(), 0);
}

void SerialLinkTest::unreadInputIsDiscardedBeforeAWrite()
{
    PtyLink t;
    QVERIFY(t.link.open());

    // With VMIN raised the line reports nothing readable until 200 bytes have
    // come, so what the meter writes now stays unread in the device.
    termios running{};
    QCOMPARE(::tcgetattr(t.pty.slaveFd(), &running), 0);
    termios holding = running;
    holding.c_cc[VMIN] = 200;
    QCOMPARE(::tcsetattr(t.pty.slaveFd(), TCSANOW, &holding), 0);
    QVERIFY(t.pty.write("stale"));
    QVERIFY(t.pty.waitUntilSlaveHolds(5));

    const std::uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    QVERIFY(t.link.sendBytes(request, expectedReplyLength(request)));
    QCOMPARE(t.pty.unreadBySlave(), 0);
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));

    // Back to normal reading: only what comes after the write is delivered.
    QCOMPARE(::tcsetattr(t.pty.slaveFd(), TCSANOW, &running), 0);
    QVERIFY(t.pty.write("reply"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), qsizetype(5), kWaitMs);
    QCOMPARE(t.received, QByteArray("reply"));
}

void SerialLinkTest::answersOfKnownLengthArriveWholeShortOnesToo()
{
    PtyLink t;
    QVERIFY(t.link.open());
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13}; // a 75-byte answer

    // The reader gathers the bytes of an answer whose length it knows; the
    // first one and then the complete rest reach the UI thread, in order.
    QVERIFY(t.link.sendBytes(read, expectedReplyLength(read)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QByteArray answer;
    for (int i = 0; i < 75; ++i)
        answer.append(static_cast<char>(i * 7));
    QVERIFY(t.pty.write(answer.left(1)));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, answer.left(1), kWaitMs);
    QVERIFY(t.pty.write(answer.mid(1)));
    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), answer.size(), kWaitMs);
    QCOMPARE(t.received, answer);

    // An exception answer is shorter than the one expected: it still arrives.
    t.received.clear();
    QVERIFY(t.link.sendBytes(read, expectedReplyLength(read)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QVERIFY(t.pty.write(QByteArray::fromHex("018302c0f1")));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray::fromHex("018302c0f1"), kWaitMs);

    // So do more bytes than expected, and bytes nobody asked for.
    t.received.clear();
    QVERIFY(t.link.sendBytes(read, expectedReplyLength(read)));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QVERIFY(t.pty.write(answer + "extra"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, answer + "extra", kWaitMs);
    QVERIFY(t.pty.write("unasked"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, answer + "extraunasked", kWaitMs);
}

namespace {

/// What the link raised, in the order it raised it: a chunk ('T' or 'R' with
/// its bytes) or a single delivered byte ('b').
struct LinkEvent {
    char kind;
    QByteArray bytes;
    std::chrono::steady_clock::time_point at{};        ///< the chunk's own time
    std::chrono::steady_clock::time_point deliveredAt; ///< when the UI thread got it
    std::int64_t unixMs = 0;
};

QByteArray bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::int64_t wallMsNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

void SerialLinkTest::chunksReportTheLineInOrderWithTheReadersTimes()
{
    if (readsOnCaller())
        QSKIP("the reader thread's part: read on the test's own thread, nothing is read while the test holds it");
    using Clock = std::chrono::steady_clock;
    PtyLink t;
    std::vector<LinkEvent> events;
    QObject::connect(&t.link, &SerialLink::lineChunk, &t.link, [&](const LineChunk& chunk) {
        const char kind = chunk.direction == LineChunk::Direction::Tx ? 'T' : 'R';
        events.push_back({kind, bytesOf(chunk.bytes), chunk.at, Clock::now(), chunk.unixMs});
    });
    QObject::connect(&t.link, &SerialLink::byteReceived, &t.link, [&](quint8 byte) {
        events.push_back({'b', QByteArray(1, static_cast<char>(byte)), {}, Clock::now(), 0});
    });
    QVERIFY(t.link.open());
    const std::int64_t wallBefore = wallMsNow();

    // A request, the first byte of its answer, then more of it while the UI
    // thread is held for a second after the reader has taken the bytes.
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    const Clock::time_point beforeSend = Clock::now();
    QVERIFY(t.link.sendBytes(read, 75));
    const Clock::time_point afterSend = Clock::now();
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QVERIFY(t.pty.write("A"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray("A"), kWaitMs);
    QVERIFY(t.pty.write("BCDEFGHIJK"));
    QVERIFY(t.pty.waitUntilSlaveHolds(0));
    const Clock::time_point readerTookThem = Clock::now();
    const QDeadlineTimer busy(1000);
    while (!busy.hasExpired()) {
    }
    // Handed over or still held by the reader (it waits for 75 bytes), the
    // rest comes ahead of the next send's Tx chunk.
    QVERIFY(t.link.sendText("QM"));
    QCOMPARE(t.pty.read(2), QByteArray("QM"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray("ABCDEFGHIJK"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!events.empty() && events.back().kind == 'T', kWaitMs);
    const std::int64_t wallAfter = wallMsNow();

    // Line order: Tx, the Rx chunks each followed by their own bytes, Tx.
    QVERIFY(events.size() >= 4);
    QCOMPARE(events.front().kind, 'T');
    QCOMPARE(events.front().bytes, QByteArray::fromHex("0103000000230413"));
    QCOMPARE(events.back().kind, 'T');
    QCOMPARE(events.back().bytes, QByteArray("QM"));
    QByteArray chunked;
    QByteArray owed; // bytes of the last Rx chunk not yet delivered one by one
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const LinkEvent& e = events[i];
        if (e.kind == 'R') {
            QVERIFY2(owed.isEmpty(), "an Rx chunk came before the bytes of the one before");
            QVERIFY(!e.bytes.isEmpty());
            chunked += e.bytes;
            owed = e.bytes;
        } else {
            QCOMPARE(e.kind, 'b');
            QVERIFY2(!owed.isEmpty(), "a byte came without its chunk");
            QCOMPARE(e.bytes.at(0), owed.at(0));
            owed.remove(0, 1);
        }
    }
    QVERIFY(owed.isEmpty());
    QCOMPARE(chunked, QByteArray("ABCDEFGHIJK"));

    // Times run forward, and are the reader's: the Tx chunk falls within the
    // send, and the bytes taken before the UI thread was held carry a time from
    // before that second, not from their delivery after it.
    QVERIFY(events.front().at >= beforeSend && events.front().at <= afterSend);
    Clock::time_point previous{};
    for (const LinkEvent& e : events) {
        if (e.kind == 'b')
            continue;
        QVERIFY(e.at >= previous);
        QVERIFY(e.at <= e.deliveredAt);
        QVERIFY(e.unixMs >= wallBefore - 1000 && e.unixMs <= wallAfter + 1000);
        previous = e.at;
    }
    const auto lastRx = std::find_if(events.rbegin(), events.rend(), [](const LinkEvent& e) { return e.kind == 'R'; });
    QVERIFY(lastRx != events.rend());
    QVERIFY(lastRx->bytes.endsWith("K"));
    QVERIFY2(lastRx->at < readerTookThem + std::chrono::milliseconds(500),
             "the Rx time was taken at delivery, not by the reader");
    QVERIFY(lastRx->deliveredAt >= readerTookThem + std::chrono::milliseconds(1000));
}

void SerialLinkTest::floodIsBoundedCountedAndReported()
{
    if (readsOnCaller())
        QSKIP("the reader thread's part: read on the test's own thread, nothing is read while the test holds it");
    // 64 MiB come while the UI thread is held: the reader keeps only what its
    // queue holds and counts the rest, so memory stays bounded, and every byte
    // is either delivered, in order, or counted as dropped.
    SerialPty pty;
    PortResolver resolver;
    resolver.setCommandLinePort(kPort, pty.slavePath());
    SerialLink link{testLinkSetup()};
    asThisRunReads(link);
    link.setPortResolver(&resolver);
    link.setPortNumber(kPort);
    qint64 delivered = 0;
    bool inOrder = true;
    quint8 expectedNext = 0;
    // The bytes count up; a chunk dropped as a whole leaves a gap in the count
    // at a chunk's border, never inside one.
    QObject::connect(&link, &SerialLink::lineChunk, &link, [&](const LineChunk& chunk) {
        if (!chunk.bytes.empty())
            expectedNext = chunk.bytes.front();
    });
    QObject::connect(&link, &SerialLink::byteReceived, &link, [&](quint8 byte) {
        inOrder = inOrder && byte == expectedNext;
        expectedNext = static_cast<quint8>(byte + 1);
        ++delivered;
    });
    QSignalSpy statuses(&link, &SerialLink::statusChanged);
    QVERIFY(link.open());

    QByteArray block(1 << 20, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i);
    const long residentBefore = residentKib();
    constexpr qint64 kBlocks = 64;
    for (qint64 i = 0; i < kBlocks; ++i)
        QVERIFY(pty.write(block));
    QVERIFY(pty.waitUntilSlaveHolds(0));
    const long grown = residentKib() - residentBefore;
    // Under AddressSanitizer only the bound on the queue (drops counted) shows it.
    if (!kUnderAddressSanitizer)
        QVERIFY2(grown < 50 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));

    const qint64 written = kBlocks * block.size();
    QTRY_VERIFY_WITH_TIMEOUT(link.lastStatus().kind == LinkStatus::Kind::Flooded
                                 && delivered + static_cast<qint64>(link.lastStatus().droppedBytes) == written,
                             kWaitMs);
    QVERIFY(inOrder);
    QVERIFY(delivered > 0);
    const LinkStatus flooded = link.lastStatus();
    QVERIFY(flooded.droppedBytes > 0);
    QVERIFY(flooded.bytesPerSecond > 9600);
    QCOMPARE(flooded.devicePath, pty.slavePath());
    QVERIFY(link.isOpen());

    // Still a working link: a request goes out and its answer comes in.
    delivered = 0;
    QVERIFY(link.sendText("Q"));
    QCOMPARE(pty.read(1), QByteArray("Q"));
    expectedNext = 'a';
    QVERIFY(pty.write("abc"));
    QTRY_COMPARE_WITH_TIMEOUT(delivered, qint64(3), kWaitMs);
    QVERIFY(inOrder);
    link.close();
    QCOMPARE(link.lastStatus().kind, LinkStatus::Kind::Closed);
}

void SerialLinkTest::pacedReplyShowsItsFirstByteAtOnceWhenWanted_data()
{
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("first byte at once") << true;
    QTest::newRow("answer whole") << false;
}

void SerialLinkTest::pacedReplyShowsItsFirstByteAtOnceWhenWanted()
{
    // The meter sends its 75 bytes 2 ms apart, as a slow UART does. By
    // default the first byte reaches the UI thread at once (it turns the
    // indicator green), long before the last one is sent; a link told that
    // nobody shows it gets the first byte with more of the answer. Either way
    // the rest follows, in order.
    QFETCH(bool, atOnce);
    using Clock = std::chrono::steady_clock;
    PtyLink t;
    t.link.setFirstByteAtOnce(atOnce);
    QVERIFY(t.link.open());
    std::vector<Clock::time_point> deliveredAt;
    // One entry a delivery: a batch ends when the event loop next gets a turn.
    std::vector<int> batches;
    bool inBatch = false;
    QObject::connect(&t.link, &SerialLink::byteReceived, &t.link, [&](quint8) {
        deliveredAt.push_back(Clock::now());
        if (!inBatch) {
            inBatch = true;
            batches.push_back(0);
            QMetaObject::invokeMethod(&t.link, [&inBatch] { inBatch = false; }, Qt::QueuedConnection);
        }
        ++batches.back();
    });
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    QVERIFY(t.link.sendBytes(read, 75));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));

    QByteArray answer;
    for (int i = 0; i < 75; ++i)
        answer.append(static_cast<char>(i + 1));
    Clock::time_point lastSent{};
    bool sentAll = true;
    std::thread meter([&] {
        for (const char byte : std::as_const(answer)) {
            sentAll = t.pty.write(QByteArray(1, byte)) && sentAll;
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the meter's pace
        }
        lastSent = Clock::now();
    });
    QTRY_COMPARE_WITH_TIMEOUT(t.received.size(), answer.size(), kWaitMs);
    meter.join();
    QVERIFY(sentAll);
    QCOMPARE(t.received, answer);
    // Qt SerialPort's reader hands over what each of its reads brings.
    const bool posix = t.link.readerKind() == ReaderKind::Posix;
    if (atOnce) {
        QVERIFY2(deliveredAt.front() < lastSent, "the first byte waited for the whole reply");
        // What came before the reader woke comes along: one byte on an idle
        // machine, a few on a loaded one, never the bulk of the reply.
        if (posix)
            QVERIFY2(batches.front() < answer.size() / 4, qPrintable(QString::number(batches.front())));
    } else if (posix) {
        QVERIFY2(batches.front() > 1, "the first byte was handed over alone");
    }
}

void SerialLinkTest::bytesThatCameDuringTheRestAreReadBeforeTheFlush()
{
    // After the first byte of a long answer the reader rests while the line
    // carries the rest. Bytes that came in that rest are read before the next
    // request's flush, and delivered ahead of it, as a reader that never rests
    // would have read them; only what no reader could have seen is flushed.
    PtyLink t;
    std::vector<char> order; // 'R' for an Rx chunk, 'T' for a Tx chunk
    QObject::connect(&t.link, &SerialLink::lineChunk, &t.link, [&](const LineChunk& chunk) {
        order.push_back(chunk.direction == LineChunk::Direction::Tx ? 'T' : 'R');
    });
    QVERIFY(t.link.open());
    const std::uint8_t read[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x23, 0x04, 0x13};
    QVERIFY(t.link.sendBytes(read, 75));
    QCOMPARE(t.pty.read(8), QByteArray::fromHex("0103000000230413"));
    QVERIFY(t.pty.write("A"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray("A"), kWaitMs);

    // Now, within the reader's rest (16 ms steps), four more bytes, unread
    // by the reader, and the next request. On a machine so busy that the rest
    // is over before they come, the reader reads them at once, which must not
    // lose them either.
    QVERIFY(t.pty.write("BCDE"));
    t.pty.waitUntilSlaveHolds(4, 100);
    QVERIFY(t.link.sendText("next"));
    QCOMPARE(t.pty.read(4), QByteArray("next"));
    QTRY_COMPARE_WITH_TIMEOUT(t.received, QByteArray("ABCDE"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(order.back(), 'T', kWaitMs);
    // Tx of the first request, Rx "A", Rx "BCDE" (in one read or more), Tx.
    QCOMPARE(order.front(), 'T');
    QCOMPARE(std::count(order.begin(), order.end(), 'T'), 2);
}

void SerialLinkTest::hangUpClosesTheLinkWithoutSpinning()
{
    auto t = std::make_unique<PtyLink>();
    QVERIFY(t->link.open());
    QSignalSpy lost(&t->link, &SerialLink::deviceLost);
    QSignalSpy statuses(&t->link, &SerialLink::statusChanged);

    // Bytes that came before the hang-up are still delivered.
    QVERIFY(t->pty.write("last"));
    QTRY_COMPARE_WITH_TIMEOUT(t->received, QByteArray("last"), kWaitMs);

    QElapsedTimer sinceHangUp;
    sinceHangUp.start();
    const double cpuBefore = processCpuSeconds();
    t->pty.hangUp();

    QVERIFY(lost.wait(kWaitMs));
    QCOMPARE(lost.count(), 1);
    QVERIFY(!t->link.isOpen());
    QTRY_COMPARE(serialReaderThreads(), 0);
    const LinkStatus status = t->link.lastStatus();
    QCOMPARE(status.kind, LinkStatus::Kind::DeviceLost);
    QCOMPARE(status.portNumber, kPort);
    QCOMPARE(status.devicePath, t->pty.slavePath());
    QVERIFY(!status.reason.isEmpty());
    QCOMPARE(statuses.count(), 1);
    QCOMPARE(statusAt(statuses, 0), status);

    // A reader that keeps waking on the dead line burns a core; over two
    // seconds an idle process stays far below half a second of CPU time.
    QTRY_VERIFY_WITH_TIMEOUT(sinceHangUp.elapsed() >= 2000 || processCpuSeconds() - cpuBefore > 0.5, kWaitMs);
    QVERIFY2(processCpuSeconds() - cpuBefore < 0.5, "the process spins after the hang-up");

    const std::uint8_t request[] = {1, 3, 0, 0, 0, 35, 0x85, 0xD3};
    QVERIFY(!t->link.sendBytes(request, expectedReplyLength(request)));
    t->link.close();
    QCOMPARE(statuses.count(), 1);

    // The link opens again once there is a line.
    PtyLink next;
    t->resolver.setCommandLinePort(kPort, next.pty.slavePath());
    QVERIFY(t->link.open());
    QVERIFY(next.pty.write("up"));
    QTRY_COMPARE_WITH_TIMEOUT(t->received, QByteArray("lastup"), kWaitMs);
}

void SerialLinkTest::portHeldElsewhereIsBusy_data()
{
    QTest::addColumn<bool>("heldByLink");
    // Another Qt program takes the port's lock file; a program without lock files
    // still sets TIOCEXCL, which keeps everybody but root out.
    QTest::newRow("held by another link") << true;
    QTest::newRow("held exclusively without a lock file") << false;
}

void SerialLinkTest::portHeldElsewhereIsBusy()
{
    QFETCH(bool, heldByLink);
    if (!heldByLink && ::geteuid() == 0)
        QSKIP("TIOCEXCL does not keep root out");

    PtyLink holder;
    if (heldByLink)
        QVERIFY(holder.link.open());
    else
        QCOMPARE(::ioctl(holder.pty.slaveFd(), TIOCEXCL), 0);

    SerialLink second{testLinkSetup()};
    asThisRunReads(second);
    second.setPortResolver(&holder.resolver);
    second.setPortNumber(kPort);
    QVERIFY(!second.open());
    QCOMPARE(second.lastStatus().kind, LinkStatus::Kind::Busy);
    QCOMPARE(second.lastStatus().devicePath, holder.pty.slavePath());

    if (heldByLink) {
        // The holder is undisturbed.
        QVERIFY(holder.pty.write("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(holder.received, QByteArray("ok"), kWaitMs);
        holder.link.close();
    } else {
        QCOMPARE(::ioctl(holder.pty.slaveFd(), TIOCNXCL), 0);
    }
    QVERIFY(second.open());
    QCOMPARE(second.lastStatus().kind, LinkStatus::Kind::Opened);
}

void SerialLinkTest::permissionDeniedNamesTheOwningGroup_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("groupMayOpen");
    // Root's own device, closed to everyone else; for an ordinary user, its own
    // pseudo-terminal with no access bits left. Joining its group would not help.
    QTest::newRow("closed to the group") << (::geteuid() == 0 ? 0600 : 0) << false;
    // Open to its group: joining the group would.
    QTest::newRow("open to the group") << 0660 << true;
}

void SerialLinkTest::permissionDeniedNamesTheOwningGroup()
{
    QFETCH(int, mode);
    QFETCH(bool, groupMayOpen);
    if (groupMayOpen && ::geteuid() != 0)
        QSKIP("an ordinary user owns its pseudo-terminal: the owner's bits let it in");
    PtyLink t;
    const QByteArray slave = QFile::encodeName(t.pty.slavePath());
    struct stat before {};
    QCOMPARE(::stat(slave.constData(), &before), 0);
    QCOMPARE(::chmod(slave.constData(), static_cast<mode_t>(mode)), 0);
    if (groupMayOpen) {
        // A group of its own, which the unprivileged user is not in.
        gid_t group = 5;
        while (!::getgrgid(group))
            ++group;
        QCOMPARE(::chown(slave.constData(), static_cast<uid_t>(-1), group), 0);
    }

    const QString group = QFileInfo(t.pty.slavePath()).group();
    LinkStatus status;
    {
        AsUnprivilegedUser unprivileged;
        QVERIFY(unprivileged.ok());
        QVERIFY(!t.link.open());
        status = t.link.lastStatus();
    }
    QCOMPARE(::chmod(slave.constData(), before.st_mode & 07777), 0);
    QCOMPARE(::chown(slave.constData(), static_cast<uid_t>(-1), before.st_gid), 0);

    QCOMPARE(status.kind, LinkStatus::Kind::PermissionDenied);
    QCOMPARE(status.devicePath, t.pty.slavePath());
    QVERIFY(!group.isEmpty());
    QCOMPARE(status.group, group);
    QCOMPARE(status.groupMayOpen, groupMayOpen);
    const QString text = statusText(status);
    QCOMPARE(text.contains(QStringLiteral("usermod -aG %1 ").arg(group)), groupMayOpen);
    QCOMPARE(text.contains(QStringLiteral("udev")), !groupMayOpen);

    QVERIFY(t.link.open());
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "serial_link_test.moc"
