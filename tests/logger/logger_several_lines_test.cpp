// Several serial lines: one meter-log polling two buses from a config file,
// each at its own period into one broker and one metrics endpoint; and two
// meter-log instances as the service template starts them, which never
// share a topic.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/free_port.h"
#include "logger_fixture.h"
#include "test_http.h"
#include "test_subscriber.h"

using namespace meter::sim;

namespace {

using Message = TestSubscriber::Message;

/// The median time between successive readings on `topic`, in ms; -1 with fewer than four.
long long medianGap(const std::vector<Message>& messages, const std::string& topic)
{
    // The stamps are the program's own unix_ms out of each payload, so a delay in the broker or
    // the subscriber does not enter the gaps.
    std::vector<long long> times;
    for (const Message& m : messages)
        if (m.topic == topic)
            times.push_back(std::stoll(jsonField(m.payload, "unix_ms")));
    // Four stamps give three gaps, enough for one late poll to leave the middle one alone. The -1
    // also fails the callers' lower bounds, so too few readings cannot pass as a fast line.
    if (times.size() < 4)
        return -1;
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    // The median needs sorted gaps. With an even number the upper of the two middle ones is taken:
    // 990, 1000, 1010, 1400 gives index 2, so 1010.
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

// Compares whole topics, so asking for "lab/two/1/state" does not count messages on
// "lab/two/line/1/state".
int count(const std::vector<Message>& messages, const std::string& topic)
{
    return static_cast<int>(
        std::count_if(messages.begin(), messages.end(), [&](const Message& m) { return m.topic == topic; }));
}

TEST(LoggerSeveralLines, TwoBusesInOneConfigAreLoggedAtTheirOwnPeriods)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2}));
    // Address 5 is on this bus alone and the first has 1 and 2, so a topic, a metric or a CSV row
    // can be told to its bus by the address.
    BusOptions second;
    second.addresses = {5};
    second.pacing = false;
    PtyBusServer other(second);
    ASSERT_TRUE(other.start());
    // The system picks the pseudo-terminal's path. The link gives it a fixed last part, "line2",
    // which the topics, discovery ids and metric labels expected below are built from.
    const std::string otherLink = f.file("line2");
    ASSERT_EQ(::symlink(other.devicePath().c_str(), otherLink.c_str()), 0);

    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    // Subscribed before the program starts, so that its first status and discovery messages are
    // seen and the exact counts below hold.
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
    const int metricsPort = freeLoopbackPort();
    const std::string config = f.file("meter-log.toml");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it. In TOML a key belongs to the table above it: csv therefore applies to the
    // second port alone, and the [outputs] keys must stay ahead of the first [[port]].
    std::ofstream(config) << "[outputs]\nmqtt = \"" << broker.address() << "\"\ntopic = \"lab/two\"\n"
                          << "ha_discovery = true\nprometheus = " << metricsPort << "\n"
                          << "[[port]]\nport = \"" << f.link() << "\"\nmeters = [1, 2]\ninterval = 0.2\n"
                          << "[[port]]\nport = \"" << otherLink << "\"\nmeters = [5]\ninterval = 1.0\n"
                          << "csv = \"" << f.file("line2.csv") << "\"\n";
    const auto run = f.run({"--config", config, "--lang", "en"});
    // The slow bus sets the length of the wait: five readings at 1 s take about four seconds and
    // give medianGap() one stamp more than it needs, while the fast bus makes about twenty.
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return count(m, "lab/two/line2/5/state") >= 5; },
                                kWait))
        << run->err();

    const std::vector<Message> seen = watcher.messages();
    const long long fast = medianGap(seen, "lab/two/line/1/state");
    const long long slow = medianGap(seen, "lab/two/line2/5/state");
    // Nominally 200 ms. Were the line polled at the other's 1000 ms, it would break the upper
    // bound; too few readings, -1, break the lower.
    EXPECT_GE(fast, 150);
    EXPECT_LE(fast, 500) << "the first bus every 0.2 s";
    EXPECT_GE(slow, 900);
    EXPECT_LE(slow, 1300) << "the second every second";
    EXPECT_GT(count(seen, "lab/two/line/2/state"), 0);
    EXPECT_EQ(count(seen, "lab/two/1/state"), 0) << "with two lines every topic names its line";
    // The snapshot was taken before SIGTERM, so no "offline" from the shutdown is in it. A
    // connection for each bus would have announced itself twice.
    EXPECT_EQ(count(seen, "lab/two/status"), 1) << "one connection, one status";
    EXPECT_EQ(count(seen, "homeassistant/sensor/lab_two_line_1/voltage_V/config"), 1);
    EXPECT_EQ(count(seen, "homeassistant/sensor/lab_two_line2_5/voltage_V/config"), 1);

    // Asked while the program still runs, as the endpoint goes with it. The port label is expected
    // to hold the path as configured, the link and not the device behind it.
    const std::optional<HttpAnswer> metrics = httpRequest(metricsPort, "GET", "/metrics");
    ASSERT_TRUE(metrics && metrics->status == 200);
    for (const std::string& series : {"meter_up{meter=\"1\",port=\"" + f.link() + "\"} 1",
                                      "meter_up{meter=\"5\",port=\"" + otherLink + "\"} 1"})
        EXPECT_NE(metrics->body.find(series), std::string::npos) << series << '\n' << metrics->body;

    // The exit is awaited before the CSV file and standard output are read, so that both are
    // final.
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();

    // The second line has a file of its own; the first writes to standard output.
    const CsvFile own = readCsv(f.file("line2.csv"));
    // Must come before the all_of below, which would be true of a file without rows.
    ASSERT_GE(own.rows.size(), 5u);
    EXPECT_TRUE(std::all_of(own.rows.begin(), own.rows.end(), [](const Row& r) { return r.at("address") == "5"; }));
    EXPECT_EQ(run->out().find(",5,"), std::string::npos) << "no reading of the second line on standard output";
    EXPECT_NE(run->out().find(",1,"), std::string::npos);
}

