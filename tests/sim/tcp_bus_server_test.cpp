// The meters served on TCP beside the pseudo-terminal: Modbus TCP as a
// gateway speaks it, RTU frames on a stream, several clients, a restart.

#include "sim/tcp_bus_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"
#include "pty_client.h"
#include "sim/pty_bus_server.h"
#include "tcp_client.h"

using namespace meter::protocol;
using namespace meter::sim;

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Served {
    std::unique_ptr<PtyBusServer> bus;
    std::unique_ptr<TcpBusServer> tcp;
};

Served serve(TcpFraming framing, BusOptions options = {})
{
    options.pacing = false;
    Served s;
    s.bus = std::make_unique<PtyBusServer>(options);
    s.bus->setLiveValues(false);
    std::string error;
    EXPECT_TRUE(s.bus->start(&error)) << error;
    s.tcp = std::make_unique<TcpBusServer>(*s.bus, framing, "127.0.0.1", 0);
    EXPECT_TRUE(s.tcp->start(&error)) << error;
    EXPECT_GT(s.tcp->port(), 0);
    return s;
}

/// MBAP header with `transaction`, then unit and PDU.
Bytes modbusTcp(int transaction, const Bytes& unitAndPdu)
{
    Bytes adu(6 + unitAndPdu.size());
    adu[0] = static_cast<std::uint8_t>(transaction >> 8);
    adu[1] = static_cast<std::uint8_t>(transaction);
    adu[5] = static_cast<std::uint8_t>(unitAndPdu.size());
    std::copy(unitAndPdu.begin(), unitAndPdu.end(), adu.begin() + 6);
    return adu;
}

/// What a meter answers to reading `count` registers from `start`, as Modbus TCP.
Bytes expectedTcpReply(const PtyBusServer& bus, int transaction, int address, int start, int count)
{
    const auto registers = bus.registersOf(address);
    Bytes rtu = buildReadReply(address, std::span<const std::uint16_t>(registers).subspan(
                                            static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
    rtu.resize(rtu.size() - 2);
    return modbusTcp(transaction, rtu);
}

TEST(TcpBusServer, ModbusTcpEchoesTheTransactionToClientsAtOnce)
{
    Served s = serve(TcpFraming::ModbusTcp);
    TcpClient first(s.tcp->port());
    TcpClient second(s.tcp->port());
    ASSERT_TRUE(first.isOpen());
    ASSERT_TRUE(second.isOpen());
    // Both ask before either reads, as clients of one gateway do.
    ASSERT_TRUE(first.send(modbusTcp(0x1234, {0x02, 0x03, 0x00, 0x03, 0x00, 0x06})));
    ASSERT_TRUE(second.send(modbusTcp(0xBEEF, {0x03, 0x03, 0x00, 0x00, 0x00, 0x23})));
    const Bytes one = expectedTcpReply(*s.bus, 0x1234, 2, 3, 6);
    const Bytes two = expectedTcpReply(*s.bus, 0xBEEF, 3, 0, 35);
    EXPECT_EQ(toHex(first.read(one.size())), toHex(one));
    EXPECT_EQ(toHex(second.read(two.size())), toHex(two));

    // A write, its echo, and an exception for a range past the last register.
    ASSERT_TRUE(first.send(modbusTcp(7, {0x01, 0x06, 0x00, 0x0C, 0x01, 0x41})));
    EXPECT_EQ(toHex(first.read(12)), toHex(modbusTcp(7, {0x01, 0x06, 0x00, 0x0C, 0x01, 0x41})));
    EXPECT_EQ(s.bus->registersOf(1)[12], 321);
    ASSERT_TRUE(first.send(modbusTcp(8, {0x01, 0x03, 0x00, 0x20, 0x00, 0x05})));
    EXPECT_EQ(toHex(first.read(9)), toHex(modbusTcp(8, {0x01, 0x83, 0x02})));

    // Nobody at unit 9: no answer, and the connection stays usable.
    ASSERT_TRUE(first.send(modbusTcp(9, {0x09, 0x03, 0x00, 0x00, 0x00, 0x01})));
    ASSERT_TRUE(first.send(modbusTcp(10, {0x02, 0x03, 0x00, 0x03, 0x00, 0x06})));
    EXPECT_EQ(toHex(first.read(one.size())), toHex(expectedTcpReply(*s.bus, 10, 2, 3, 6)));
    EXPECT_EQ(s.bus->requestStats().bytesReceived(), 5u * 12u + 12u);
}

TEST(TcpBusServer, RtuFramesOnAStreamAndAGatewayRestart)
{
    Served s = serve(TcpFraming::RtuOverTcp);
    const int port = s.tcp->port();
    const RequestFrame request = buildReadRequest(1);
    const Bytes reply = buildReadReply(1, s.bus->registersOf(1));
    {
        TcpClient client(port);
        ASSERT_TRUE(client.send({request.begin(), request.end()}));
        EXPECT_EQ(toHex(client.read(75)), toHex(reply));
    }
    // One after the other: the first has gone, the next is served.
    TcpClient next(port);
    ASSERT_TRUE(next.send({request.begin(), request.end()}));
    const Bytes second = next.read(75);
    EXPECT_EQ(second.size(), 75u);
    EXPECT_EQ(crc16(second), 0);

    ASSERT_TRUE(s.tcp->restart());
    EXPECT_TRUE(next.waitForClose()) << "a restart left a connection open";
    EXPECT_EQ(s.tcp->port(), port);
    TcpClient again(port);
    ASSERT_TRUE(again.isOpen());
    ASSERT_TRUE(again.send({request.begin(), request.end()}));
    EXPECT_EQ(toHex(again.read(75)), toHex(reply));
}

} // namespace
