/*
 * Tests a Modbus link whose port is a network address, by playing the gateway at the other end of
 * a loopback socket. A test starts the listener, builds a link whose port resolves to the
 * listener's URL, opens it, takes the request bytes off the peer socket, sends a reply and
 * compares what the link's signals collected. The peer must be accepted before anything is sent to
 * it. Address parsing is checked separately, from a table of texts.
 */
#include "link/serial_link.h"

#include <array>
#include <memory>
#include <vector>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "link/link_address.h"
#include "link/port_resolver.h"
#include "../support/test_link_setup.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

#include "../support/free_port.h"

using namespace meter::link;
using namespace meter::protocol;

namespace {

constexpr int kWaitMs = 10000;
// Has no meaning beyond being the same key in the resolver and the link; if the two differed, the
// link would not find the URL.
constexpr int kPort = 4;

QByteArray bytesOf(std::span<const std::uint8_t> bytes)
{
    // Makes a deep copy, so the result outlives the span it came from.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray readReply(int address)
{
    std::array<std::uint16_t, kRegisterCount> registers{};
    // Each value carries the address in its high byte and the index in its low one: register 3 of
    // address 2 is 0x0203. Replies from two addresses therefore differ in their data too, not just
    // in the first byte.
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<std::uint16_t>(address * 0x100 + i);
    return bytesOf(buildReadReply(address, registers));
}

/// The MBAP reply a gateway gives under `transaction` for the RTU frame `rtu`.
QByteArray mbapReply(quint16 transaction, const QByteArray& rtu)
{
    // The RTU frame's last two bytes are its CRC, which Modbus TCP does not carry. A 75-byte frame
    // gives length 73, sent high byte first as 00 49, and 79 bytes in all with the six before it.
    // `rtu` must hold at least those two bytes.
    const auto length = static_cast<quint16>(rtu.size() - 2);
    QByteArray adu;
    adu.append(static_cast<char>(transaction >> 8)).append(static_cast<char>(transaction & 0xFF));
    adu.append('\0').append('\0');
    adu.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    adu.append(rtu.left(rtu.size() - 2));
    return adu;
}

/// A gateway on a free loopback port: takes one connection and records what it receives.
struct Gateway {
    // Port 0 lets the system choose a free port; url() reads back the one chosen.
    Gateway() { server.listen(QHostAddress::LocalHost, 0); }

    QString url(const char* scheme) const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server.serverPort());
    }
    bool waitForPeer()
    {
        // Accepts once and keeps the socket, so later calls return at once. A test that expects a
        // second connection must set `peer` to null first.
        if (!peer && (server.hasPendingConnections() || server.waitForNewConnection(kWaitMs)))
            peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    /// Waits until at least `count` bytes came in, and takes them.
    QByteArray take(qsizetype count)
    {
        if (!waitForPeer())
            return {};
        // One deadline covers the whole wait, however many pieces arrive. When it runs out, the
        // read below returns what there is, possibly nothing, and the caller's comparison fails.
        QDeadlineTimer deadline(kWaitMs);
        while (peer->bytesAvailable() < count && !deadline.hasExpired())
            peer->waitForReadyRead(100);
        // Bytes beyond `count` stay buffered for the next call.
        return peer->read(count);
    }
    void send(const QByteArray& bytes)
    {
        // Needs an accepted peer, so take() or waitForPeer() must have succeeded before.
        peer->write(bytes);
        peer->flush();
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
};

struct TcpLink {
    explicit TcpLink(const QString& url)
    {
        // One run of this test (see CMakeLists.txt) reads on the test's own
        // thread, as meter-log's line thread does.
        link.setReadOnCallerThread(qEnvironmentVariableIsSet("METER_TEST_READ_ON_CALLER"));
        resolver.setCommandLinePort(kPort, url);
        link.setPortResolver(&resolver);
        link.setPortNumber(kPort);
        QObject::connect(&link, &SerialLink::byteReceived, &link,
                         [this](quint8 byte) { received.append(static_cast<char>(byte)); });
        // The chunk holds only a view of its bytes, so they are copied while the signal is being
        // handled.
        QObject::connect(&link, &SerialLink::lineChunk, &link, [this](const LineChunk& chunk) {
            (chunk.direction == LineChunk::Direction::Tx ? sentChunks : receivedChunks).append(bytesOf(chunk.bytes));
        });
    }
    bool sendRead(int address)
    {
        const RequestFrame request = buildReadRequest(address);
        return link.sendBytes(request, expectedReplyLength(request));
    }

    // Declared before the link, hence destroyed after it: the link holds a pointer to it.
    PortResolver resolver;
    SerialLink link{testLinkSetup()};
    QByteArray received;
    QList<QByteArray> sentChunks;
    QList<QByteArray> receivedChunks;
};

} // namespace

class TcpLinkTest : public QObject {
    Q_OBJECT

private slots:
    void addressesParse_data();
    void addressesParse();
    void modbusTcpCarriesRtuFramesUnderTheHeader();
    void modbusTcpDropsRepliesToOtherTransactions();
    void modbusTcpCannotCarryText();
    void rtuOverTcpPassesBytesAsTheyAre();
    void peerClosingIsADeviceLost_data();
    void peerClosingIsADeviceLost();
    void refusedConnectionFailsTheOpen();
};

void TcpLinkTest::addressesParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    using T = LinkAddress::Transport;
    using R = LinkAddress::Refusal;
    QTest::newRow("device") << "/dev/ttyUSB0" << int(R::None) << int(T::Serial) << "" << 0;
    QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << int(R::None) << int(T::Serial) << "" << 0;
    QTest::newRow("rtu+tcp") << "rtu+tcp://10.0.0.7:4001" << int(R::None) << int(T::RtuOverTcp) << "10.0.0.7" << 4001;
    QTest::newRow("RTU+TCP any case") << "RTU+TCP://gw:8899" << int(R::None) << int(T::RtuOverTcp) << "gw" << 8899;
    QTest::newRow("tcp with port") << "tcp://127.0.0.1:1502" << int(R::None) << int(T::ModbusTcp) << "127.0.0.1" << 1502;
    // 502 is the registered Modbus TCP port. The rtu+tcp scheme has no such default, so there a
    // missing port is refused.
    QTest::newRow("tcp default 502") << "tcp://gateway.local" << int(R::None) << int(T::ModbusTcp) << "gateway.local" << 502;
    QTest::newRow("tcp trailing slash") << "tcp://gw:503/" << int(R::None) << int(T::ModbusTcp) << "gw" << 503;
    QTest::newRow("ipv6") << "tcp://[::1]:1502" << int(R::None) << int(T::ModbusTcp) << "::1" << 1502;
    QTest::newRow("ipv6 default") << "tcp://[fe80::1]" << int(R::None) << int(T::ModbusTcp) << "fe80::1" << 502;
    // In the refused rows the last three columns are fillers; the test returns before it reads
    // them.
    QTest::newRow("rtu+tcp needs a port") << "rtu+tcp://gw" << int(R::NoPort) << 0 << "" << 0;
    QTest::newRow("port 0") << "tcp://gw:0" << int(R::BadPort) << 0 << "" << 0;
    // One more than a 16-bit port can hold.
    QTest::newRow("port too big") << "tcp://gw:65536" << int(R::BadPort) << 0 << "" << 0;
    QTest::newRow("port not a number") << "tcp://gw:50x" << int(R::BadPort) << 0 << "" << 0;
    QTest::newRow("empty port") << "tcp://gw:" << int(R::BadPort) << 0 << "" << 0;
    QTest::newRow("no host") << "tcp://:502" << int(R::NoHost) << 0 << "" << 0;
    QTest::newRow("other scheme") << "udp://gw:502" << int(R::UnknownScheme) << 0 << "" << 0;
    QTest::newRow("path after host") << "tcp://gw/x:502" << int(R::BadHost) << 0 << "" << 0;
    QTest::newRow("user in host") << "tcp://me@gw:502" << int(R::BadHost) << 0 << "" << 0;
    // Without brackets the address's own colons cannot be told from the one before the port.
    QTest::newRow("bare ipv6") << "tcp://::1:502" << int(R::BadHost) << 0 << "" << 0;
    QTest::newRow("empty") << "" << int(R::Empty) << 0 << "" << 0;
    QTest::newRow("unclosed bracket") << "tcp://[::1:502" << int(R::BadHost) << 0 << "" << 0;
    QTest::newRow("after bracket") << "tcp://[::1]x" << int(R::BadHost) << 0 << "" << 0;
    QTest::newRow("empty ipv6 port") << "tcp://[::1]:" << int(R::BadPort) << 0 << "" << 0;
    QTest::newRow("empty brackets") << "tcp://[]:502" << int(R::NoHost) << 0 << "" << 0;
}

