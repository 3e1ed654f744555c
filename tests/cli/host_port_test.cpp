// A host and port as users write them, for the links' addresses and meter-log's servers.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/host_port.h"

using meter::cli::HostPort;
using meter::cli::splitHostPort;

namespace {

// One table drives the whole test: each row goes through splitHostPort and is compared on fault,
// ok(), host and port. The expected host has no brackets, so "[::1]:502" must give "::1" and 502.
TEST(HostPort, ReadsEachFormAndTellsWhatIsWrong)
{
    using F = HostPort::Fault;
    struct Case {
        std::string text;
        F fault;
        std::string host;
        // No value means that the text names no port: "gw" must read as sound with the port left
        // open, not as port 0, which "gw:0" shows to be a fault.
        std::optional<int> port;
    };
    // Ports are tested at both ends of their range: 1 and 65535 pass, 0 and 65536 do not.
    // 99999999999 is too big for a 32-bit int, so it must be refused, not wrapped into some valid
    // port. An IPv6 address needs its brackets, because in "::1:502" nothing tells the port's
    // colon from the address's own.
    const std::vector<Case> cases{
        {"gw", F::None, "gw", std::nullopt},
        {"gw:1883", F::None, "gw", 1883},
        {"10.0.0.7:1", F::None, "10.0.0.7", 1},
        {"broker.lan:65535", F::None, "broker.lan", 65535},
        {"[::1]", F::None, "::1", std::nullopt},
        {"[::1]:502", F::None, "::1", 502},
        {"[fe80::1%eth0]:1502", F::None, "fe80::1%eth0", 1502},
        {"", F::NoHost, "", std::nullopt},
        {":502", F::NoHost, "", std::nullopt},
        {"[]", F::NoHost, "", std::nullopt},
        {"[]:502", F::NoHost, "", std::nullopt},
        {"gw:", F::BadPort, "", std::nullopt},
        {"[::1]:", F::BadPort, "", std::nullopt},
        {"gw:0", F::BadPort, "", std::nullopt},
        {"gw:65536", F::BadPort, "", std::nullopt},
        {"gw:99999999999", F::BadPort, "", std::nullopt},
        {"gw:-1", F::BadPort, "", std::nullopt},
        {"gw:+80", F::BadPort, "", std::nullopt},
        {"gw: 80", F::BadPort, "", std::nullopt},
        {"gw:50x", F::BadPort, "", std::nullopt},
        {"::1", F::BadHost, "", std::nullopt},
        {"::1:502", F::BadHost, "", std::nullopt},
        {"[::1", F::BadHost, "", std::nullopt},
        {"[::1:502", F::BadHost, "", std::nullopt},
        {"[::1]x", F::BadHost, "", std::nullopt},
        {"[::1]502", F::BadHost, "", std::nullopt},
        {"gw/x:502", F::BadHost, "", std::nullopt},
        {"me@gw:502", F::BadHost, "", std::nullopt},
        {"my gw:502", F::BadHost, "", std::nullopt},
        {"gw\n:502", F::BadHost, "", std::nullopt},
        {"g]w:502", F::BadHost, "", std::nullopt},
        {"[a b]:502", F::BadHost, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const HostPort read = splitHostPort(c.text);
        // EXPECT lets the remaining rows run after a mismatch, and the streamed text tells which
        // row failed.
        EXPECT_EQ(read.fault, c.fault) << '"' << c.text << '"';
        EXPECT_EQ(read.ok(), c.fault == F::None) << c.text;
        // A refused text gives neither a host nor a port to use by mistake.
        EXPECT_EQ(read.host, c.host) << c.text;
        EXPECT_EQ(read.port, c.port) << c.text;
    }
}

} // namespace
