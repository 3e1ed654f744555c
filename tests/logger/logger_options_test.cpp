/*
 * Pins down how the words of a command line become logger options, or one error that names its
 * kind, option and value. A test passes its words through parse(), then reads either the options
 * once ok() holds or the fields of the error; mistakes are kept in tables that a loop walks
 * through. The option table and the COM port helper are checked beside the parser. The tests share
 * no state, so their order does not matter, and none of them creates a device, file or server for
 * the names it passes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/logger_options.h"

using namespace meter::logger;
using namespace meter::registers;

namespace {

using Kind = OptionError::Kind;
using namespace std::chrono_literals;

// The words start with the first option, with no program name in front. The braced lists in the
// tests turn into the vector at the call.
LoggerCommandLine parse(std::vector<std::string> args)
{
    return parseLoggerCommandLine(args);
}

TEST(LoggerOptions, ReadsEveryOptionInBothSpellings)
{
    // Spaced and "=" spellings are mixed on purpose: a value taken from the next word must not
    // swallow an option, and a flag such as --once or --ha-discovery must leave the word after it
    // alone.
    const LoggerCommandLine c = parse({"--port", "/dev/ttyUSB0", "--meters=3,1,2", "--interval", "0.25", "--csv",
                                       "out.csv", "--format=jsonl", "--once", "--mqtt", "broker.lan:8883",
                                       "--topic", "lab/bench", "--ha-discovery", "--mqtt-user=logger",
                                       "--mqtt-password-file", "pw", "--mqtt-cafile", "ca.pem", "--mqtt-queue", "50",
                                       "--reply-timeout", "2500", "--request-gap=40", "--open-delay", "0"});
    // ASSERT ends the test here, because the fields below tell nothing useful once parsing has
    // failed; the option at fault is printed instead.
    ASSERT_TRUE(c.ok()) << c.error.option;
    const LoggerOptions& o = c.options;
    EXPECT_EQ(o.port, "/dev/ttyUSB0");
    // The order typed is kept, not sorted. It carries meaning, since a session takes its default
    // role from the first meter.
    EXPECT_EQ(o.addresses, (std::vector<int>{3, 1, 2}));
    // --interval is given in seconds and may have a fraction, so 0.25 becomes 250 ms. The timing
    // options further down are given in milliseconds: 2500 stays 2500 ms.
    EXPECT_EQ(o.interval, 250ms);
    EXPECT_EQ(o.outputFile, "out.csv");
    EXPECT_EQ(o.format, LoggerOptions::Format::JsonLines);
    EXPECT_TRUE(o.once);
    EXPECT_EQ(o.mqttHost, "broker.lan");
    EXPECT_EQ(o.mqttPort, 8883);
    EXPECT_EQ(o.topicPrefix, "lab/bench");
    EXPECT_TRUE(o.haDiscovery);
    EXPECT_EQ(o.mqttUser, "logger");
    EXPECT_EQ(o.mqttPasswordFile, "pw");
    EXPECT_EQ(o.mqttCaFile, "ca.pem");
    EXPECT_EQ(o.mqttQueue, 50u);
    EXPECT_EQ(o.timing.replyTimeout, 2500ms);
    EXPECT_EQ(o.timing.requestGap, 40ms);
    // Zero is a legal open delay and must replace the default of 100 ms, so it cannot be treated
    // as "not given".
    EXPECT_EQ(o.timing.openDelay, 0ms);
}

TEST(LoggerOptions, DefaultsPollMeterOneEverySecondToStandardOutput)
{
    // Only the port is given, so every value checked in this block is a default. A changed default
    // shows up here first.
    const LoggerCommandLine c = parse({"--port", "COM2"});
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.options.addresses, std::vector<int>{1});
    EXPECT_EQ(c.options.interval, 1000ms);
    EXPECT_TRUE(c.options.outputFile.empty());
    EXPECT_EQ(c.options.format, LoggerOptions::Format::Csv);
    EXPECT_FALSE(c.options.once);
    EXPECT_TRUE(c.options.mqttHost.empty());
    EXPECT_EQ(c.options.timing.replyTimeout, 1000ms);
    EXPECT_EQ(c.options.timing.requestGap, 0ms);
    EXPECT_EQ(c.options.timing.openDelay, 100ms);

    // A broker without a port gets 1883, the usual port for plain MQTT. --address fills the same
    // list as --meters, with a single entry.
    const LoggerCommandLine plainHost = parse({"--port", "COM2", "--mqtt", "127.0.0.1", "--address", "7"});
    ASSERT_TRUE(plainHost.ok());
    EXPECT_EQ(plainHost.options.mqttPort, 1883);
    EXPECT_EQ(plainHost.options.addresses, std::vector<int>{7});

    // The brackets keep the colons of an IPv6 address apart from the one before the port:
    // "[::1]:1884" gives host "::1", without brackets, and port 1884. A bare "::1" is refused in
    // the table of mistakes.
    const LoggerCommandLine v6 = parse({"--port", "COM2", "--mqtt", "[::1]:1884"});
    ASSERT_TRUE(v6.ok());
    EXPECT_EQ(v6.options.mqttHost, "::1");
    EXPECT_EQ(v6.options.mqttPort, 1884);
}

TEST(LoggerOptions, MistakesNameTheOptionAndValue)
{
    // The value is the text as typed, so a message can quote it. It is empty where there is
    // nothing to quote, and for OptionNeedsAnother it holds the option that is missing.
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        std::string option;
        std::string value;
    };
    // Addresses 0 and 248 and reply timeouts 99 and 60001 are refused, so the accepted ranges lie
    // between those pairs. A number must use up its whole text: "2x" and "1,5" fail rather than
    // being read as 2 and 1. A meter list may hold neither an empty item nor the same address
    // twice. BadTopic leaves the value empty although a topic was typed, and --address together
    // with --meters is reported against --meters.
    const std::vector<Case> cases{
        {{"--port", "COM1", "--bogus"}, Kind::UnknownOption, "--bogus", ""},
        {{"--port"}, Kind::MissingValue, "--port", ""},
        {{"--port", "COM1", "--once=yes"}, Kind::UnexpectedValue, "--once", "yes"},
        {{"--port", "COM1", "--address", "0"}, Kind::BadValue, "--address", "0"},
        {{"--port", "COM1", "--address", "248"}, Kind::BadValue, "--address", "248"},
        {{"--port", "COM1", "--address", "2x"}, Kind::BadValue, "--address", "2x"},
        {{"--port", "COM1", "--meters", "1,,2"}, Kind::BadValue, "--meters", "1,,2"},
        {{"--port", "COM1", "--meters", "1,2,1"}, Kind::BadValue, "--meters", "1,2,1"},
        {{"--port", "COM1", "--meters", ""}, Kind::BadValue, "--meters", ""},
        {{"--port", "COM1", "--interval", "-1"}, Kind::BadValue, "--interval", "-1"},
        {{"--port", "COM1", "--interval", "1,5"}, Kind::BadValue, "--interval", "1,5"},
        {{"--port", "COM1", "--interval", "nan"}, Kind::BadValue, "--interval", "nan"},
        {{"--port", "COM1", "--format", "xml"}, Kind::BadValue, "--format", "xml"},
        {{"--port", "COM1", "--mqtt", "host:0"}, Kind::BadValue, "--mqtt", "host:0"},
        {{"--port", "COM1", "--mqtt", "host:"}, Kind::BadValue, "--mqtt", "host:"},
        {{"--port", "COM1", "--mqtt", ":1883"}, Kind::BadValue, "--mqtt", ":1883"},
        {{"--port", "COM1", "--mqtt", "::1"}, Kind::BadValue, "--mqtt", "::1"},
        {{"--port", "COM1", "--mqtt", "h", "--topic", "a/#"}, Kind::BadTopic, "--topic", ""},
        {{"--port", "COM1", "--mqtt", "h", "--topic", "a//b"}, Kind::BadTopic, "--topic", ""},
        {{"--port", "COM1", "--mqtt", "h", "--mqtt-queue", "0"}, Kind::BadValue, "--mqtt-queue", "0"},
        {{"--port", "", "--once"}, Kind::BadValue, "--port", ""},
        // A URL the link cannot open is no device to retry for ever.
        {{"--port", "tcp://"}, Kind::BadValue, "--port", "tcp://"},
        {{"--port", "tcp://127.0.0.1:99999"}, Kind::BadValue, "--port", "tcp://127.0.0.1:99999"},
        {{"--port", "rtu+tcp://gateway"}, Kind::BadValue, "--port", "rtu+tcp://gateway"},
        {{"--port", "udp://gateway:502"}, Kind::BadValue, "--port", "udp://gateway:502"},
        {{"--port", "tcp://[::1"}, Kind::BadValue, "--port", "tcp://[::1"},
        {{"--port", "COM1", "--reply-timeout", "99"}, Kind::BadValue, "--reply-timeout", "99"},
        {{"--port", "COM1", "--reply-timeout", "60001"}, Kind::BadValue, "--reply-timeout", "60001"},
        {{"--port", "COM1", "--request-gap", "-1"}, Kind::BadValue, "--request-gap", "-1"},
        {{"--port", "COM1", "--open-delay", "1.5"}, Kind::BadValue, "--open-delay", "1.5"},
        {{"--once"}, Kind::MissingPort, "--port", ""},
        {{"--port", "COM1", "--address", "1", "--meters", "1,2"}, Kind::AddressAndMeters, "--meters", ""},
        {{"--port", "COM1", "--ha-discovery"}, Kind::OptionNeedsAnother, "--ha-discovery", "--mqtt"},
        {{"--port", "COM1", "--topic", "x"}, Kind::OptionNeedsAnother, "--topic", "--mqtt"},
        {{"--port", "COM1", "--lang", "de"}, Kind::BadLanguage, "--lang", "de"},
        {{"--port", "COM1", "--lang", ""}, Kind::BadLanguage, "--lang", ""},
    };
    // EXPECT lets the loop go on, so one run shows every failing row. The label is the last word
    // of the row, which is why no row may have an empty argument list.
    for (const Case& c : cases) {
        const LoggerCommandLine result = parse(c.args);
        EXPECT_EQ(result.error.kind, c.kind) << c.args.back();
        EXPECT_EQ(result.error.option, c.option) << c.args.back();
        EXPECT_EQ(result.error.value, c.value) << c.args.back();
    }
}

TEST(LoggerOptions, TheOutputsPrometheusInfluxAndConfig)
{
    // There is no --port here and parsing still succeeds, because --config is given; --once on its
    // own ends in MissingPort. Whoever makes the port check stricter has to keep this exception.
    const LoggerCommandLine c = parse({"--config", "lab.toml", "--format", "influx", "--prometheus", "9101",
                                       "--influx=http://127.0.0.1:8086", "--influx-db", "lab", "--influx-queue", "7"});
    ASSERT_TRUE(c.ok()) << c.error.option;
    EXPECT_EQ(c.options.configFile, "lab.toml");
    EXPECT_EQ(c.options.format, LoggerOptions::Format::Influx);
    // A bare number is taken as the port, and the host falls back to loopback, so the page is not
    // offered to other machines by default.
    EXPECT_EQ(c.options.prometheusHost, "127.0.0.1") << "loopback unless asked";
    EXPECT_EQ(c.options.prometheusPort, 9101);
    EXPECT_EQ(c.options.influxUrl, "http://127.0.0.1:8086");
    EXPECT_EQ(c.options.influxDb, "lab");
    EXPECT_EQ(c.options.influxQueue, 7u);

    struct Case {
        std::string address;
        std::string host;
        int port;
    };
    // An empty host, as in ":9101", also means loopback; other interfaces are reached only by
    // naming an address such as 0.0.0.0. Brackets around an IPv6 host are dropped, as for --mqtt.
    for (const Case& a : {Case{":9101", "127.0.0.1", 9101}, Case{"0.0.0.0:80", "0.0.0.0", 80},
                          Case{"[::1]:9101", "::1", 9101}}) {
        const LoggerCommandLine p = parse({"--port", "COM1", "--prometheus", a.address});
        ASSERT_TRUE(p.ok()) << a.address;
        EXPECT_EQ(p.options.prometheusHost, a.host);
        EXPECT_EQ(p.options.prometheusPort, a.port);
    }

    struct Bad {
        std::vector<std::string> args;
        Kind kind;
        std::string option;
    };
    // A lone word is no port, and 70000 is above the TCP limit of 65535. The Influx URL must carry
    // its scheme and may hold neither a path with a query nor a user name. Database names with "&"
    // or a space are refused rather than escaped; in a query string "&" would begin another
    // parameter.
    const std::vector<Bad> bad{
        {{"--port", "COM1", "--prometheus", "host"}, Kind::BadValue, "--prometheus"},
        {{"--port", "COM1", "--prometheus", "70000"}, Kind::BadValue, "--prometheus"},
        {{"--port", "COM1", "--influx", "influx.lan:8086"}, Kind::BadValue, "--influx"},
        {{"--port", "COM1", "--influx", "http://h:8086/write?db=x"}, Kind::BadValue, "--influx"},
        {{"--port", "COM1", "--influx", "http://user@h"}, Kind::BadValue, "--influx"},
        {{"--port", "COM1", "--influx-db", "x"}, Kind::OptionNeedsAnother, "--influx-db"},
        {{"--port", "COM1", "--influx", "http://h", "--influx-db", "a&q=DROP"}, Kind::BadValue, "--influx-db"},
        {{"--port", "COM1", "--influx", "http://h", "--influx-db", "x y"}, Kind::BadValue, "--influx-db"},
        {{"--port", "COM1", "--influx", "http://h", "--influx-queue", "0"}, Kind::BadValue, "--influx-queue"},
        {{"--port", "COM1", "--config", ""}, Kind::BadValue, "--config"},
    };
    for (const Bad& b : bad) {
        const LoggerCommandLine r = parse(b.args);
        EXPECT_EQ(r.error.kind, b.kind) << b.args.back();
        EXPECT_EQ(r.error.option, b.option) << b.args.back();
    }
}

// Driven by the table itself, so a row added there is covered without touching this test. It fails
// if the parser does not know the new name or if a help text is missing.
TEST(LoggerOptions, EveryListedOptionHasHelpInBothLanguagesAndIsAccepted)
{
    for (const LoggerOptionRow& row : loggerOptionTable()) {
        // These checks must come before the next one: building a std::string from a null pointer
        // is undefined, and ASSERT stops the test first.
        ASSERT_NE(row.helpChinese, nullptr) << row.name;
        ASSERT_NE(row.helpEnglish, nullptr) << row.name;
        // The list holds the printable ASCII characters, so npos means the text has nothing else.
        // A Chinese character, a typographic quote, a degree sign or a line break in the English
        // help would fail.
        EXPECT_TRUE(std::string(row.helpEnglish).find_first_not_of(
                        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~") ==
                    std::string::npos)
            << row.name << ": the English help is English";
        std::vector<std::string> args{"--port", "COM1", row.name};
        // The "x" only fills the place of the value. Many options may reject it, and that passes,
        // since any outcome but UnknownOption proves that the name is known.
        if (row.argument)
            args.push_back("x");
        EXPECT_NE(parse(args).error.kind, Kind::UnknownOption) << row.name;
    }
}

TEST(LoggerOptions, APasswordOnTheCommandLineIsRefusedWithoutRepeatingIt)
{
    // The vector type is spelled out because a range-for cannot deduce the element type from
    // nested braces alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--port", "COM1", "--mqtt-password", "hunter2"},
          std::vector<std::string>{"--port", "COM1", "--mqtt-password=hunter2"}}) {
        const LoggerCommandLine c = parse(args);
        EXPECT_EQ(c.error.kind, Kind::PasswordOnCommandLine);
        // The name has to be matched whole: --mqtt-password-file, which begins with the same
        // letters, is a valid option.
        EXPECT_EQ(c.error.option, "--mqtt-password");
        // The error value may end up in a message or a log, so the password must not appear in any
        // part of it, even behind the option name or "=".
        EXPECT_EQ(c.error.value.find("hunter2"), std::string::npos);
    }
}

TEST(LoggerOptions, TheLanguageIsChineseUnlessEnglishIsAskedEvenAfterAMistake)
{
    struct Case {
        std::vector<std::string> args;
        TextLanguage language;
    };
    // Scanning for the language goes on past the first mistake: in "--bogus --lang en" the error
    // comes first and English is still chosen. Letter case is ignored, the last valid choice wins,
    // so "En" followed by "zh" gives Chinese, and an unknown "fr" leaves the earlier "en" in
    // force.
    const std::vector<Case> cases{
        {{"--port", "COM1"}, TextLanguage::Chinese},
        {{"--port", "COM1", "--lang", "en"}, TextLanguage::English},
        {{"--port", "COM1", "--lang=En", "--lang", "zh"}, TextLanguage::Chinese},
        {{"--bogus", "--lang", "en"}, TextLanguage::English},
        {{"--interval", "x", "--lang=en"}, TextLanguage::English},
        {{"--lang", "en", "--interval", "x", "--lang", "fr"}, TextLanguage::English},
        {{"--help", "--lang", "en"}, TextLanguage::English},
    };
    // The language is read without asking ok(), because it has to be usable for reporting the
    // error itself.
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.args).options.language, c.language) << c.args.back();
}

TEST(LoggerOptions, HelpNeedsNothingElse)
{
    // Asking for help lifts the demand for a port, which would otherwise give MissingPort.
    EXPECT_TRUE(parse({"--help"}).ok());
    EXPECT_TRUE(parse({"-h"}).options.help);
}

TEST(LoggerOptions, ComPortNamesAreToldFromPaths)
{
    // Zero stands for "no COM port", so "COM0" cannot be told from a path. The prefix is matched
    // in either case, and digits must follow it up to the end: "COM3x" gives 0, not 3.
    EXPECT_EQ(comPortNumber("COM3"), 3);
    EXPECT_EQ(comPortNumber("com12"), 12);
    EXPECT_EQ(comPortNumber("COM0"), 0);
    EXPECT_EQ(comPortNumber("COM"), 0);
    EXPECT_EQ(comPortNumber("COM3x"), 0);
    EXPECT_EQ(comPortNumber("/dev/ttyUSB0"), 0);
    EXPECT_EQ(comPortNumber("COMPORT"), 0);
}

} // namespace

TEST(LoggerOptions, SessionAndAlarmOptionsInAnyOrder)
{
    using meter::session::SessionRoles;
    // The roles default to the first meter read; the session's options may
    // come before --session.
    const LoggerCommandLine c = parse({"--port", "p", "--meters", "4,2", "--stop", "voltage<=10.5,for=30", "--note",
                                       "pack B", "--session", "discharge", "--csv", "d.csv", "--stop", "duration=2h",
                                       "--alarm", "hot=4:temperature1>50,for=5", "--alarm-command", "/usr/bin/true"});
    ASSERT_TRUE(c.ok()) << c.error.option << " " << c.error.value;
    // The session is absent unless asked for, so this check guards the dereference below it.
    ASSERT_TRUE(c.options.session);
    const meter::session::SessionConfig& s = *c.options.session;
    EXPECT_EQ(s.name, "discharge");
    EXPECT_EQ(s.note, "pack B");
    EXPECT_EQ(s.roles.kind, SessionRoles::Kind::Battery);
    // The battery role goes to 4 because it is first in "4,2", not because of its size.
    EXPECT_EQ(s.roles.battery, 4);
    ASSERT_TRUE(s.stop.voltageCutoff);
    // Hold times are typed in seconds and kept in milliseconds: 30 becomes 30000. The two hours
    // become 2 * 3600 * 1000 = 7200000.
    EXPECT_EQ(s.stop.voltageCutoff->holdMs, 30000);
    EXPECT_EQ(s.stop.durationMs, 7200000);
    ASSERT_EQ(c.options.alarms.size(), 1u);
    EXPECT_EQ(c.options.alarms[0].address, 4);
    EXPECT_EQ(c.options.alarmCommand, "/usr/bin/true");

    const LoggerCommandLine path = parse({"--port", "p", "--meters", "1,2", "--session", "x", "--csv", "x.csv", "--roles", "2:1"});
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.options.session->roles.kind, SessionRoles::Kind::PowerPath);
    // In "2:1" the number before the colon is the input, so the roles need not follow the order of
    // --meters. The colon is what turns a battery session into a power path.
    EXPECT_EQ(path.options.session->roles.input, 2);

    // A replay needs no port; its session is named after the file unless named.
    const LoggerCommandLine replay = parse({"--replay", "old.csv", "--stop", "charge>=1"});
    // --stop is accepted here without --session, since a replay brings a session of its own.
    ASSERT_TRUE(replay.ok()) << replay.error.option;
    EXPECT_EQ(replay.options.session->name, "old.csv");
    EXPECT_EQ(replay.options.session->stop.chargeAh, 1.0);

    // A session needs a file in CSV format, so --csv with jsonl is refused just like no file at
    // all. Role 2 fails because only meter 1 is polled by default. A voltage stop with ">" is
    // refused although an alarm may use it, and two alarms may not share a name even if their
    // meters differ.
    const std::vector<std::pair<std::vector<std::string>, Kind>> wrong = {
        {{"--port", "p", "--session", "s"}, Kind::SessionNeedsCsv},
        {{"--port", "p", "--session", "s", "--csv", "s.csv", "--format", "jsonl"}, Kind::SessionNeedsCsv},
        {{"--port", "p", "--note", "n"}, Kind::OptionNeedsSession},
        {{"--port", "p", "--roles", "1"}, Kind::OptionNeedsSession},
        {{"--port", "p", "--session", "s", "--csv", "s.csv", "--roles", "2"}, Kind::RoleNotPolled},
        {{"--port", "p", "--session", ""}, Kind::BadValue},
        {{"--port", "p", "--session", "s", "--csv", "s.csv", "--stop", "voltage>3"}, Kind::BadValue},
        {{"--port", "p", "--alarm", "a b=1:voltage>3"}, Kind::BadValue},
        {{"--port", "p", "--alarm", "a=1:voltage>3", "--alarm", "a=2:voltage<3"}, Kind::BadValue},
    };
    for (const auto& [args, kind] : wrong)
        EXPECT_EQ(parse(args).error.kind, kind) << args.back();
}
