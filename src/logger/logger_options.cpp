/*
 * Turns the arguments into LoggerOptions, or into the first mistake found in them. A table holds a
 * row for each option, with its help text, the option it needs and a function that applies it.
 * applyArguments() walks the arguments and runs the matching rows, which write into the options,
 * the session draft and the error. What depends on several options waits for checkTogether(),
 * which runs after the walk, so the order on the command line does not matter to it. The
 * configuration file's values come through the same parser, as arguments made from its keys.
 */
#include "logger/logger_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>

#include "cli/argument_cursor.h"
#include "cli/host_port.h"

namespace meter::logger {

namespace {

// The help text and the error path do not read this limit: a change here needs the "1 to 247" of
// --address changed by hand.
constexpr int kMaxAddress = 247;
// Both wait limits are taken from BusTiming, so the parser keeps to the range declared there. The
// figures in the help of --reply-timeout are written out and must be kept in step.
constexpr long kShortestReplyTimeoutMs = operation::BusTiming::kShortestReplyTimeout.count();
constexpr long kLongestLineWaitMs = operation::BusTiming::kLongestWait.count();
constexpr std::size_t kMaxQueue = 10'000'000;

/// The session's options as they come, settled once all are read.
struct SessionDraft {
    // Filled piece by piece while the arguments are read, and copied to LoggerOptions::session by
    // checkTogether() once a name or a replay file is known.
    meter::session::SessionConfig session;
    bool named = false;
    bool rolesGiven = false;
    std::string sessionOnlyName; ///< the first option that means nothing without a session
};

} // namespace

// What a row's function may touch while it applies one argument. A new one is made for each
// argument, so the two flags start false and applyArguments() gathers them in Walk; options, error
// and draft are references and last through the whole walk.
struct LoggerOptionRow::Context {
    LoggerOptions& options;
    OptionError& error;
    const std::string& name;
    SessionDraft& draft;
    bool addressGiven = false;
    bool metersGiven = false;