/// The --topic the shipped service template gives an instance on `host`.
std::string serviceTopic(const std::string& instance, const std::string& host)
{
    // If the file cannot be opened the loop does not run and the result is empty, which the
    // caller's first assertion catches.
    std::ifstream unit(METER_SERVICE_UNIT);
    std::string line;
    while (std::getline(unit, line)) {
        const std::size_t at = line.find("--topic ");
        // The option has to stand on the ExecStart= line itself; comments and other settings that
        // mention it are passed over.
        if (line.rfind("ExecStart=", 0) != 0 || at == std::string::npos)
            continue;
        // The 8 is the length of "--topic ". When the topic ends the line, find() gives npos and
        // the length stays huge, so substr() takes the rest.
        std::string topic = line.substr(at + 8, line.find(' ', at + 8) - at - 8);
        // Expands the two specifiers as systemd would: "x/%H/%i" becomes "x/bench/ttyUSB0". The
        // search restarts at the front after each replacement, so a value must not contain its own
        // specifier or the loop would not end.
        for (const auto& [specifier, value] : {std::pair{std::string("%H"), host}, std::pair{std::string("%i"), instance}})
            for (std::size_t p; (p = topic.find(specifier)) != std::string::npos;)
                topic.replace(p, 2, value);
        return topic;
    }
    return {};
}

TEST(LoggerSeveralLines, TwoServiceInstancesNeverShareATopic)
{
    // The host is the same for both, so the topics can differ only through the instance name.
    const std::string a = serviceTopic("ttyUSB0", "bench");
    const std::string b = serviceTopic("ttyUSB1", "bench");
    ASSERT_FALSE(a.empty()) << "the service template gives each instance its topic";
    ASSERT_NE(a, b);

    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    PtyBusServer other;
    ASSERT_TRUE(other.start());
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
    const auto first = f.run({"--port", f.link(), "--mqtt", broker.address(), "--topic", a, "--interval", "0.2"});
    const auto second =
        f.run({"--port", other.devicePath(), "--mqtt", broker.address(), "--topic", b, "--interval", "0.2"});
    // Both buses have a meter 1, so the prefix alone keeps these states apart. Waiting for both
    // proves the two instances are publishing before one is stopped.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return count(m, a + "/1/state") >= 2 && count(m, b + "/1/state") >= 2;
    }, kWait));

    first->signal(SIGTERM);
    EXPECT_EQ(first->waitForExit(kWait), 0);
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return !m.empty() && std::any_of(m.begin(), m.end(), [&](const Message& x) {
            return x.topic == a + "/status" && x.payload == "offline";
        });
    }, kWait));
    // The other goes on, its status untouched and still retained online.
    const std::size_t states = static_cast<std::size_t>(count(watcher.messages(), b + "/1/state"));
    // The count was taken after the first instance's "offline" had arrived, so three more states
    // must come from a second instance that outlived it.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        return static_cast<std::size_t>(count(m, b + "/1/state")) >= states + 3;
    }, kWait));
    // A new subscriber gets the retained status of each topic, where the watcher has also seen the
    // earlier ones. It must join while the second instance still runs, or that one's status would
    // no longer be "online".
    TestSubscriber late(broker.port(), "late", false);
    ASSERT_TRUE(late.waitFor([&](const std::vector<Message>& m) {
        return count(m, a + "/status") == 1 && count(m, b + "/status") == 1;
    }, kWait));
    EXPECT_EQ(late.messagesOn(b + "/status").at(0).payload, "online");
    EXPECT_EQ(late.messagesOn(a + "/status").at(0).payload, "offline");
    second->signal(SIGTERM);
    EXPECT_EQ(second->waitForExit(kWait), 0);
}

} // namespace
