// meter-log's /metrics, scraped by a real Prometheus that the test starts on
// 127.0.0.1, and checked by promtool.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include "../support/free_port.h"
#include "logger_fixture.h"
#include "test_http.h"

namespace {

// Gives the page's text, or "" when nothing answers or the status is not 200. A caller can poll it
// before the server is up, since sample() finds nothing in "".
std::string metrics(int port)
{
    const std::optional<HttpAnswer> a = httpRequest(port, "GET", "/metrics");
    return a && a->status == 200 ? a->body : std::string();
}

/// The value of the first sample of `name` whose labels hold `label`, or "" when none does.
std::string sample(const std::string& text, const std::string& name, const std::string& label)
{
    // Lines "name{labels} value"; std::regex is avoided, GCC 12 warns of its insides under the sanitizers.
    for (std::size_t from = 0; from < text.size();) {
        // Without a final newline find() gives npos; the minimum turns that into the text's end,
        // so the last line is still read and the loop then stops.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        // The brace belongs to the match: it keeps a name from matching a longer one that starts
        // the same, and skips the # lines and samples without labels.
        if (line.rfind(name + '{', 0) != 0)
            continue;
        const std::size_t close = line.find("} ");
        // For `meter_up{meter="1"} 1` the name has 8 characters and the close is at 18, so 9
        // characters from 9 on are searched: `meter="1"`. The label is plain text: its closing
        // quote keeps 1 from matching 10, and several labels must be given in the page's order.
        if (close != std::string::npos && line.substr(name.size() + 1, close - name.size() - 1).find(label) != std::string::npos)
            return line.substr(close + 2);
    }
    return {};
}

/// The value Prometheus's query API gives for `query`, or "" while it has none.
std::string queried(const TestServer& prometheus, const std::string& query)
{
    const std::optional<HttpAnswer> a = httpRequest(prometheus.port(), "GET", "/api/v1/query?query=" + urlEncoded(query));
    if (!a || a->status != 200)
        return {};
    // {"value":[1766.123,"11.999"]}: the text after the time.
    const std::size_t value = a->body.find("\"value\":[");
    // A query that matches no series has no value in its answer, so callers see "" and can go on
    // polling.
    if (value == std::string::npos)
        return {};
    const std::size_t open = a->body.find(",\"", value);
    const std::size_t close = a->body.find('"', open + 2);
    // Had `open` been npos, `open + 2` would have wrapped round to 1; that search does no harm, as
    // its result is dropped here.
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return a->body.substr(open + 2, close - open - 2);
}

TEST(LoggerPrometheus, PrometheusScrapesTheMetersAndAnOfflineMetersValuesGo)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    const int port = freeLoopbackPort();
    const std::string csv = f.file("p.csv");
    const auto run = f.run({"--port", f.link(), "--meters", "1,2,3", "--interval", "0.2", "--csv", csv,
                            "--prometheus", "127.0.0.1:" + std::to_string(port), "--lang", "en"});
    // Meter 3 is the last in the list; the checks below also need meters 1 and 2 on the page.
    ASSERT_TRUE(eventually([&] { return !sample(metrics(port), "meter_voltage_volts", "meter=\"3\"").empty(); }))
        << run->err();

    // The exposition is what Prometheus's own checker accepts without a word.
    const std::string text = metrics(port);
    // The temporary stream is closed at the end of this statement, so promtool reads a complete
    // file.
    std::ofstream(f.file("metrics.txt")) << text;
    // The shell is there for the redirections: promtool reads the page on standard input, and its
    // complaints join standard output, where one comparison with "" covers both.
    ProgramRun check("/bin/sh", {"-c", "/usr/bin/promtool check metrics < '" + f.file("metrics.txt") + "' 2>&1"});
    EXPECT_EQ(check.waitForExit(kWait), 0) << check.out();
    EXPECT_EQ(check.out(), "") << check.out();