void TcpLinkTest::addressesParse()
{
    QFETCH(QString, text);
    QFETCH(int, refusal);
    const bool valid = refusal == int(LinkAddress::Refusal::None);
    const std::optional<LinkAddress> address = LinkAddress::parse(text);
    // parse() and refusal() must agree: a value exactly when the refusal is None.
    QCOMPARE(address.has_value(), valid);
    QCOMPARE(int(LinkAddress::refusal(text)), refusal);
    // There is no address to look into from here on.
    if (!valid)
        return;
    QFETCH(int, transport);
    QFETCH(QString, host);
    QFETCH(int, port);
    QCOMPARE(int(address->transport), transport);
    QCOMPARE(address->host, host);
    QCOMPARE(int(address->port), port);
    // A serial address keeps the whole text as its device, with an empty host and port 0.
    if (address->transport == LinkAddress::Transport::Serial)
        QCOMPARE(address->device, text);
}

void TcpLinkTest::modbusTcpCarriesRtuFramesUnderTheHeader()
{
    Gateway gateway;
    TcpLink tcp(gateway.url("tcp"));
    QVERIFY(tcp.link.open());
    QCOMPARE(tcp.link.lastStatus().devicePath, gateway.url("tcp"));

    QVERIFY(tcp.sendRead(2));
    // Transaction 1, protocol 0, length 6, then unit 2, function 3, start 0 and 0x23 = 35
    // registers. The request's CRC is left out.
    QCOMPARE(gateway.take(12), QByteArray::fromHex("000100000006020300000023"));
    // The reply arrives in two pieces, cut inside the header.
    const QByteArray adu = mbapReply(1, readReply(2));
    // These four bytes end just before the length field, so the link cannot yet know how much is
    // to come.
    gateway.send(adu.left(4));
    QTest::qWait(0);
    gateway.send(adu.mid(4));
    // 3 bytes of head, 35 registers of 2 bytes and a 2-byte CRC make 75. The CRC was not sent, so
    // the link has to add it itself.
    QTRY_COMPARE_WITH_TIMEOUT(tcp.received.size(), 75, kWaitMs);
    QCOMPARE(tcp.received, readReply(2));
    // The traffic monitor sees what a serial line would have carried.
    QCOMPARE(tcp.sentChunks, QList<QByteArray>{bytesOf(buildReadRequest(2))});
    // One chunk for the whole frame, although it came in two pieces.
    QCOMPARE(tcp.receivedChunks, QList<QByteArray>{readReply(2)});

    QVERIFY(tcp.sendRead(3));
    // The transaction number goes up by one with the second request.
    QCOMPARE(gateway.take(12), QByteArray::fromHex("000200000006030300000023"));
}

