// meter-log's TOML configuration: ports and outputs, every value held to the
// option table's rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger/logger_config.h"
#include "../recording/special_paths.h"

using namespace meter::logger;

namespace {

using namespace std::chrono_literals;

// Writes small TOML files into a temporary folder of its own and checks the two steps that make
// options of them. readLoggerConfig() reads the file into ports and outputs or an error, and
// applyLoggerConfig() joins that result with the command line. write() uses one file name for all
// contents, so a test has to read a file before it writes the next. The folder is removed after
// each test.
class LoggerConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "logger-config-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& content)
    {
        const std::string path = (m_dir / "meter-log.toml").string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(LoggerConfigTest, PortsAndOutputsAreReadAndTheCommandLineWins)
{
    const std::string file = write(R"(
[outputs]
mqtt = "broker.lan:1884"
topic = "lab/rack"
ha_discovery = true
mqtt_queue = 500
prometheus = 9101
format = "jsonl"

[[port]]
port = "/dev/ttyUSB0"
meters = [1, 2, 3]
interval = 0.5
csv = "usb0.csv"

[[port]]
port = "/dev/ttyUSB1"
address = 7
interval = 2
listen = true
)");
    // Each [[port]] becomes one LoggerPort in file order. Seconds become milliseconds, 0.5 to 500
    // ms, and a single address becomes a list of one meter, {7}.
    const LoggerConfig config = readLoggerConfig(file);
    ASSERT_EQ(config.error, "");
    ASSERT_EQ(config.ports.size(), 2u);
    EXPECT_EQ(config.ports[0], (LoggerPort{"/dev/ttyUSB0", {1, 2, 3}, 500ms, "usb0.csv", false, {}}));
    EXPECT_EQ(config.ports[1], (LoggerPort{"/dev/ttyUSB1", {7}, 2000ms, {}, true, {}}));

    // The topic stands in both places, lab/rack in the file and lab/other here, so the result
    // shows which one wins.
    const LoggerCommandLine c = applyLoggerConfig({"--config", file, "--topic", "lab/other", "--lang", "en"}, config);
    ASSERT_TRUE(c.ok()) << c.error.option;
    EXPECT_EQ(c.options.mqttHost, "broker.lan");
    EXPECT_EQ(c.options.mqttPort, 1884);
    EXPECT_EQ(c.options.topicPrefix, "lab/other");
    EXPECT_TRUE(c.options.haDiscovery);
    EXPECT_EQ(c.options.mqttQueue, 500u);
    // The file gives a port number alone, 9101; the host then is the local one, so the metrics are
    // not offered to other machines unasked.
    EXPECT_EQ(c.options.prometheusHost, "127.0.0.1");
    EXPECT_EQ(c.options.prometheusPort, 9101);
    EXPECT_EQ(c.options.format, LoggerOptions::Format::JsonLines);
    EXPECT_EQ(c.options.ports(), config.ports);
}

TEST_F(LoggerConfigTest, MistakesSayWhereAndWhat)
{
    struct Case {
        std::string content;
        std::string error;          ///< contained in the error
        OptionError::Kind kind;     ///< of a value the option table refused
        std::string option;
    };
    const std::vector<Case> cases{
        {"[[port]\nport = 1", "line 1", OptionError::Kind::None, ""},
        {"[outputs]\nmqtt = \"h\"\n", "no [[port]] table", OptionError::Kind::None, ""},
        {"[[port]]\nport = \"/dev/a\"\nbaud = 9600\n", "line 3: unknown key baud in [[port]]", OptionError::Kind::None, ""},
        {"[[port]]\nport = \"/dev/a\"\n[[port]]\nport = \"/dev/a\"\n", "the port /dev/a comes twice",
         OptionError::Kind::None, ""},
        {"[serial]\n[[port]]\nport = \"/dev/a\"\n", "unknown section [serial]", OptionError::Kind::None, ""},
        {"[outputs]\nport = \"/dev/a\"\n[[port]]\nport = \"/dev/b\"\n", "port belongs in a [[port]]",
         OptionError::Kind::None, ""},
        {"[outputs]\nmqtt = [1.5]\n[[port]]\nport = \"/dev/a\"\n", "mqtt has a value of the wrong kind",
         OptionError::Kind::None, ""},
        {"[[port]]\nport = \"/dev/a\"\nmeters = [1, 300]\n", "line 1", OptionError::Kind::BadValue, "--meters"},
        {"[[port]]\nport = \"/dev/a\"\ninterval = -1\n", "line 1", OptionError::Kind::BadValue, "--interval"},
        {"[[port]]\nmeters = [1]\n", "line 1", OptionError::Kind::MissingPort, "--port"},
    };
    for (const Case& c : cases) {
        const LoggerConfig config = readLoggerConfig(write(c.content));
        EXPECT_NE(config.error.find(c.error), std::string::npos) << c.content << " -> " << config.error;
        EXPECT_EQ(config.optionError.kind, c.kind) << c.content;
        EXPECT_EQ(config.optionError.option, c.option) << c.content;
    }

    // A value of [outputs] goes through the option table with the command line.
    const std::string bad = write("[outputs]\ntopic = \"a/#\"\nmqtt = \"h\"\n[[port]]\nport = \"/dev/a\"\n");
    const LoggerCommandLine c = applyLoggerConfig({"--config", bad}, readLoggerConfig(bad));
    EXPECT_EQ(c.error.kind, OptionError::Kind::BadTopic);
    EXPECT_EQ(c.error.option, "--topic");

    // A file that is not there is an error, not an empty configuration.
    EXPECT_NE(readLoggerConfig((m_dir / "absent.toml").string()).error, "");

    // A line's options on the command line beside the file would not be polled.
    const std::string good = write("[[port]]\nport = \"/dev/a\"\n");
    for (const std::string option : {"--port", "--meters=1,2", "--interval", "--address", "--listen"}) {
        // The extra "1" is the value for options that take one. After --listen or --meters=1,2 it
        // is left over, and the conflict with the file must still be the error reported.
        const LoggerCommandLine both = applyLoggerConfig({"--config", good, option, "1"}, readLoggerConfig(good));
        EXPECT_EQ(both.error.kind, OptionError::Kind::PortWithConfig) << option;
        // The error names the option without its value: --meters=1,2 is reported as --meters.
        // Without an equals sign find() gives npos, and substr() keeps the whole name.
        EXPECT_EQ(both.error.option, option.substr(0, option.find('='))) << option;
    }

    // A session, a replay and the alarms follow one line: refused beside a file
    // that may hold several, from the command line and from [outputs] alike.
    for (const std::string option : {"--session", "--replay=x.csv", "--alarm", "--alarm-command"}) {
        const LoggerCommandLine both = applyLoggerConfig({"--config", good, option, "1"}, readLoggerConfig(good));
        EXPECT_EQ(both.error.kind, OptionError::Kind::SessionWithConfig) << option;
        EXPECT_EQ(both.error.option, option.substr(0, option.find('='))) << option;
    }
    // A key in the file is refused under its command-line name, so session is reported as
    // --session.
    const std::string inFile = write("[outputs]\nsession = \"run\"\n[[port]]\nport = \"/dev/a\"\n");
    const LoggerCommandLine fromFile = applyLoggerConfig({"--config", inFile}, readLoggerConfig(inFile));
    EXPECT_EQ(fromFile.error.kind, OptionError::Kind::SessionWithConfig);
    EXPECT_EQ(fromFile.error.option, "--session");
}

TEST_F(LoggerConfigTest, APathThatIsNoSmallFileIsRefusedWithoutWaitingOrFillingTheMemory)
{
    // A FIFO nobody writes would wait for ever, /dev/zero would be read until
    // the memory ran out.
    const SpecialPaths paths;
    const std::string huge = paths.file("huge.toml");
    {
        // The content is valid TOML, a port and a 2 MiB comment, so its size is the one reason to
        // refuse it. The block closes the stream, which puts all bytes in the file before it is
        // read.
        std::ofstream out(huge, std::ios::binary);
        out << "[[port]]\nport = \"/dev/a\"\n";
        out << std::string(2 * 1024 * 1024, '#') << '\n';
    }
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases{
        {paths.fifo(), "named pipe"},         {"/dev/zero", "device"},       {paths.socket(), "socket"},
        {paths.folder(), "folder"},           {paths.dangling(), "link to nothing"},
        {paths.loop(), "loop"},               {huge, "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const LoggerConfig config = readLoggerConfig(c.path);
        EXPECT_NE(config.error.find(c.error), std::string::npos) << c.path << " -> " << config.error;
        // A refused path must leave no ports behind, so that a caller has nothing to poll.
        EXPECT_TRUE(config.ports.empty()) << c.path;
    }
}

TEST_F(LoggerConfigTest, KeysNestedTooDeepAreRefusedBeforeTheParserOverflowsItsStack)
{
    // toml++ freed these tables by recursion: 50,000 levels crashed the program.
    std::string deep;
    // Gives a.a.a and so on, 50,000 names in 99,999 bytes. That is far below the 1 MiB limit, so
    // the refusal has to come from the depth and not from the size.
    for (int i = 0; i < 50000; ++i)
        deep += i == 0 ? "a" : ".a";
    // The four places where a dotted key can nest: a table header, an array of tables, a plain key
    // and a key in an inline table.
    const std::vector<std::string> refused{
        "[[port]]\nport = \"/dev/a\"\n[" + deep + "]\n",
        "[[port]]\nport = \"/dev/a\"\n[[" + deep + "]]\n",
        "[[port]]\nport = \"/dev/a\"\n" + deep + " = 1\n",
        "[outputs]\nx = { " + deep + " = 1 }\n[[port]]\nport = \"/dev/a\"\n",
    };
    for (const std::string& content : refused) {
        const LoggerConfig config = readLoggerConfig(write(content));
        EXPECT_NE(config.error.find("keys nested too deep"), std::string::npos) << config.error;
        EXPECT_TRUE(config.ports.empty());
    }

    // Dots in strings, multi-line strings and comments nest nothing.
    const std::string dots(300, '.');
    // Each kind of text holds 300 dots: a comment, a basic string, a literal string and a
    // multi-line one. The csv value has an escaped quote before its dots; a check that took it for
    // the end of the string would count them as levels.
    const LoggerConfig fine = readLoggerConfig(write("# " + dots + "\n[[port]]\nport = \"/dev/a" + dots +
                                                     "\"\ncsv = \"x\\\"" + dots + "\"\n[[port]]\nport = '" + dots +
                                                     "'\n[outputs]\ntopic = \"\"\"\n" + dots + "\n\"\"\"\n"));
    EXPECT_EQ(fine.error, "");
    ASSERT_EQ(fine.ports.size(), 2u);
    // The dots must also come through unchanged in the value, not just be accepted.
    EXPECT_EQ(fine.ports[0].port, "/dev/a" + dots);
}

} // namespace
