/*
 * Turns the arguments of meter-sim into a SimCommandLine, and the same option table into its help
 * text. Each row of the table carries a handler that checks its own value and writes it into the
 * result, or returns the message to show. Options may come in any order, so whatever depends on
 * two of them waits for checkTogether, which runs after the whole table has been applied. The
 * handlers leave notes for it in a Parsed object, which they hold by reference and which therefore
 * has to outlive the table.
 */
#include "sim/sim_command_line.h"

#include <optional>
#include <utility>

#include "cli/option_table.h"

namespace meter::sim {

namespace {

constexpr int kMaxMeters = 3;
// The highest register number, not the count: registers 0 to 34 are 35 in all.
constexpr int kMaxRegister = 34;

using Error = std::optional<std::string>;
using Row = cli::OptionRow<SimCommandLine>;

/// What the table's rows write into and the checks made after all of them.
struct Parsed {
    // Kept apart from the address list because --addresses may still follow --meters;
    // checkTogether cuts the list once both are known.
    std::optional<int> meters;
    // Tells a given --garbage-every from the value the field holds by default.
    bool garbageEverySet = false;
    bool everySet = false;
    bool rangeSet = false;
    bool writeSet = false;
    // Needed because --every, --master-range or --master-write alone also creates the second
    // master, so its existence does not prove that --master-poll was given.
    bool pollSet = false;
};

/// "A:B:C" split at the colons into exactly `parts` numbers.
std::optional<std::vector<double>> numbersSplit(const std::string& text, std::size_t parts)
{
    std::vector<double> numbers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        // For the last piece colon is npos, and colon - from is then a count past the end of the
        // text, which substr cuts to what is left. The limits of 1e9 either way also keep every
        // number small enough for the cast in whole().
        const std::optional<double> n = cli::numberInRange(text.substr(from, colon - from), -1e9, 1e9);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
        if (colon == std::string::npos)
            break;
        // At most the length of the text, when it ends in a colon; substr accepts that position
        // and yields an empty piece.
        from = colon + 1;
    }
    // With two parts wanted, "62:16" passes, while "62" and "62:16:1" are refused.
    if (numbers.size() != parts)
        return std::nullopt;
    return numbers;
}

// Tells whether a number has no fraction: the cast drops it, so 62.5 becomes 62 and no longer
// compares equal. The number must fit a long long, which the limits in numbersSplit see to.
// Handlers call this before they cast to int, so that a fraction is refused instead of silently
// cut off.
bool whole(double n)
{
    return n == static_cast<double>(static_cast<long long>(n));
}

/// A number option from `low` to `high`, handed to `into`.
std::function<Error(SimCommandLine&, const std::string&)> number(std::string_view name, int low, int high,
                                                                 std::function<void(SimCommandLine&, int)> into)
{
    // The handler outlives this call, so everything is captured by value. The name is only a view,
    // though: pass a string literal, as the rows do, and not a temporary string.
    return [name, low, high, into](SimCommandLine& c, const std::string& text) -> Error {
        const std::optional<int> n = cli::numberInRange(text, low, high);
        if (!n)
            return std::string(name) + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not '" + text + "'";
        into(c, *n);
        return std::nullopt;
    };
}

/// A number option written into `into` of the command line.
template<typename Into>
std::function<Error(SimCommandLine&, const std::string&)> numberInto(std::string_view name, int low, int high, Into into)
{
    // `into` must return a reference to an int member, since its result is assigned to. A field of
    // another type, or one that needs a note in Parsed, goes through number() with a setter
    // instead.
    return number(name, low, high, [into](SimCommandLine& c, int n) { into(c) = n; });
}

/// The line the meters share.
cli::OptionSection<SimCommandLine> busOptions(Parsed& p)
{
    return {"Bus", {
        Row{"--meters", "", "N", "how many meters share the line, 1 to 3 (default 3)",
            number("--meters", 1, kMaxMeters, [&p](SimCommandLine&, int n) { p.meters = n; })},
        Row{"--addresses", "", "A,B,C",
            "their Modbus addresses (default 1,2,3); with --meters N\nthe first N are used",
            [](SimCommandLine& c, const std::string& text) -> Error {
                // The new list replaces the default one whole. Only its own size is checked here;
                // whether it is long enough for --meters is not known until all options are read.
                const std::optional<std::vector<int>> list = cli::addressList(text);
                if (!list || list->size() > static_cast<std::size_t>(kMaxMeters))
                    return "--addresses takes one to three addresses from 1 to 247 separated by commas, not '" +
                           text + "'";
                c.bus.addresses = *list;
                return std::nullopt;
            }},
        Row{"--baud", "", "N", "line speed for pacing and the request gap (default 9600)",
            numberInto("--baud", 300, 115200, [](SimCommandLine& c) -> int& { return c.bus.baud; })},
        Row{"--no-pacing", "", "", "send replies at once instead of at the baud rate",
            [](SimCommandLine& c, const std::string&) -> Error {
                c.bus.pacing = false;
                return std::nullopt;
            }},
        Row{"--turnaround", "", "MS", "pause between request and reply with pacing (default 3)",
            number("--turnaround", 0, 1000,
                   [](SimCommandLine& c, int ms) { c.bus.turnaroundMs = ms; })},
        Row{"--chunk", "", "BYTES:MS",
            "hand replies over in pieces of BYTES, MS apart (a USB\nadapter's latency timer, e.g. 62:16)",
            [](SimCommandLine& c, const std::string& text) -> Error {
                const auto n = numbersSplit(text, 2);
                // The test for a missing result must stay first, as the others dereference it.
                // Only BYTES has to be whole: "62:2.5" is accepted and keeps 2.5 ms, "62.5:16" is
                // refused.
                if (!n || !whole((*n)[0]) || (*n)[0] < 1 || (*n)[0] > 4096 || (*n)[1] < 0 || (*n)[1] > 1000)
                    return "--chunk takes BYTES:MS (1 to 4096 bytes, 0 to 1000 ms), not '" + text + "'";
                c.bus.chunkBytes = static_cast<int>((*n)[0]);
                c.bus.chunkMs = (*n)[1];
                return std::nullopt;
            }},
        Row{"--min-request-gap", "", "MS",
            "ignore (and count) a request that starts sooner than MS\nafter the last reply ended",
            number("--min-request-gap", 0, 10000,
                   [](SimCommandLine& c, int ms) { c.bus.minRequestGapMs = ms; })},
        Row{"--text-mode", "", "",
            "start every meter in text mode (one line a second\ninstead of Modbus answers; \"QMQR\" switches back)",
            [](SimCommandLine& c, const std::string&) -> Error {
                c.textMode = true;
                return std::nullopt;
            }},
        Row{"--link", "", "PATH", "also make a symlink PATH to the device; removed on exit",
            [](SimCommandLine& c, const std::string& path) -> Error {
                if (path.empty())
                    return std::string("--link needs a path");
                c.linkPath = path;
                return std::nullopt;
            }},
    }};
}

/// What the meters read.
cli::OptionSection<SimCommandLine> valuesOptions()
{
    return {"Values", {
        Row{"--vary", "", "", "step voltage and current on every read reply",
            [](SimCommandLine& c, const std::string&) -> Error {
                c.bus.vary = true;
                return std::nullopt;
            }},
        Row{"--discharge", "", "ADDRESS:AMPS:START_V:END_V:SECONDS",
            "the meter at ADDRESS reads AMPS and a voltage falling\nfrom START_V to END_V over SECONDS, "
            "then staying there\n(no noise); may be given once a meter",
            [](SimCommandLine& c, const std::string& text) -> Error {
                const auto n = numbersSplit(text, 5);
                // Only the address must be whole; amperes, volts and seconds may have fractions.
                // Zero seconds is refused, so the fall always has a length. Whether a meter has
                // the address is left to checkTogether, because --addresses may come later.
                if (!n || !whole((*n)[0]) || (*n)[0] < 1 || (*n)[0] > 247 || (*n)[1] < 0 || (*n)[2] < 0 ||
                    (*n)[3] < 0 || (*n)[4] <= 0)
                    return "--discharge takes ADDRESS:AMPS:START_V:END_V:SECONDS (an address 1 to 247, "
                           "amperes and volts 0 or more, seconds above 0), not '" +
                           text + "'";
                // Appended, not assigned, so that discharges for several meters add up.
                // "1:2.5:12:10:60" stores address 1, 2.5 A, 12 V, 10 V and 60 s.
                c.bus.discharges.push_back({static_cast<int>((*n)[0]), (*n)[1], (*n)[2], (*n)[3], (*n)[4]});
                return std::nullopt;
            }},
    }};
}

/// The files and TCP servers beside the pseudo-terminal.
std::vector<Row> serverOptions()
{
    return {
        Row{"--request-log", "", "FILE",
            "write a line per request received: monotonic seconds,\naddress, function, length, what became of it",
            [](SimCommandLine& c, const std::string& path) -> Error {
                if (path.empty())
                    return std::string("--request-log needs a path");
                c.requestLog = path;
                return std::nullopt;
            }},
        Row{"--tcp", "", "PORT", "also serve Modbus TCP on PORT (0: any free port); the\nunit id is the meter address",
            number("--tcp", 0, 65535, [](SimCommandLine& c, int port) { c.tcpPort = port; })},
        Row{"--rtu-over-tcp", "", "PORT", "also serve the RTU frames on a TCP stream on PORT",
            number("--rtu-over-tcp", 0, 65535,
                   [](SimCommandLine& c, int port) { c.rtuOverTcpPort = port; })},
        Row{"--bind", "", "ADDRESS", "the address TCP listens on (default 127.0.0.1)",
            [](SimCommandLine& c, const std::string& address) -> Error {
                if (address.empty())
                    return std::string("--bind needs an address");
                c.bindAddress = address;
                return std::nullopt;
            }},
    };
}

/// Another master on the line.
std::vector<Row> secondMasterOptions(Parsed& p)
{
    return {
        Row{"--master-poll", "", "A,B,C",
            "play another master on the line that reads these meters\nin turn; the device is then a listener's tap",
            [&p](SimCommandLine& c, const std::string& text) -> Error {
                const std::optional<std::vector<int>> list = cli::addressList(text);
                p.pollSet = true;
                if (!list)
                    return "--master-poll takes addresses from 1 to 247 separated by commas, not '" + text + "'";
                // The four options of the second master can come in any order, and whichever is
                // first creates it. The test matters: an unconditional emplace would replace the
                // object and lose what an earlier --every, --master-range or --master-write had
                // stored.
                if (!c.bus.secondMaster)
                    c.bus.secondMaster.emplace();
                c.bus.secondMaster->addresses = *list;
                return std::nullopt;
            }},
        Row{"--every", "", "MS", "how often the other master starts a request (default 1000)",
            number("--every", 1, 3'600'000,
                   [&p](SimCommandLine& c, int ms) {
                       // Noted so that checkTogether can refuse --every without --master-poll; the
                       // interval itself is stored either way.
                       p.everySet = true;
                       if (!c.bus.secondMaster)
                           c.bus.secondMaster.emplace();
                       c.bus.secondMaster->everyMs = ms;
                   })},
        Row{"--master-range", "", "START:COUNT", "the registers it reads (default 0:35)",
            [&p](SimCommandLine& c, const std::string& text) -> Error {
                const auto n = numbersSplit(text, 2);
                // The sum is the register after the last one read, so it may reach 35: "30:5"
                // reads 30 to 34 and passes, "30:6" gives 36 and is refused. It is added up in
                // double, before the casts, so large input cannot overflow an int.
                if (!n || !whole((*n)[0]) || !whole((*n)[1]) || (*n)[0] < 0 || (*n)[1] < 1 ||
                    (*n)[0] + (*n)[1] > kMaxRegister + 1)
                    return "--master-range takes START:COUNT within registers 0 to 34, not '" + text + "'";
                p.rangeSet = true;
                if (!c.bus.secondMaster)
                    c.bus.secondMaster.emplace();
                c.bus.secondMaster->start = static_cast<int>((*n)[0]);
                c.bus.secondMaster->count = static_cast<int>((*n)[1]);
                return std::nullopt;
            }},
        Row{"--master-write", "", "ADDRESS:REGISTER:VALUE",
            "every tenth request of the other master is this write\n(function 06)",
            [&p](SimCommandLine& c, const std::string& text) -> Error {
                const auto n = numbersSplit(text, 3);
                // All three must be whole, since they are cast to int below. Address 0 is refused,
                // so this write cannot be a Modbus broadcast.
                if (!n || !whole((*n)[0]) || !whole((*n)[1]) || !whole((*n)[2]) || (*n)[0] < 1 || (*n)[0] > 247 ||
                    (*n)[1] < 0 || (*n)[1] > kMaxRegister || (*n)[2] < 0 || (*n)[2] > 65535)
                    return "--master-write takes ADDRESS:REGISTER:VALUE (1 to 247, 0 to 34, 0 to 65535), not '" +
                           text + "'";
                p.writeSet = true;
                if (!c.bus.secondMaster)
                    c.bus.secondMaster.emplace();
                c.bus.secondMaster->write =
                    SecondMaster::Write{static_cast<int>((*n)[0]), static_cast<int>((*n)[1]),
                                        static_cast<int>((*n)[2])};
                return std::nullopt;
            }},
    };
}

/// Who else is on the line, and how the meters are reached from elsewhere.
cli::OptionSection<SimCommandLine> clientOptions(Parsed& p)
{
    // Both groups share one heading, with the server rows ahead of those of the second master. The
    // loop may move the rows out because the vector it walks is a temporary that nobody else
    // holds.
    std::vector<Row> rows = serverOptions();
    for (Row& row : secondMasterOptions(p))
        rows.push_back(std::move(row));
    return {"Clients and listeners", std::move(rows)};
}

/// The faults a reply can be given.
cli::OptionSection<SimCommandLine> faultsOptions(Parsed& p)
{
    // The counts start at 1, so 0 cannot be typed in; checkTogether relies on this when it takes 0
    // garbage bytes to mean that --garbage was not given. The reply address may be any byte, 0 to
    // 255, beyond the 1 to 247 a meter can be given, so that a reply can carry an address no meter
    // could have.
    return {"Faults (each off unless given; replies are counted 1, 2, 3, ...)", {
        Row{"--drop-every", "", "N", "do not send every Nth reply",
            numberInto("--drop-every", 1, 1'000'000, [](SimCommandLine& c) -> int& { return c.bus.faults.dropEvery; })},
        Row{"--corrupt-every", "", "N", "invert both CRC bytes of every Nth reply",
            numberInto("--corrupt-every", 1, 1'000'000,
                       [](SimCommandLine& c) -> int& { return c.bus.faults.corruptEvery; })},
        Row{"--garbage", "", "N", "send N 0xFF bytes before a reply ...",
            numberInto("--garbage", 1, 4096, [](SimCommandLine& c) -> int& { return c.bus.faults.garbageBytes; })},
        Row{"--garbage-every", "", "M", "... before every Mth reply (default every reply)",
            number("--garbage-every", 1, 1'000'000,
                   [&p](SimCommandLine& c, int n) {
                       // Stored even when --garbage has not been seen yet, as it may follow;
                       // checkTogether refuses the option if it never does.
                       c.bus.faults.garbageEvery = n;
                       p.garbageEverySet = true;
                   })},
        Row{"--stop-after", "", "N", "fall silent after N replies",
            numberInto("--stop-after", 1, 1'000'000'000,
                       [](SimCommandLine& c) -> int& { return c.bus.faults.stopAfter; })},
        Row{"--hangup-after", "", "N", "close the line after the Nth reply and exit",
            numberInto("--hangup-after", 1, 1'000'000'000,
                       [](SimCommandLine& c) -> int& { return c.bus.faults.hangUpAfter; })},
        Row{"--reply-address", "", "A", "every reply carries slave address A (CRC to match)",
            number("--reply-address", 0, 255,
                   [](SimCommandLine& c, int a) { c.bus.faults.replyAddress = a; })},
        Row{"--refuse-writes", "", "", "answer every write with exception 04 and keep the value",
            [](SimCommandLine& c, const std::string&) -> Error {
                c.bus.faults.refuseWrites = true;
                return std::nullopt;
            }},
    }};
}

/// The help itself.
cli::OptionSection<SimCommandLine> helpOptions()
{
    return {"", {
        Row{"--help", "-h", "", "show this text",
            [](SimCommandLine& c, const std::string&) -> Error {
                c.help = true;
                return std::nullopt;
            }},
    }};
}

// Builds the one table that both parsing and help use, so an option added to a section shows up in
// both. Rows keep a reference to `p`, so it must live for as long as the returned table is used.
cli::OptionTable<SimCommandLine> table(Parsed& p)
{
    return {busOptions(p), valuesOptions(), clientOptions(p), faultsOptions(p), helpOptions()};
}

/// The checks that need every option seen.
std::string checkTogether(SimCommandLine& result, const Parsed& p)
{
    // Not only a check: the result is changed too, here by the default for the garbage interval
    // and below by cutting the address list.
    FaultOptions& faults = result.bus.faults;
    if (p.meters) {
        // Asking for more meters than addresses has to end here, because the resize below would
        // otherwise fill the list up with address 0. After this test it can only shorten: 1,2,3
        // with --meters 2 becomes 1,2.
        if (static_cast<std::size_t>(*p.meters) > result.bus.addresses.size())
            return "--meters " + std::to_string(*p.meters) + " needs as many addresses, --addresses gives " +
                   std::to_string(result.bus.addresses.size());
        result.bus.addresses.resize(static_cast<std::size_t>(*p.meters));
    }
    if (p.garbageEverySet && faults.garbageBytes == 0)
        return "--garbage-every needs --garbage";
    // With --garbage alone, every reply gets the garbage, as the help promises.
    if (faults.garbageBytes > 0 && !p.garbageEverySet)
        faults.garbageEvery = 1;
    if ((p.everySet || p.rangeSet || p.writeSet) && !p.pollSet)
        return "--every, --master-range and --master-write need --master-poll";
    // Must come after the list has been cut: with addresses 1,2,3 and --meters 2, a discharge for
    // address 3 is refused, since that meter is no longer there.
    for (const Discharge& d : result.bus.discharges) {
        bool found = false;
        for (int address : result.bus.addresses)
            found = found || address == d.address;
        if (!found)
            return "--discharge names address " + std::to_string(d.address) + ", which no meter has";
    }
    // Compares with the address of a fresh SimCommandLine, so naming the default address
    // explicitly passes without a server. The ports are tested for being set, not for their value,
    // because port 0 is a valid request for any free port.
    if (result.bindAddress != SimCommandLine{}.bindAddress && !result.tcpPort && !result.rtuOverTcpPort)
        return "--bind needs --tcp or --rtu-over-tcp";
    // Two zeros are no clash, as each listener then gets a free port of its own.
    if (result.tcpPort && result.rtuOverTcpPort && *result.tcpPort != 0 && *result.tcpPort == *result.rtuOverTcpPort)
        return "--tcp and --rtu-over-tcp need different ports";
    return {};
}

} // namespace

// Starts from the defaults, lets the table's handlers overwrite them, then runs the joint checks.
// A failure is reported through `error`, which stays empty on success, so callers must look at it
// before using the other fields.
SimCommandLine parseSimCommandLine(const std::vector<std::string>& args)
{
    SimCommandLine result;
    Parsed parsed;
    result.error = cli::applyOptions(table(parsed), args, result);
    // The joint checks are skipped after an error, which keeps the first message, and after
    // --help, so that the help can be shown even beside options that do not fit together.
    if (result.error.empty() && !result.help)
        result.error = checkTogether(result, parsed);
    return result;
}

std::string simUsage()
{
    // The table cannot be built without one, as its handlers bind to it; its contents are not read
    // here.
    Parsed unused;
    return R"(Usage: meter-sim [options]

Serves simulated Modbus RTU panel meters on a new pseudo-terminal. The first
line printed is the device path to open as the serial port (9600 8N1). Runs
until interrupted (Ctrl+C or SIGTERM); then prints a summary of the requests
it received to standard error. SIGUSR2 restarts the TCP listeners, as a
gateway restarting would.

)" + cli::optionHelp(table(unused));
}

} // namespace meter::sim