void TcpLinkTest::modbusTcpDropsRepliesToOtherTransactions()
{
    Gateway gateway;
    TcpLink tcp(gateway.url("tcp"));
    QVERIFY(tcp.link.open());
    QVERIFY(tcp.sendRead(1));
    QCOMPARE(gateway.take(12).size(), 12);
    // Sent while the first request is still unanswered, which makes transaction 2 the current one.
    QVERIFY(tcp.sendRead(2));
    QCOMPARE(gateway.take(12).size(), 12);
    // A late answer to the first request, then the one to the second.
    gateway.send(mbapReply(1, readReply(1)) + mbapReply(2, readReply(2)));
    QTRY_COMPARE_WITH_TIMEOUT(tcp.received.size(), 75, kWaitMs);
    // Had the first reply been passed on, the bytes would begin with address 1 and its 0x01xx
    // registers.
    QCOMPARE(tcp.received, readReply(2));
}

void TcpLinkTest::modbusTcpCannotCarryText()
{
    Gateway gateway;
    TcpLink tcp(gateway.url("tcp"));
    QVERIFY(tcp.link.open());
    QVERIFY(!tcp.link.sendText(modeCommand()));
    // Refusing the text must not close the connection.
    QVERIFY(tcp.link.isOpen());
    QVERIFY(tcp.sendRead(1));
    // Still transaction 1, and the first bytes the gateway gets: the refused text used up no
    // number and put nothing on the wire.
    QCOMPARE(gateway.take(12), QByteArray::fromHex("000100000006010300000023"));
}

