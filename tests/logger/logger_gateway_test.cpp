// meter-log reading meters behind a Modbus TCP gateway from outside this
// project (pymodbus's server on 127.0.0.1), with the values of the simulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger_fixture.h"

namespace {

/// pymodbus's server holding, for each meter, the registers of the row read
/// from it; on `port` (0: a free one, which port() then tells).
class PymodbusGateway {
public:
    PymodbusGateway(int port, const std::vector<Row>& meters)
    {
        std::vector<std::string> args{METER_PYMODBUS_GATEWAY, std::to_string(port)};
        for (const Row& row : meters) {
            std::string spec = row.at("address") + "=";
            for (int r = 0; r < 35; ++r)
                spec += (r ? "," : "") + row.at((r < 10 ? "r0" : "r") + std::to_string(r));
            args.push_back(spec);
        }
        m_run = std::make_unique<ProgramRun>(METER_SYSTEM_PYTHON, args);
    }
    /// The port it listens on, once it said so; 0 when it never did.
    int port()
    {
        if (!m_run->waitFor([](const std::string& out, const std::string&) { return out.find('\n') != std::string::npos; },
                            kWait))
            return 0;
        return std::stoi(m_run->out().substr(5));
    }
    ProgramRun& run() { return *m_run; }

private:
    std::unique_ptr<ProgramRun> m_run;
};

/// The rows without the columns that tell when they were read.
void dropClockColumns(std::vector<Row>& rows)
{
    for (Row& row : rows) {
        row.erase("time");
        row.erase("local_time");
        row.erase("unix_ms");
    }
}

/// The rows meter-log prints for one round of `port`, the clock columns left out.
std::vector<Row> oneRound(LoggerFixture& f, const std::string& port, const std::string& file)
{
    const auto run = f.run({"--port", port, "--meters", "1,2,3", "--once", "--csv", f.file(file)});
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
    std::vector<Row> rows = readCsv(f.file(file)).rows;
    dropClockColumns(rows);
    return rows;
}

std::string url(int port)
{
    return "tcp://127.0.0.1:" + std::to_string(port);
}

TEST(LoggerGateway, ThreeMetersOverModbusTcpFromPymodbusGiveTheSimulatorsValues)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    const std::vector<Row> serial = oneRound(f, f.link(), "serial.csv");
    ASSERT_EQ(serial.size(), 3u);

    PymodbusGateway gateway(0, serial);
    const int port = gateway.port();
    ASSERT_GT(port, 0) << gateway.run().err();
    std::vector<Row> overTcp;
    // The server prints its port just before it listens.
    ASSERT_TRUE(eventually([&] {
        const auto run = f.run({"--port", url(port), "--meters", "1,2,3", "--once", "--csv", f.file("tcp.csv")});
        if (run->waitForExit(kWait) != 0)
            return false;
        overTcp = readCsv(f.file("tcp.csv")).rows;
        return overTcp.size() == 3;
    }));
    dropClockColumns(overTcp);
    EXPECT_EQ(overTcp, serial);
    EXPECT_EQ(serial.at(0).at("address"), "1");
}

TEST(LoggerGateway, AGatewayRestartIsSurvivedAndTheFileGoesOn)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    const std::vector<Row> meters = oneRound(f, f.link(), "serial.csv");
    ASSERT_EQ(meters.size(), 3u);

    auto gateway = std::make_unique<PymodbusGateway>(0, meters);
    const int port = gateway->port();
    ASSERT_GT(port, 0) << gateway->run().err();
    const std::string file = f.file("g.csv");
    const auto run = f.run({"--port", url(port), "--meters", "1,2,3", "--interval", "0.1", "--csv", file});
    ASSERT_TRUE(run->waitForErr("已打开", kWait)) << run->err();
    ASSERT_TRUE(eventually([&] { return readCsv(file).rows.size() >= 6; })) << run->err();

    // The gateway goes away and comes back on the same port.
    gateway->run().signal(SIGKILL);
    ASSERT_TRUE(run->waitForErr("设备已断开", kWait)) << run->err();
    const std::size_t rowsBefore = readCsv(file).rows.size();
    gateway = std::make_unique<PymodbusGateway>(port, meters);
    ASSERT_EQ(gateway->port(), port);
    ASSERT_TRUE(run->waitForErr("已打开", kWait, 2)) << run->err();
    ASSERT_TRUE(eventually([&] { return readCsv(file).rows.size() >= rowsBefore + 6; })) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
    const CsvFile written = readCsv(file);
    EXPECT_EQ(written.badLines, 0);
    EXPECT_TRUE(written.whole);
}

} // namespace

