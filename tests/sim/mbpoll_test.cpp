// A Modbus master nobody here wrote (mbpoll, on libmodbus) against the
// simulator: evidence that the simulator speaks Modbus RTU as others do.

#include "sim/pty_bus_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "pty_client.h"
#include "sim/tcp_bus_server.h"

using namespace meter::sim;

namespace {

using namespace std::chrono_literals;

bool onPath(const std::string& program)
{
    // getenv() gives null when PATH is unset, and a string stream must not be built from null; the
    // empty string then yields no directories.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + '/' + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

struct Outcome {
    // Stays -1 when the command could not be started or did not exit normally, so a check for 0
    // fails in both cases.
    int status = -1;
    std::string output;
};

Outcome runCommand(const std::string& command)
{
    Outcome result;
    // popen() captures stdout only; the redirection adds error messages, which the tests print on
    // failure.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    // Reads to the end before pclose(), so the command cannot block on a full pipe. Lines longer
    // than the buffer arrive in pieces and are joined again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        result.output += buffer;
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// mbpoll prints "-- Polling slave N..." and then "[reference]: <tab>value" lines.
std::map<int, std::map<int, int>> parsePoll(const std::string& output)
{
    std::map<int, std::map<int, int>> values;
    std::istringstream lines(output);
    // Kept across lines, because a value line does not name its slave. Values before the first
    // header are dropped.
    int slave = -1;
    for (std::string line; std::getline(lines, line);) {
        int reference = 0, value = 0;
        if (std::sscanf(line.c_str(), "-- Polling slave %d", &slave) == 1)
            continue;
        // The space in the format also matches a tab, so "[12]:", a tab and "150" give reference
        // 12 and value 150.
        if (slave >= 0 && std::sscanf(line.c_str(), "[%d]: %d", &reference, &value) == 2)
            values[slave][reference] = value;
    }
    return values;
}

/// mbpoll read all 35 registers of meters 1, 2 and 3 and got what they hold.
void expectAllRegistersRead(const Outcome& poll, const PtyBusServer& server)
{
    ASSERT_EQ(poll.status, 0) << poll.output;
    const auto values = parsePoll(poll.output);
    for (int address : {1, 2, 3}) {
        SCOPED_TRACE(address);
        // These two size checks come before at(), which would throw on a missing slave or
        // register.
        ASSERT_EQ(values.count(address), 1u) << poll.output;
        const auto registers = server.registersOf(address);
        ASSERT_EQ(values.at(address).size(), 35u) << poll.output;
        for (int reg = 0; reg < 35; ++reg)
            EXPECT_EQ(values.at(address).at(reg), registers[static_cast<std::size_t>(reg)]) << "register " << reg;
    }
}

TEST(Mbpoll, ReadsEveryMeterAndWritesARegister)
{
    if (!onPath("mbpoll"))
        GTEST_SKIP() << "mbpoll is not installed (tools/install-deps.sh installs it)";

    PtyBusServer server; // three meters, paced like a real line
    // With changing values, the registers read from the server after the poll could differ from
    // what mbpoll was sent.
    server.setLiveValues(false);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    // Holding registers (-t 4) with references from 0 (-0), polled once (-1) with a 2 s time-out
    // (-o 2). Without -1 mbpoll would go on polling and runCommand() would not return.
    const std::string common = "mbpoll -m rtu -b 9600 -P none -t 4 -0 -1 -o 2 ";

    expectAllRegistersRead(runCommand(common + "-a 1,2,3 -r 0 -c 35 " + server.devicePath()), server);

    // Drops the bytes of the poll, so that received() holds only the write request.
    server.clearReceived();
    // The value after the device turns the poll into a write.
    const Outcome written = runCommand(common + "-a 2 -r 12 " + server.devicePath() + " 321");
    ASSERT_EQ(written.status, 0) << written.output;
    EXPECT_EQ(server.registersOf(2)[12], 321);
    // Meter 1 keeps its value: the write reached only the addressed meter.
    EXPECT_EQ(server.registersOf(1)[12], 150);
    // A single-register write: function 06, as the console sends it.
    EXPECT_EQ(toHex(server.received()), "02 06 00 0C 01 41 88 5A");
}

TEST(Mbpoll, ReadsEveryMeterOverModbusTcp)
{
    if (!onPath("mbpoll"))
        GTEST_SKIP() << "mbpoll is not installed (tools/install-deps.sh installs it)";

    BusOptions options;
    options.pacing = false;
    PtyBusServer server(options);
    server.setLiveValues(false);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    // Port 0 lets the system choose a free one, which gateway.port() then reports to the command
    // below.
    TcpBusServer gateway(server, TcpFraming::ModbusTcp, "127.0.0.1", 0);
    ASSERT_TRUE(gateway.start(&error)) << error;

    // Two polls, one connection each: clients one after the other.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expectAllRegistersRead(runCommand("mbpoll -m tcp -p " + std::to_string(gateway.port()) +
                                          " -t 4 -0 -1 -o 2 -a 1,2,3 -r 0 -c 35 127.0.0.1"),
                               server);
    }
    // Two rounds of three meters, with one request for all 35 registers of each.
    EXPECT_EQ(server.requestStats().answered(), 6u);
}

} // namespace