    // Base units, the meter's own numbers: the CSV row's volts, and its Ah and Wh times 3600.
    const CsvFile file = readCsv(csv);
    ASSERT_FALSE(file.rows.empty());
    // The first row may be older than the scraped page, so the comparisons hold only while the
    // simulated readings stay the same.
    const Row& row = file.rows.front();
    ASSERT_EQ(row.at("address"), "1");
    EXPECT_DOUBLE_EQ(std::stod(sample(text, "meter_voltage_volts", "meter=\"1\"")), std::stod(row.at("voltage_V")));
    EXPECT_DOUBLE_EQ(std::stod(sample(text, "meter_current_amperes", "meter=\"1\"")), std::stod(row.at("current_A")));
    EXPECT_DOUBLE_EQ(std::stod(sample(text, "meter_charge_coulombs", "meter=\"1\"")),
                     std::stod(row.at("charge_Ah")) * 3600.0);
    EXPECT_DOUBLE_EQ(std::stod(sample(text, "meter_energy_joules", "meter=\"1\"")),
                     std::stod(row.at("energy_Wh")) * 3600.0);
    EXPECT_DOUBLE_EQ(std::stod(sample(text, "meter_temperature_celsius", "meter=\"1\",port=\"" + f.link() +
                                                                             "\",sensor=\"1\"")),
                     std::stod(row.at("temperature1_C")));
    for (const char* name : {"meter_requests_total", "meter_replies_total", "meter_response_time_seconds_count"})
        EXPECT_FALSE(sample(text, name, "meter=\"2\"").empty()) << name;
    EXPECT_FALSE(sample(text, "meter_response_time_seconds_bucket", "le=\"+Inf\"").empty());

    TestServer prometheus(TestServer::Kind::Prometheus, "127.0.0.1:" + std::to_string(port));
    std::string error;
    ASSERT_TRUE(prometheus.start(&error)) << error;
    ASSERT_TRUE(eventually([&] { return !queried(prometheus, "meter_voltage_volts{meter=\"1\"}").empty(); }))
        << prometheus.log();
    EXPECT_DOUBLE_EQ(std::stod(queried(prometheus, "meter_voltage_volts{meter=\"1\"}")), std::stod(row.at("voltage_V")));
    // The comparison drops the series that are not 1 before they are counted; with none left the
    // answer would be "", not "0".
    EXPECT_EQ(queried(prometheus, "count(meter_up == 1)"), "3");

    // Meter 2 moves away: after its missed replies it is offline, its values
    // are no longer exported, the others stay.
    ASSERT_TRUE(f.bus().setRegister(2, 0x00, 200));
    // An offline meter keeps its meter_up sample, at 0. A failed scrape gives "" and so cannot end
    // this wait.
    ASSERT_TRUE(eventually([&] { return sample(metrics(port), "meter_up", "meter=\"2\"") == "0"; })) << run->err();
    // One snapshot serves the checks below. The "" expected for meter 2 would also come from an
    // empty page, which the checks on meter 1 rule out.
    const std::string after = metrics(port);
    EXPECT_EQ(sample(after, "meter_voltage_volts", "meter=\"2\""), "");
    EXPECT_EQ(sample(after, "meter_temperature_celsius", "meter=\"2\""), "");
    EXPECT_EQ(sample(after, "meter_up", "meter=\"1\""), "1");
    EXPECT_FALSE(sample(after, "meter_voltage_volts", "meter=\"1\"").empty());
    EXPECT_NE(sample(after, "meter_errors_total", "kind=\"no_reply\",meter=\"2\""), "");
    // Prometheus learns of the change only at a later scrape, hence the polling.
    ASSERT_TRUE(eventually([&] { return queried(prometheus, "meter_up{meter=\"2\"}") == "0"; }));

    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
}

TEST(LoggerPrometheus, TheAddressIsLoopbackUnlessGivenAndABadOneEndsTheRun)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    const int port = freeLoopbackPort();
    const auto run = f.run({"--port", f.link(), "--prometheus", std::to_string(port), "--lang", "en"});
    ASSERT_TRUE(eventually([&] { return !metrics(port).empty(); })) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);

    struct Case {
        std::string address;
        int exitCode;
        std::string said;
    };
    // The first two fail as values: port 0, and no port after the colon. The third is well formed
    // and fails only when it is to be served, hence another message. The last has a letter after a
    // valid port, which must not be read as just its digits.
    const std::vector<Case> cases{
        {"0", 2, "--prometheus: invalid value '0'"},
        {"host:", 2, "--prometheus: invalid value 'host:'"},
        {"lab.example:9100", 2, "cannot serve the metrics on lab.example:9100"},
        {"127.0.0.1:" + std::to_string(port) + "x", 2, "invalid value"},
    };
    for (const Case& c : cases) {
        // There is no --once here, so the run ends by itself only if the address stops it.
        const auto bad = f.run({"--port", f.link(), "--prometheus", c.address, "--lang", "en"});
        EXPECT_EQ(bad->waitForExit(kWait), c.exitCode) << c.address;
        EXPECT_NE(bad->err().find(c.said), std::string::npos) << bad->err();
    }
}

} // namespace
