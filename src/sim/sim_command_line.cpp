#include "sim/sim_command_line.h"

#include <optional>

#include "cli/argument_cursor.h"

namespace meter::sim {

namespace {

constexpr int kMaxMeters = 3;

std::optional<int> toInt(const std::string& text, int low, int high)
{
    return cli::numberInRange(text, low, high);
}

std::optional<std::vector<int>> toAddresses(const std::string& text)
{
    std::optional<std::vector<int>> addresses = cli::addressList(text);
    if (addresses && addresses->size() > static_cast<std::size_t>(kMaxMeters))
        return std::nullopt;
    return addresses;
}

} // namespace

SimCommandLine parseSimCommandLine(const std::vector<std::string>& args)
{
    SimCommandLine result;
    FaultOptions& faults = result.bus.faults;
    std::optional<int> meters;
    bool garbageEverySet = false;

    cli::ArgumentCursor cursor(args);
    while (result.error.empty() && cursor.next()) {
        const std::string& name = cursor.name();
        const auto value = [&]() -> std::optional<std::string> {
            std::optional<std::string> v = cursor.value();
            if (!v)
                result.error = name + " needs a value";
            return v;
        };
        const auto number = [&](int low, int high, int& into) {
            const std::optional<std::string> text = value();
            if (!text)
                return;
            const std::optional<int> n = toInt(*text, low, high);
            if (!n)
                result.error = name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                               ", not '" + *text + "'";
            else
                into = *n;
        };
        const auto flag = [&](bool& into) {
            if (cursor.inlineValue())
                result.error = name + " takes no value";
            else
                into = true;
        };

        if (name == "--help" || name == "-h") {
            flag(result.help);
        } else if (name == "--meters") {
            int n = 0;
            number(1, kMaxMeters, n);
            meters = n;
        } else if (name == "--addresses") {
            if (const std::optional<std::string> text = value()) {
                if (const std::optional<std::vector<int>> list = toAddresses(*text))
                    result.bus.addresses = *list;
                else
                    result.error = "--addresses takes one to three addresses from 1 to 247 separated by commas, not '" +
                                   *text + "'";
            }
        } else if (name == "--no-pacing") {
            bool off = false;
            flag(off);
            result.bus.pacing = !off;
        } else if (name == "--baud") {
            number(300, 115200, result.bus.baud);
        } else if (name == "--turnaround") {
            int ms = 0;
            number(0, 1000, ms);
            result.bus.turnaroundMs = ms;
        } else if (name == "--drop-every") {
            number(1, 1'000'000, faults.dropEvery);
        } else if (name == "--corrupt-every") {
            number(1, 1'000'000, faults.corruptEvery);
        } else if (name == "--garbage") {
            number(1, 4096, faults.garbageBytes);
        } else if (name == "--garbage-every") {
            number(1, 1'000'000, faults.garbageEvery);
            garbageEverySet = true;
        } else if (name == "--stop-after") {
            number(1, 1'000'000'000, faults.stopAfter);
        } else if (name == "--hangup-after") {
            number(1, 1'000'000'000, faults.hangUpAfter);
        } else if (name == "--reply-address") {
            int address = 0;
            number(0, 255, address);
            faults.replyAddress = address;
        } else if (name == "--refuse-writes") {
            flag(faults.refuseWrites);
        } else if (name == "--text-mode") {
            flag(result.textMode);
        } else if (name == "--link") {
            if (const std::optional<std::string> path = value())
                result.linkPath = *path;
            if (result.error.empty() && result.linkPath.empty())
                result.error = "--link needs a path";
        } else {
            result.error = "unknown option '" + name + "'";
        }
    }
    if (!result.error.empty() || result.help)
        return result;

    if (meters) {
        if (static_cast<std::size_t>(*meters) > result.bus.addresses.size())
            result.error = "--meters " + std::to_string(*meters) + " needs as many addresses, --addresses gives " +
                           std::to_string(result.bus.addresses.size());
        else
            result.bus.addresses.resize(static_cast<std::size_t>(*meters));
    }
    if (garbageEverySet && faults.garbageBytes == 0)
        result.error = "--garbage-every needs --garbage";
    else if (faults.garbageBytes > 0 && !garbageEverySet)
        faults.garbageEvery = 1;
    return result;
}

std::string simUsage()
{
    return R"(Usage: meter-sim [options]

Serves simulated Modbus RTU panel meters on a new pseudo-terminal. The first
line printed is the device path to open as the serial port (9600 8N1). Runs
until interrupted (Ctrl+C or SIGTERM).

Bus:
  --meters N           how many meters share the line, 1 to 3 (default 3)
  --addresses A,B,C    their Modbus addresses (default 1,2,3); with --meters N
                       the first N are used
  --baud N             line speed for pacing and the request gap (default 9600)
  --no-pacing          send replies at once instead of at the baud rate
  --turnaround MS      pause between request and reply with pacing (default 3)
  --text-mode          start every meter in text mode (one line a second
                       instead of Modbus answers; "QMQR" switches back)
  --link PATH          also make a symlink PATH to the device; removed on exit

Faults (each off unless given; replies are counted 1, 2, 3, ...):
  --drop-every N       do not send every Nth reply
  --corrupt-every N    invert both CRC bytes of every Nth reply
  --garbage N          send N 0xFF bytes before a reply ...
  --garbage-every M    ... before every Mth reply (default every reply)
  --stop-after N       fall silent after N replies
  --hangup-after N     close the line after the Nth reply and exit
  --reply-address A    every reply carries slave address A (CRC to match)
  --refuse-writes      answer every write with exception 04 and keep the value

  -h, --help           show this text
)";
}

} // namespace meter::sim