void TcpLinkTest::rtuOverTcpPassesBytesAsTheyAre()
{
    Gateway gateway;
    TcpLink tcp(gateway.url("rtu+tcp"));
    QVERIFY(tcp.link.open());
    QVERIFY(tcp.sendRead(1));
    // The 8 bytes are the RTU frame itself, CRC included, with no header before it.
    QCOMPARE(gateway.take(8), bytesOf(buildReadRequest(1)));
    const QByteArray reply = readReply(1);
    gateway.send(reply.left(70));
    // Bytes are handed on as they arrive; the link does not hold back these 70 until the last 5
    // complete the frame.
    QTRY_COMPARE_WITH_TIMEOUT(tcp.received.size(), 70, kWaitMs);
    gateway.send(reply.mid(70));
    QTRY_COMPARE_WITH_TIMEOUT(tcp.received.size(), 75, kWaitMs);
    QCOMPARE(tcp.received, reply);
    QVERIFY(tcp.link.sendText(modeCommand()));
    QCOMPARE(gateway.take(4), QByteArray::fromStdString(modeCommand()));
}

void TcpLinkTest::peerClosingIsADeviceLost_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("rtu+tcp") << "rtu+tcp";
}

void TcpLinkTest::peerClosingIsADeviceLost()
{
    QFETCH(QString, scheme);
    Gateway gateway;
    TcpLink tcp(gateway.url(scheme.toLatin1().constData()));
    QSignalSpy lost(&tcp.link, &SerialLink::deviceLost);
    QVERIFY(tcp.link.open());
    // The link's open can succeed while the connection still waits in the listener's queue, so it
    // has to be accepted before there is a socket to abort.
    QVERIFY(gateway.waitForPeer());
    gateway.peer->abort();
    // Runs the event loop until the signal comes, or gives up after kWaitMs.
    QVERIFY(lost.wait(kWaitMs));
    QVERIFY(!tcp.link.isOpen());
    QCOMPARE(tcp.link.lastStatus().kind, LinkStatus::Kind::DeviceLost);
    QVERIFY(!tcp.link.lastStatus().reason.isEmpty());
    // Sending on a lost link fails; it does not reconnect by itself.
    QVERIFY(!tcp.sendRead(1));

    // The gateway is back: the same URL opens again.
    gateway.peer = nullptr;
    QVERIFY(tcp.link.open());
    QVERIFY(tcp.sendRead(1));
    // Eight bytes suit both schemes: a whole RTU request, or the start of the 12-byte Modbus TCP
    // one. Only their arrival over the new connection matters here.
    QVERIFY(!gateway.take(8).isEmpty());
}

void TcpLinkTest::refusedConnectionFailsTheOpen()
{
    const int closedPort = freeLoopbackPort();
    QVERIFY(closedPort > 0);
    TcpLink tcp(QStringLiteral("tcp://127.0.0.1:%1").arg(closedPort));
    QSignalSpy statuses(&tcp.link, &SerialLink::statusChanged);
    // The refusal is known when open() returns, so the status can be read straight away.
    QVERIFY(!tcp.link.open());
    QVERIFY(!tcp.link.isOpen());
    QCOMPARE(tcp.link.lastStatus().kind, LinkStatus::Kind::OpenFailed);
    QVERIFY2(!tcp.link.lastStatus().reason.isEmpty(), "the system's words say why");
}

// Gives the tests a QCoreApplication, whose event loop the waits need, without a display.
QTEST_GUILESS_MAIN(TcpLinkTest)
#include "tcp_link_test.moc"
