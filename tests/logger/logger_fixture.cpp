/*
 * Puts simulated meters on a pseudo-terminal behind a symlink whose path stays the same for the
 * fixture's lifetime, starts the logger program, and reads back what it leaves behind. Each
 * startBus builds a new server and moves the link to it, so a program given the link path finds
 * the current bus there. The run method only launches the program, so a test starts a bus first if
 * it needs one. The free functions then poll the output until a condition holds and turn the CSV
 * and JSON into values to compare.
 */
#include "logger_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

using namespace meter::sim;

// The link path is built from m_folder, so m_folder has to stay declared before m_link.
LoggerFixture::LoggerFixture() : m_link(m_folder.path() + "/line") {}

LoggerFixture::~LoggerFixture() = default;

bool LoggerFixture::startBus(std::vector<int> addresses, bool live, bool pacing, FaultOptions faults,
                             std::optional<SecondMaster> otherMaster)
{
    BusOptions options;
    options.addresses = std::move(addresses);
    options.pacing = pacing;
    options.faults = faults;
    options.secondMaster = std::move(otherMaster);
    m_bus = std::make_unique<PtyBusServer>(options);
    m_bus->setLiveValues(live);
    if (!m_bus->start())
        return false;
    ::unlink(m_link.c_str());
    const std::string device = m_bus->devicePath();
    // A line that hangs up is gone, as an unplugged adapter's device is: its
    // pseudo-terminal's number is free for the next one made, often another
    // test's, which the logger must not open instead.
    m_bus->setHangUpHandler([link = m_link, device] {
        // readlink writes no terminating zero; the zeroed buffer and the byte held back supply it.
        char target[256] = {};
        // After a later startBus the link names another device, and an old bus hanging up late
        // must leave it alone.
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && device == target)
            ::unlink(link.c_str());
    });
    // symlink fails when the name already exists, hence the unlink before it.
    return ::symlink(device.c_str(), m_link.c_str()) == 0;
}

std::unique_ptr<ProgramRun> LoggerFixture::run(const std::vector<std::string>& args,
                                               const std::vector<std::string>& env)
{
    return std::make_unique<ProgramRun>(METER_LOG_PROGRAM, args, env);
}

bool plainAscii(const std::string& text)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string readText(const std::string& path)
{
    // A file that can't be opened reads as empty text, so polling may begin before the logger has
    // created it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CsvFile readCsv(const std::string& path)
{
    CsvFile file;
    const std::string text = readText(path);
    file.whole = text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
    std::size_t from = 0;
    bool first = true;
    while (from < text.size()) {
        std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> fields;
        const std::string line = text.substr(from, end - from);
        // "a,,b" gives "a", "" and "b". At the last field comma is npos, so substr runs to the end
        // of the line and the loop stops.
        for (std::size_t f = 0, comma = 0; comma != std::string::npos; f = comma + 1) {
            comma = line.find(',', f);
            fields.push_back(line.substr(f, comma - f));
        }
        from = end + 2;
        if (first) {
            file.header = fields;
            first = false;
            continue;
        }
        // A line caught half written usually lands here, so badLines is meaningful once the writer
        // has finished.
        if (fields.size() != file.header.size()) {
            ++file.badLines;
            continue;
        }
        Row row;
        for (std::size_t i = 0; i < fields.size(); ++i)
            row[file.header[i]] = fields[i];
        file.rows.push_back(std::move(row));
    }
    return file;
}

std::string jsonField(const std::string& json, const std::string& key)
{
    const std::string needle = "\"" + key + "\":";
    const std::size_t at = json.find(needle);
    if (at == std::string::npos)
        return "<missing>";
    const std::size_t from = at + needle.size();
    if (from < json.size() && json[from] == '"')
        return json.substr(from + 1, json.find('"', from + 1) - from - 1);
    // A bare value ends at the next comma or brace: "expire_after":10, gives 10.
    return json.substr(from, json.find_first_of(",}", from) - from);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