namespace {

/// meter-sim serving its three meters on a pseudo-terminal, in Modbus TCP and
/// as RTU over TCP, on free loopback ports; the ports to reach each.
struct SimOverTcp {
    SimOverTcp()
        : run(METER_SIM_PROGRAM, {"--no-pacing", "--tcp", "0", "--rtu-over-tcp", "0"})
    {
        if (!run.waitForErr("RTU over TCP on 127.0.0.1:", kWait) || !run.waitFor([](const std::string& out, const std::string&) {
                return out.find('\n') != std::string::npos;
            }, kWait))
            return;
        device = run.out().substr(0, run.out().find('\n'));
        tcpPort = portAfter("Modbus TCP on 127.0.0.1:");
        rtuPort = portAfter("RTU over TCP on 127.0.0.1:");
    }
    std::string portAfter(const std::string& text) const
    {
        const std::string err = run.err();
        const std::size_t at = err.find(text);
        if (at == std::string::npos)
            return {};
        const std::size_t from = at + text.size();
        return err.substr(from, err.find_first_not_of("0123456789", from) - from);
    }
    ProgramRun run;
    std::string device;
    std::string tcpPort;
    std::string rtuPort;
};

} // namespace

TEST(LoggerGateway, EveryTransportOfTheSimulatorGivesTheSameValues)
{
    LoggerFixture f;
    SimOverTcp sim;
    ASSERT_FALSE(sim.tcpPort.empty()) << sim.run.err();
    ASSERT_FALSE(sim.rtuPort.empty()) << sim.run.err();
    const std::vector<Row> serial = oneRound(f, sim.device, "serial.csv");
    ASSERT_EQ(serial.size(), 3u);
    for (const std::string& port :
         {"tcp://127.0.0.1:" + sim.tcpPort, "rtu+tcp://127.0.0.1:" + sim.rtuPort}) {
        const std::string file = port.substr(0, port.find(':')) + ".csv";
        EXPECT_EQ(oneRound(f, port, file), serial) << port;
    }
}

TEST(LoggerGateway, TheSimulatorsGatewayRestartIsSurvivedOnBothFramings)
{
    LoggerFixture f;
    SimOverTcp sim;
    ASSERT_FALSE(sim.tcpPort.empty()) << sim.run.err();
    for (const std::string& port :
         {"tcp://127.0.0.1:" + sim.tcpPort, "rtu+tcp://127.0.0.1:" + sim.rtuPort}) {
        const std::string file = f.file(port.substr(0, port.find(':')) + "-restart.csv");
        const auto run = f.run({"--port", port, "--meters", "1,2,3", "--interval", "0.1", "--csv", file});
        ASSERT_TRUE(eventually([&] { return readCsv(file).rows.size() >= 6; })) << run->err();
        sim.run.signal(SIGUSR2);
        ASSERT_TRUE(run->waitForErr("设备已断开", kWait)) << port << run->err();
        const std::size_t before = readCsv(file).rows.size();
        ASSERT_TRUE(eventually([&] { return readCsv(file).rows.size() >= before + 6; })) << port << run->err();
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0);
    }
}

namespace {

/// The names of the process's threads, from /proc.
std::vector<std::string> threadNames(pid_t pid)
{
    std::vector<std::string> names;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(LoggerGateway, EachTransportIsReadByTheLinesOwnThreadWithoutAReaderThread)
{
    // A read wakes one thread: the line's thread reads the device or the
    // connection itself, whatever carries it, and ends cleanly on SIGTERM.
    LoggerFixture f;
    SimOverTcp sim;
    ASSERT_FALSE(sim.tcpPort.empty()) << sim.run.err();
    ASSERT_FALSE(sim.rtuPort.empty()) << sim.run.err();
    int runs = 0;
    for (const std::string& port :
         {sim.device, "tcp://127.0.0.1:" + sim.tcpPort, "rtu+tcp://127.0.0.1:" + sim.rtuPort}) {
        const std::string file = f.file("run" + std::to_string(++runs) + ".csv");
        const auto run = f.run({"--port", port, "--meters", "1,2,3", "--interval", "0", "--csv", file});
        ASSERT_TRUE(eventually([&] { return readCsv(file).rows.size() >= 30; })) << port << ": " << run->err();
        const std::vector<std::string> names = threadNames(run->pid());
        EXPECT_FALSE(names.empty()) << port;
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("serial-reader")), 0) << port;
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0) << port << ": " << run->err();
        const CsvFile written = readCsv(file);
        EXPECT_TRUE(written.whole) << port;
        EXPECT_EQ(written.badLines, 0) << port;
    }
}
