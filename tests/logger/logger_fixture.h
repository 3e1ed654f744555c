#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/pty_bus_server.h"
#include "test_broker.h"

/// What the end-to-end tests share: simulated meters on a pseudo-terminal
/// reached through a symlink (so a test can replace the bus behind it), a
/// folder for files, and meter-log started against them.
class LoggerFixture {
public:
    LoggerFixture();
    ~LoggerFixture();

    /// Starts meters at `addresses` (pacing off, frozen values unless `live`)
    /// and points the link at them, replacing any bus before.
    bool startBus(std::vector<int> addresses = {1, 2, 3}, bool live = false, bool pacing = false,
                  meter::sim::FaultOptions faults = {},
                  std::optional<meter::sim::SecondMaster> otherMaster = std::nullopt);
    meter::sim::PtyBusServer& bus() { return *m_bus; }
    const std::string& link() const { return m_link; }
    std::string file(const std::string& name) const { return m_folder.path() + '/' + name; }

    std::unique_ptr<ProgramRun> run(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

private:
    TempFolder m_folder;
    std::string m_link;
    std::unique_ptr<meter::sim::PtyBusServer> m_bus;
};

/// One row of a recorded file, by column name.
using Row = std::map<std::string, std::string>;

/// The rows of a CSV file written by meter-log (header first); `whole` says
/// whether the file ends on a complete line.
struct CsvFile {
    std::vector<std::string> header;
    std::vector<Row> rows;
    bool whole = true;
    int badLines = 0; ///< rows whose field count is not the header's
};
CsvFile readCsv(const std::string& path);
std::string readText(const std::string& path);

/// The value of a top-level "key": in a flat JSON object, as written (strings
/// without their quotes); "<missing>" when absent.
std::string jsonField(const std::string& json, const std::string& key);

/// Whether every byte is ASCII, as the English texts are: any other is a Chinese text left over.
bool plainAscii(const std::string& text);

constexpr std::chrono::seconds kWait{30};

/// A deadline loop for conditions nothing notifies of (a file growing):
/// checks `done` every few milliseconds until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWait);