    // The first mistake stays: a later call changes nothing. Recording it does not leave the row's
    // function, which runs on to its end; the walk stops before the next argument.
    void fail(OptionError::Kind kind, const std::string& value = {})
    {
        if (error.kind == OptionError::Kind::None)
            error = {kind, name, value};
    }
    void bad(const std::string& value) { fail(OptionError::Kind::BadValue, value); }
    /// A wait on the line, at most a minute.
    void milliseconds(std::chrono::milliseconds& into, const std::string& value, long low)
    {
        // Starts from the present value, so a refused text leaves the wait as it was.
        long ms = into.count();
        number<long>(ms, value, low, kLongestLineWaitMs);
        into = std::chrono::milliseconds(ms);
    }
    void sessionOnly()
    {
        // The first such option is the one named in the error: "--note x --stop duration=60"
        // without a session reports --note.
        if (draft.sessionOnlyName.empty())
            draft.sessionOnlyName = name;
    }
    /// A value that may not be empty.
    void text(std::string& into, const std::string& value)
    {
        // The empty text is still stored after bad(); the recorded error is what ends the walk.
        if (value.empty())
            bad(value);
        into = value;
    }
    template<typename Number>
    void number(Number& into, const std::string& value, Number low, Number high)
    {
        // Both ends belong to the range. A text that is no number, or one outside it, leaves
        // `into` untouched.
        if (const std::optional<Number> n = cli::numberInRange<Number>(value, low, high))
            into = *n;
        else
            bad(value);
    }
};

namespace {

using Context = LoggerOptionRow::Context;

// One row an option. Other programs' options follow the same shape; a new
// option is a new row, and --help lists it from here.
constexpr LoggerOptionRow kOptions[] = {
    {"--port", "PATH|COMn", "串口：设备路径（如 /dev/ttyUSB0）、COM 口号，或网关 rtu+tcp://主机:端口、tcp://主机[:端口]",
     "serial port: a device path (such as /dev/ttyUSB0), a COM number, or a gateway rtu+tcp://HOST:PORT, tcp://HOST[:PORT]",
     nullptr,
     [](Context& c, const std::string& v) { c.text(c.options.port, v); }},
    {"--address", "N", "只读地址为 N 的仪表（1 到 247，默认 1）", "read only the meter at address N (1 to 247, default 1)",
     nullptr,
     [](Context& c, const std::string& v) {
         // Set even for a bad value. The address replaces the list instead of joining it:
         // "--address 3 --address 5" leaves 5 alone; several meters are the business of --meters.
         c.addressGiven = true;
         if (const std::optional<int> a = cli::numberInRange(v, 1, kMaxAddress))
             c.options.addresses = {*a};
         else
             c.bad(v);
     }},
    {"--meters", "1,2,3", "轮流读取这些地址的仪表", "read the meters at these addresses in turn", nullptr,
     [](Context& c, const std::string& v) {
         // Together with addressGiven this lets checkTogether() refuse both options at once;
         // without the flags the later one would silently replace the addresses of the earlier.
         c.metersGiven = true;
         if (const std::optional<std::vector<int>> list = meterListFromText(v))
             c.options.addresses = *list;
         else
             c.bad(v);
     }},
    {"--interval", "SECONDS", "每轮读取的间隔秒数，可为小数；0 表示连续读取（默认 1）",
     "seconds from one round of reads to the next, fractions allowed; 0 reads back to back (default 1)", nullptr,
     [](Context& c, const std::string& v) {
         if (const std::optional<std::chrono::milliseconds> i = intervalFromText(v))
             c.options.interval = *i;
         else
             c.bad(v);
     }},
    {"--reply-timeout", "MS", "等待应答的毫秒数（100 到 60000，默认 1000）",
     "milliseconds to wait for a reply (100 to 60000, default 1000)", nullptr,
     [](Context& c, const std::string& v) { c.milliseconds(c.options.timing.replyTimeout, v, kShortestReplyTimeoutMs); }},
    {"--request-gap", "MS", "应答结束（或超时）后到下一个请求的毫秒数（默认 0）",
     "milliseconds from the end of a reply (or a time-out) to the next request (default 0)", nullptr,
     [](Context& c, const std::string& v) { c.milliseconds(c.options.timing.requestGap, v, 0); }},
    {"--open-delay", "MS", "打开串口后到第一个请求的毫秒数（默认 100）",
     "milliseconds from opening the port to the first request (default 100)", nullptr,
     [](Context& c, const std::string& v) { c.milliseconds(c.options.timing.openDelay, v, 0); }},
    {"--config", "FILE", "从 TOML 文件读取串口（可以多个）和输出设置，见 README",
     "read the ports (one or several) and the outputs from a TOML file, see the README", nullptr,
     [](Context& c, const std::string& v) { c.text(c.options.configFile, v); }},
    {"--csv", "FILE", "写入文件（追加），而不是标准输出", "write to FILE (appending) instead of standard output", nullptr,
     [](Context& c, const std::string& v) { c.text(c.options.outputFile, v); }},
    {"--format", "csv|jsonl|influx", "CSV 行、JSON 行或 InfluxDB 行协议（默认 csv）",
     "CSV rows, JSON lines or InfluxDB line protocol (default csv)", nullptr,
     [](Context& c, const std::string& v) {
         if (v == "csv")
             c.options.format = LoggerOptions::Format::Csv;
         else if (v == "jsonl")
             c.options.format = LoggerOptions::Format::JsonLines;
         else if (v == "influx")
             c.options.format = LoggerOptions::Format::Influx;
         else
             c.bad(v);
     }},
    {"--once", nullptr, "每个仪表读一次后退出；有仪表没有有效读数时退出码为 1",
     "read each meter once and exit; exit status 1 when a meter gave no good reading", nullptr,
     [](Context& c, const std::string&) { c.options.once = true; }},
    {"--listen", nullptr, "只监听：总线由另一台主站轮询，本程序只接收、从不发送，记录听到的这些仪表的完整应答（RTS、DTR 保持无效）",
     "listen only: another master polls the bus; receive, never send, and log the whole replies of these meters "
     "(RTS, DTR off)",
     nullptr, [](Context& c, const std::string&) { c.options.listen = true; }},
    {"--mqtt", "HOST[:PORT]", "发布到 MQTT 服务器（默认端口 1883）", "publish to an MQTT broker (default port 1883)",
     nullptr,
     [](Context& c, const std::string& v) {
         // Without a port the present one is kept, normally the default. Given twice, "--mqtt
         // a:1884 --mqtt b" ends with host b and port 1884.
         const cli::HostPort broker = cli::splitHostPort(v);
         if (!broker.ok()) {
             c.bad(v);
             return;
         }
         c.options.mqttHost = broker.host;
         c.options.mqttPort = broker.port.value_or(c.options.mqttPort);
     }},
    {"--topic", "PREFIX", "主题前缀（默认 meter/<主机名>）", "topic prefix (default meter/<host name>)", "--mqtt",
     [](Context& c, const std::string& v) {
         // The fault goes in after fail(), which assigns the whole error and would wipe a fault
         // set before it.
         if (const std::optional<TopicFault> fault = topicPrefixFault(v)) {
             c.fail(OptionError::Kind::BadTopic);
             c.error.topicFault = *fault;
         }
         c.options.topicPrefix = v;
     }},
    {"--ha-discovery", nullptr, "发布 Home Assistant 自动发现消息", "publish Home Assistant discovery messages", "--mqtt",
     [](Context& c, const std::string&) { c.options.haDiscovery = true; }},
    {"--mqtt-user", "NAME", "MQTT 用户名", "MQTT user name", "--mqtt",
     [](Context& c, const std::string& v) { c.text(c.options.mqttUser, v); }},
    {"--mqtt-password-file", "FILE", "从文件第一行读取 MQTT 密码；也可用环境变量 METER_MQTT_PASSWORD",
     "read the MQTT password from the file's first line; or set METER_MQTT_PASSWORD", "--mqtt",
     [](Context& c, const std::string& v) { c.text(c.options.mqttPasswordFile, v); }},
    {"--mqtt-cafile", "FILE", "使用 TLS，并用此 CA 证书验证服务器", "use TLS and check the broker against this CA certificate",
     "--mqtt", [](Context& c, const std::string& v) { c.text(c.options.mqttCaFile, v); }},
    {"--mqtt-queue", "N", "服务器不可用时最多保留的读数条数（默认 10000，超出时丢弃最旧的）",
     "readings kept while the broker is away (default 10000; beyond that the oldest are dropped)", "--mqtt",
     [](Context& c, const std::string& v) { c.number<std::size_t>(c.options.mqttQueue, v, 1, kMaxQueue); }},
    {"--prometheus", "[ADDRESS:]PORT", "在 http://ADDRESS:PORT/metrics 提供 Prometheus 指标（默认地址 127.0.0.1）",
     "serve Prometheus metrics at http://ADDRESS:PORT/metrics (default address 127.0.0.1)", nullptr,
     [](Context& c, const std::string& v) {
         if (!parseListenAddress(v, c.options.prometheusHost, c.options.prometheusPort))
             c.bad(v);
     }},
    {"--influx", "URL", "把读数成批写入 InfluxDB 1.x（如 http://127.0.0.1:8086）",
     "write the readings in batches to InfluxDB 1.x (such as http://127.0.0.1:8086)", nullptr,
     [](Context& c, const std::string& v) {
         if (!isInfluxUrl(v))
             c.bad(v);
         c.options.influxUrl = v;
     }},
    {"--influx-db", "NAME", "InfluxDB 数据库名：字母、数字、_、- 和 .（默认 meter）",
     "InfluxDB database: letters, digits, _, - and . (default meter)", "--influx",
     [](Context& c, const std::string& v) {
         // The name goes into a URL and a statement: only characters that need no quoting there.
         const bool plain = !v.empty() && std::all_of(v.begin(), v.end(), [](unsigned char ch) {
             // The parameter is unsigned char because isalnum() is undefined for a negative value,
             // which a byte of UTF-8 text can be as a plain char.
             return std::isalnum(ch) || ch == '_' || ch == '-' || ch == '.';
         });
         if (!plain)
             c.bad(v);
         c.options.influxDb = v;
     }},
    {"--influx-queue", "N", "InfluxDB 不可用时最多保留的点数（默认 100000，超出时丢弃最旧的）",
     "points kept while InfluxDB is away (default 100000; beyond that the oldest are dropped)", "--influx",
     [](Context& c, const std::string& v) { c.number<std::size_t>(c.options.influxQueue, v, 1, kMaxQueue); }},
    {"--session", "NAME", "测试会话：满足停止条件时关闭记录文件（--csv，须为新文件），并在旁边写报告（.report.html 和 .report.md）",
     "a test session: when a stop condition is met the recording (--csv, a new file) is closed and a report written beside it (.report.html and .report.md)", nullptr,
     [](Context& c, const std::string& v) {
         // The flag is kept apart from the name: a replay may have a session without a name given,
         // and then takes its file's path instead.
         c.text(c.draft.session.name, v);
         c.draft.named = true;
     }},
    {"--note", "TEXT", "会话备注，写进报告", "a note on the session, for its report", nullptr,
     [](Context& c, const std::string& v) {
         c.sessionOnly();
         c.draft.session.note = v;
     }},
    {"--roles", "N|IN:OUT", "电池所在的仪表，或变换器输入和输出的仪表（默认第一个仪表）",
     "the meter of the battery, or of a converter's input and output (default the first meter)", nullptr,
     [](Context& c, const std::string& v) {
         // Tells checkTogether() not to put its default battery meter over the roles read here.
         // Whether the meters are polled cannot be known yet, as --meters may still follow.
         c.sessionOnly();
         c.draft.rolesGiven = true;
         if (!meter::session::parseRoles(v, c.draft.session.roles))
             c.bad(v);
     }},
    {"--stop", "COND", "停止条件，可多次给出：voltage<=V[,for=T]、current<A[,for=T]、charge>=Ah、energy>=Wh、duration=T、silent=T（T 为秒，或带 s/m/h）",
     "a stop condition, any number of them: voltage<=V[,for=T], current<A[,for=T], charge>=Ah, energy>=Wh, duration=T, silent=T (T in seconds, or with s, m or h)", nullptr,
     [](Context& c, const std::string& v) {
         c.sessionOnly();
         // A true result here means a fault, the reverse of parseRoles() above, which is true on
         // success.
         if (meter::session::parseStopCondition(v, c.draft.session.stop))
             c.bad(v);
     }},
    {"--replay", "FILE", "不读串口，用已记录的 CSV 文件重放会话，报告写为 FILE 旁的 .replay.html 和 .replay.md",
     "no port: the session replayed from a recorded CSV file, its report beside FILE as .replay.html and .replay.md", nullptr,
     [](Context& c, const std::string& v) { c.text(c.options.replayFile, v); }},
    {"--alarm", "NAME=N:VALUE>X", "告警，可多次给出：VALUE 为 voltage、current、power、charge、energy、temperature1、temperature2、percent，> 或 <，可加 ,hysteresis=H 和 ,for=T；NAME=N:offline 为仪表没有应答",
     "an alarm, any number of them: VALUE is voltage, current, power, charge, energy, temperature1, temperature2 or percent, > or <, optionally ,hysteresis=H and ,for=T; NAME=N:offline for a meter not answering", nullptr,
     [](Context& c, const std::string& v) {
         const meter::session::AlarmSpecParse alarm = meter::session::parseAlarmSpec(v);
         // alarm.spec is tested before it is dereferenced, since a refused text leaves it empty. A
         // name already in the list is refused as well: the sinks and the alarm command are told
         // of an alarm by its name, and two of one name could not be told apart.
         const bool taken = std::any_of(c.options.alarms.begin(), c.options.alarms.end(),
                                        [&](const auto& a) { return alarm.spec && a.name == alarm.spec->name; });
         if (!alarm.spec || taken)
             c.bad(v);
         else
             c.options.alarms.push_back(*alarm.spec);
     }},
    {"--alarm-command", "PATH", "每次告警出现或解除时运行此程序，参数为告警名、值和 on/off（不经过 shell）",
     "run this program at each alarm raised or cleared, with the alarm's name, value and on/off as arguments (never through a shell)", nullptr,
     [](Context& c, const std::string& v) { c.text(c.options.alarmCommand, v); }},
    {"--lang", "zh|en", "标准错误和本说明的语言：zh 中文（默认），en 英文",
     "language of standard error and of this text: zh Chinese (default), en English", nullptr,
     [](Context& c, const std::string& v) {
         // A code that is not known leaves the language as it was, so the error about it comes out
         // in the language set before.
         if (const std::optional<registers::TextLanguage> language = languageCode(v))
             c.options.language = *language;
         else
             c.fail(OptionError::Kind::BadLanguage, v);
     }},
    {"--help", nullptr, "显示本说明", "show this text", nullptr,
     [](Context& c, const std::string&) { c.options.help = true; }},
    // Not listed: aliases and the refused spellings.
    {"-h", nullptr, nullptr, nullptr, nullptr, [](Context& c, const std::string&) { c.options.help = true; }},
    // Never echo the value: it may be the password itself.
    {"--mqtt-password", nullptr, nullptr, nullptr, nullptr,
     [](Context& c, const std::string&) { c.fail(OptionError::Kind::PasswordOnCommandLine); }},
    {"--password", nullptr, nullptr, nullptr, nullptr,
     [](Context& c, const std::string&) { c.fail(OptionError::Kind::PasswordOnCommandLine); }},
};

} // namespace

// The rows --help shows: the table up to the first row without a Chinese help text.
std::span<const LoggerOptionRow> loggerOptionTable()
{
    // The unlisted rows (no help text) come last.
    const auto listed = std::find_if(std::begin(kOptions), std::end(kOptions),
                                     [](const LoggerOptionRow& r) { return r.helpChinese == nullptr; });
    // The span ends at "-h", so a listed option added below that row would still be parsed but
    // missing from the help.
    return {std::begin(kOptions), listed};
}

std::vector<LoggerPort> LoggerOptions::ports() const
{
    // The file's lines replace the single line of the options. Their timing is overwritten with
    // the run's, because a [[port]] table takes no timing keys and the lines come out of
    // readPort() with the defaults.
    if (!extraPorts.empty()) {
        std::vector<LoggerPort> lines = extraPorts;
        for (LoggerPort& line : lines)
            line.timing = timing;
        return lines;
    }
    // The empty braces are the line's own output file: a line from the command line has none and
    // uses the run's.
    return {{port, addresses, interval, {}, listen, timing}};
}


namespace {

/// What the walk over the arguments found beyond the options themselves.
struct Walk {
    // Holds the names as the table spells them, which is what a row's `needs` is looked up by.
    std::set<std::string> given;
    bool addressGiven = false;
    bool metersGiven = false;
    // Checked only after the walk, so "--topic x --mqtt host" is as good as the other order.
    std::vector<const LoggerOptionRow*> needing; // in the order given
    SessionDraft draft;
};

/// Applies each argument by its row, up to the first mistake.
void applyArguments(cli::ArgumentCursor& cursor, LoggerCommandLine& result, Walk& walk)
{
    // A mistake made by a row's function ends the loop here, before the next argument is taken;
    // the cursor then stands where parseLoggerCommandLine() goes on looking for --lang.
    while (result.ok() && cursor.next()) {
        const std::string& name = cursor.name();
        const auto row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                      [&](const LoggerOptionRow& r) { return name == r.name; });
        // The name is held by reference and belongs to the cursor, so the context must not outlive
        // this turn of the loop.
        Context context{result.options, result.error, name, walk.draft};
        if (row == std::end(kOptions)) {
            context.fail(OptionError::Kind::UnknownOption);
            return;
        }
        // Stays empty for a switch; the functions of those rows ignore it.
        std::string value;
        if (row->argument) {
            const std::optional<std::string> v = cursor.value();
            if (!v) {
                context.fail(OptionError::Kind::MissingValue);
                return;
            }
            value = *v;
        } else if (cursor.inlineValue() && row->helpChinese) {
            // An unlisted switch (a refused password option) says its own mistake.
            context.fail(OptionError::Kind::UnexpectedValue, *cursor.inlineValue());
            return;
        }
        // Called even if the row will later prove to lack the option it needs; that is found out
        // in checkTogether().
        row->apply(context, value);
        walk.addressGiven = walk.addressGiven || context.addressGiven;
        walk.metersGiven = walk.metersGiven || context.metersGiven;
        walk.given.insert(row->name);
        if (row->needs)
            walk.needing.push_back(&*row);
    }
}

/// The session settled and the checks that need every option seen.
void checkTogether(LoggerCommandLine& result, Walk& walk)
{
    // Settles the session first, since the checks below read o.session. The checks form one chain,
    // so a single mistake is reported, the first in this order, whatever the order of the
    // arguments.
    LoggerOptions& o = result.options;
    const auto fail = [&](OptionError::Kind kind, const std::string& option, const std::string& value = {}) {
        result.error = {kind, option, value};
    };
    SessionDraft& draft = walk.draft;
    meter::session::SessionConfig& session = draft.session;
    // True when each meter named by the roles is among the addresses read: with "--meters 1,2
    // --roles 2:3" meter 3 is not, and its part of the session would get no readings.
    const auto rolesPolled = [&] {
        const std::vector<int> meters = session.roles.meters();
        return std::all_of(meters.begin(), meters.end(), [&](int a) {
            return std::find(o.addresses.begin(), o.addresses.end(), a) != o.addresses.end();
        });
    };
    // The session's options after all of them were read, in whatever order.
    if (draft.named || !o.replayFile.empty()) {
        // The default battery is the first address: 5 for "--meters 5,6". A replay takes meter 1,
        // whatever addresses are given. front() needs a list that is not empty.
        if (!draft.rolesGiven)
            session.roles.battery = o.replayFile.empty() ? o.addresses.front() : 1;
        if (!draft.named)
            session.name = o.replayFile;
        // Set before the checks, so the options can hold a session even when an error is returned
        // with them.
        o.session = session;
    }
    // Comes before the replay's early return, so the two options are refused together there as
    // well.
    if (walk.addressGiven && walk.metersGiven) {
        fail(OptionError::Kind::AddressAndMeters, "--meters");
    } else if (!draft.sessionOnlyName.empty() && !o.session) {
        // A replay counts as a session here, because o.session was set for it above; --note,
        // --roles and --stop are therefore accepted with --replay alone.
        fail(OptionError::Kind::OptionNeedsSession, draft.sessionOnlyName);
    } else if (!o.replayFile.empty()) {
        // Leaves out the rest of the chain: the CSV file, the polled roles, the port and the
        // options that need another.
        return; // a replay reads a file, not a port
    } else if (o.session && (o.outputFile.empty() || o.format != LoggerOptions::Format::Csv)) {
        // The report is made beside the recording, so standard output will not do, nor will JSON
        // lines or line protocol.
        fail(OptionError::Kind::SessionNeedsCsv, "--session");
    } else if (o.session && draft.rolesGiven && !rolesPolled()) {
        // Asked only for roles that were given; the default battery is taken from the addresses
        // and is polled by that.
        fail(OptionError::Kind::RoleNotPolled, "--roles");
    } else if (o.port.empty() && o.configFile.empty()) {
        // A config file stands in for the port. applyLoggerConfig() relies on this: it refuses
        // --port but leaves --config among the arguments it parses.
        fail(OptionError::Kind::MissingPort, "--port");
    } else {
        // Goes in the order given, so of several options lacking their partner the first typed is
        // reported.
        for (const LoggerOptionRow* row : walk.needing) {
            if (!walk.given.contains(row->needs)) {
                fail(OptionError::Kind::OptionNeedsAnother, row->name, row->needs);
                break;
            }
        }
    }
}

} // namespace

// Also run on the arguments made from one [[port]] table, where the missing-port check catches a
// table without a port. Options that hold one value are overwritten when repeated; this is how the
// command line, placed after the file's outputs, wins over them.
LoggerCommandLine parseLoggerCommandLine(const std::vector<std::string>& args)
{
    LoggerCommandLine result;
    Walk walk;
    cli::ArgumentCursor cursor(args);
    applyArguments(cursor, result, walk);
    // The rest is not understood, but a language asked for in it still counts.
    while (!result.ok() && cursor.next()) {
        // Carries on from where the walk stopped: "--bogus --lang en" reports the unknown option
        // in English. Other arguments are passed over without being applied.
        if (cursor.name() != "--lang")
            continue;
        // A missing or unknown code keeps the language already set and adds no second mistake.
        if (const std::optional<std::string> v = cursor.value())
            result.options.language = languageCode(*v).value_or(result.options.language);
    }
    // Help is answered without the joint checks, so "--help" alone is not refused for want of a
    // port. A mistake in the walk still counts, before or after it.
    if (!result.ok() || result.options.help)
        return result;
    checkTogether(result, walk);
    return result;
}

} // namespace meter::logger
