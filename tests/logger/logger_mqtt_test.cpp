// meter-log publishing to a real Mosquitto broker started by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logger_fixture.h"
#include "test_subscriber.h"

namespace {

using namespace std::chrono_literals;
using Message = TestSubscriber::Message;

// Runs the program against a broker the tests can stop, pause or kill the client of, and compares
// three records: the rows in the CSV file, the messages a subscriber received and the words on
// standard error. A reading is recognised in a row and in a message by the same address and
// unix_ms, which idsOf() takes from either side. The subscriber is always connected before the
// program starts. Most tests then wait for a number of messages or rows, disturb something, wait
// for the program to say so, and compare the records.
constexpr char kPrefix[] = "lab/bench";

// The slash after the prefix keeps out topics such as lab/bench2/1/state. The length check guards
// size() - 6 against wrapping round.
bool isState(const Message& m)
{
    return m.topic.rfind(std::string(kPrefix) + '/', 0) == 0 && m.topic.size() > 6 &&
           m.topic.compare(m.topic.size() - 6, 6, "/state") == 0;
}

std::vector<Message> states(const std::vector<Message>& messages)
{
    std::vector<Message> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out), isState);
    return out;
}

/// (address, unix_ms): what names one reading in a row and in a message.
using ReadingId = std::pair<std::string, std::string>;

// A set, as it is only asked whether a reading arrived: one delivered twice counts once.
std::set<ReadingId> idsOf(const std::vector<Message>& messages)
{
    std::set<ReadingId> ids;
    for (const Message& m : states(messages))
        ids.insert({jsonField(m.payload, "address"), jsonField(m.payload, "unix_ms")});
    return ids;
}

// A vector, in the order of the file: the outage tests take its first entries for the oldest
// readings.
std::vector<ReadingId> idsOf(const CsvFile& file)
{
    std::vector<ReadingId> ids;
    for (const Row& row : file.rows)
        ids.push_back({row.at("address"), row.at("unix_ms")});
    return ids;
}

// The extra options come last. Tests that pass --meters 1,3 in them rely on a later --meters
// replacing the 1,2,3 given here.
std::vector<std::string> mqttArgs(LoggerFixture& f, const TestBroker& broker, const std::string& csv,
                                  std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--port", f.link(), "--meters", "1,2,3", "--interval", "0.1", "--csv",
                                  f.file(csv), "--mqtt", broker.address(), "--topic", kPrefix};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(LoggerMqtt, StateMessagesMatchTheRowsAndDiscoveryAndStatusAreRetained)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}, true));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));

    const auto run = f.run(mqttArgs(f, broker, "s.csv", {"--ha-discovery"}));
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return states(m).size() >= 12; }, kWait))
        << run->err();

    {
        // A new subscriber is needed because a broker marks a message as retained when it hands it
        // to a subscription made later, not when it passes it on live.
        TestSubscriber late(broker.port(), "late-while-running", false);
        ASSERT_TRUE(late.waitFor([](const std::vector<Message>& m) {
            return std::any_of(m.begin(), m.end(), [](const Message& x) { return x.topic == "lab/bench/status"; });
        }, kWait));
        const std::vector<Message> status = late.messagesOn("lab/bench/status");
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].payload, "online");
        EXPECT_TRUE(status[0].retained);
    }

    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();

    // Every row went to the broker, each as its own state message with the same values.
    const CsvFile file = readCsv(f.file("s.csv"));
    // First every row must have its message. Then the loop below finds a row for every message,
    // and the equal count at the end rules out a reading sent twice.
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) {
        const std::set<ReadingId> sent = idsOf(m);
        const std::vector<ReadingId> rows = idsOf(file);
        return std::all_of(rows.begin(), rows.end(), [&](const ReadingId& id) { return sent.count(id) > 0; });
    }, kWait));
    int compared = 0;
    for (const Message& m : states(watcher.messages())) {
        const std::string address = jsonField(m.payload, "address");
        EXPECT_EQ(m.topic, std::string(kPrefix) + '/' + address + "/state");
        const auto row = std::find_if(file.rows.begin(), file.rows.end(), [&](const Row& r) {
            return r.at("address") == address && r.at("unix_ms") == jsonField(m.payload, "unix_ms");
        });
        ASSERT_NE(row, file.rows.end()) << m.payload;
        // Compared as text, so the number of decimals must agree too, not just the value.
        for (const std::string& column : file.header)
            EXPECT_EQ(jsonField(m.payload, column), row->at(column)) << column;
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(file.rows.size())) << "no reading twice, none missing";

    // What a client that comes later finds: the logger said goodbye, and the
    // sensors of each meter stay described.
    TestSubscriber late(broker.port(), "late-after-stop", false);
    // The status, each meter's availability, eight sensors a meter and the power path's two.
    ASSERT_TRUE(late.waitFor([](const std::vector<Message>& m) { return m.size() >= 30; }, kWait));
    const std::vector<Message> status = late.messagesOn("lab/bench/status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].payload, "offline");
    EXPECT_TRUE(status[0].retained);
    std::set<std::string> discovery;
    for (const Message& m : late.messages()) {
        // The power path's two sensors belong to no single meter, so they have no address to take
        // from the topic and are checked on their own below.
        if (m.topic.rfind("homeassistant/sensor/", 0) != 0 || m.topic.find("power_path") != std::string::npos)
            continue;
        EXPECT_TRUE(m.retained) << m.topic;
        EXPECT_NE(m.payload.find("{\"topic\":\"lab/bench/status\"}"), std::string::npos) << m.payload;
        // The prefix lab/bench appears here as lab_bench. One character is enough, as the
        // addresses are 1 to 3: lab_bench_2/energy_Wh gives 2.
        const std::string address = m.topic.substr(std::string("homeassistant/sensor/lab_bench_").size(), 1);
        EXPECT_EQ(jsonField(m.payload, "state_topic"), "lab/bench/" + address + "/state") << m.topic;
        discovery.insert(m.topic);
    }
    EXPECT_EQ(discovery.size(), 24u) << "eight sensors for each of three meters";
    EXPECT_TRUE(discovery.count("homeassistant/sensor/lab_bench_2/energy_Wh/config"));
    EXPECT_EQ(late.messagesOn("homeassistant/sensor/lab_bench_power_path/efficiency_percent/config").size(), 1u);
}

TEST(LoggerMqtt, TheWillSaysOfflineWhenTheLoggerDiesUnannounced)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
    const auto run = f.run(mqttArgs(f, broker, "w.csv"));
    // The broker learns the will when the client connects, so the kill has to wait until a first
    // reading shows that it has.
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return !states(m).empty(); }, kWait));
    // SIGKILL cannot be caught: the program has no chance to say goodbye, so an offline seen now
    // comes from the broker.
    run->signal(SIGKILL);
    // Topic and payload are both asked for, since the same topic has carried online before.
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) {
        return std::any_of(m.begin(), m.end(),
                           [](const Message& x) { return x.topic == "lab/bench/status" && x.payload == "offline"; });
    }, kWait));
}

/// Meters on a pseudo-terminal, a broker and a subscriber to everything.
class WithBroker : public testing::Test {
protected:
    /// `keptSession`: the broker keeps the subscriber's session while it is down.
    void startAll(bool liveValues, bool keptSession)
    {
        // A failed ASSERT leaves only this function, but gtest skips the test's body after a fatal
        // failure during SetUp.
        ASSERT_TRUE(f.startBus({1, 2, 3}, liveValues));
        std::string error;
        ASSERT_TRUE(broker.start(&error)) << error;
        keeper = std::make_unique<TestSubscriber>(broker.port(), "keeper", keptSession);
        // Only once the subscription is confirmed does the broker have something to keep for this
        // client while it is down.
        ASSERT_TRUE(keeper->waitUntilSubscribed(kWait));
    }

    // Members go in reverse order, the subscriber before its broker and the bus last. A test's own
    // run is a local and ends before them all.
    LoggerFixture f;
    TestBroker broker;
    std::unique_ptr<TestSubscriber> keeper;
};

/// The broker goes away and comes back while meter-log runs; a subscriber
/// whose session the broker keeps sees what was published meanwhile.
class BrokerOutage : public WithBroker {
protected:
    void SetUp() override { startAll(false, true); }

    // Reads the file anew on each call, so it can be polled while the program is writing.
    std::size_t rows(const std::string& name) { return readCsv(f.file(name)).rows.size(); }
};

/// Meters whose values move, so that each round's powers are its own.
class LiveRounds : public WithBroker {
protected:
    void SetUp() override { startAll(true, false); }
};

TEST_F(LiveRounds, EachRoundPublishesTheEfficiencyAndLossOfItsOwnReadings)
{
    TestSubscriber& watcher = *keeper;

    const auto run = f.run(mqttArgs(f, broker, "p.csv"));
    const auto paths = [](const std::vector<Message>& m) {
        return std::count_if(m.begin(), m.end(), [](const Message& x) { return x.topic == "lab/bench/power_path"; });
    };
    ASSERT_TRUE(watcher.waitFor([&](const std::vector<Message>& m) { return paths(m) >= 4; }, kWait)) << run->err();
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();

    // Each message pairs meter 2's row at its time with the meter 1 row read
    // just before it in the same round.
    const CsvFile file = readCsv(f.file("p.csv"));
    int checked = 0;
    for (const Message& m : watcher.messagesOn("lab/bench/power_path")) {
        EXPECT_FALSE(m.retained);
        // The message carries the unix_ms of meter 2's row, which is therefore the one to look
        // for.
        const auto output = std::find_if(file.rows.begin(), file.rows.end(), [&](const Row& r) {
            return r.at("address") == "2" && r.at("unix_ms") == jsonField(m.payload, "unix_ms");
        });
        ASSERT_NE(output, file.rows.end()) << m.payload;
        // Without a row before it, output - 1 would point ahead of the first row.
        ASSERT_NE(output, file.rows.begin());
        const Row& input = *(output - 1);
        ASSERT_EQ(input.at("address"), "1") << "meters are read 1, 2, 3 in turn";
        const double inW = std::stod(input.at("power_W"));
        const double outW = std::stod(output->at("power_W"));
        EXPECT_NEAR(std::stod(jsonField(m.payload, "input_W")), inW, 1e-9) << m.payload;
        EXPECT_NEAR(std::stod(jsonField(m.payload, "output_W")), outW, 1e-9) << m.payload;
        // With 10 W in and 9 W out, the loss is 1 W and the efficiency 90 percent. These two are
        // calculated, so they get a wider margin than the powers, which are copied from the rows.
        EXPECT_NEAR(std::stod(jsonField(m.payload, "loss_W")), inW - outW, 1e-3) << m.payload;
        // With no input power there is no ratio to compare, and dividing would give infinity or no
        // number.
        if (inW != 0.0) {
            EXPECT_NEAR(std::stod(jsonField(m.payload, "efficiency_percent")), 100.0 * outW / inW, 0.01) << m.payload;
        }
        ++checked;
    }
    // The loop passes with no message at all, so the count shows that it had something to check.
    EXPECT_GE(checked, 4);
}

TEST_F(BrokerOutage, NothingIsLostWithinTheQueueBound)
{
    // A round queues three readings and one power path. At ten rounds a second that is about 40
    // messages, so 1000 places last some 25 seconds.
    const auto run = f.run(mqttArgs(f, broker, "o.csv", {"--mqtt-queue", "1000"}));
    ASSERT_TRUE(keeper->waitFor([](const std::vector<Message>& m) { return states(m).size() >= 6; }, kWait));

    broker.stop();
    ASSERT_TRUE(run->waitForErr("连接已断开", kWait)) << run->err();
    // Counted after the loss was reported, so the 15 rows awaited below, five rounds, belong to
    // the outage.
    const std::size_t atLoss = rows("o.csv");
    // Polling goes on, and every attempt to reconnect is told.
    ASSERT_TRUE(run->waitForErr("第 2 次", kWait)) << run->err();
    ASSERT_TRUE(eventually([&] { return rows("o.csv") >= atLoss + 15; }));

    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    // The words must come a second time, as the first connection already said them once.
    ASSERT_TRUE(run->waitForErr("已连接 MQTT", kWait, 2)) << run->err();
    // Taken after the reconnect, so it holds every row of the outage. Rows made later are not
    // asked for, as they may still be on their way.
    const std::vector<ReadingId> made = idsOf(readCsv(f.file("o.csv")));
    ASSERT_TRUE(keeper->waitFor([&](const std::vector<Message>& m) {
        const std::set<ReadingId> sent = idsOf(m);
        return std::all_of(made.begin(), made.end(), [&](const ReadingId& id) { return sent.count(id) > 0; });
    }, kWait)) << "readings of the outage are missing";
    EXPECT_EQ(run->err().find("丢弃"), std::string::npos) << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
}

TEST_F(BrokerOutage, DownAtStartAndPastTheBoundTheOldestAreDroppedAndCounted)
{
    broker.stop(); // the keeper's session stays with the broker's database
    // Meters 1 and 3: no power path, so every queued message is a row's
    // reading and the dropped ones can be told by their rows.
    const auto run = f.run(mqttArgs(f, broker, "d.csv", {"--mqtt-queue", "5", "--meters", "1,3"}));
    ASSERT_TRUE(run->waitForErr("无法连接 MQTT", kWait)) << run->err();
    ASSERT_TRUE(eventually([&] { return rows("d.csv") >= 12; }));
    ASSERT_TRUE(run->waitForErr("队列已满", kWait)) << run->err();

    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    ASSERT_TRUE(run->waitForErr("丢弃了", kWait)) << run->err();
    const std::string err = run->err();
    const std::string said = "丢弃了 ";
    const std::size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    // stoul stops at the first character that is no digit, so the text after the number does no
    // harm.
    const std::size_t dropped = std::stoul(err.substr(at + said.size()));
    // At least 12 rows were made while the broker was away and the queue holds 5, so 12 - 5 = 7 or
    // more had to go.
    EXPECT_GE(dropped, 7u);

    // Of the rows made before the broker came back, exactly the dropped ones
    // never arrive, and they are the oldest.
    const std::vector<ReadingId> made = idsOf(readCsv(f.file("d.csv")));
    // Keeps the offset and the index below within the vector, with the five queued readings left
    // after the dropped ones.
    ASSERT_GE(made.size(), dropped + 5);
    ASSERT_TRUE(keeper->waitFor([&](const std::vector<Message>& m) {
        const std::set<ReadingId> sent = idsOf(m);
        return std::all_of(made.begin() + static_cast<std::ptrdiff_t>(dropped), made.end(),
                           [&](const ReadingId& id) { return sent.count(id) > 0; });
    }, kWait)) << "the newest readings must be sent";
    // Looked at only after the newer readings have arrived: before that, an old one that is
    // missing might merely be late.
    const std::set<ReadingId> sent = idsOf(keeper->messages());
    for (std::size_t i = 0; i < dropped; ++i)
        EXPECT_EQ(sent.count(made[i]), 0u) << "reading " << i << " should have been dropped";
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
}

TEST_F(BrokerOutage, DropsWhileConnectedAreSaidOnceABurstWithoutWaitingForAReconnect)
{
    // Meters 1 and 3: no power path, so every queued message is a row's reading.
    const auto run = f.run(mqttArgs(f, broker, "c.csv", {"--mqtt-queue", "5", "--meters", "1,3"}));
    ASSERT_TRUE(run->waitForErr("已连接 MQTT", kWait)) << run->err();
    // Four readings, two rounds of two meters, show that messages get through before the broker is
    // held up.
    ASSERT_TRUE(keeper->waitFor([](const std::vector<Message>& m) { return states(m).size() >= 4; }, kWait));

    // The connection stays, but nothing is acknowledged: past the 20 handed
    // to the broker and the queue's five, the oldest waiting go while connected.
    broker.pause();
    const std::size_t atPause = rows("c.csv");
    // 60 rows are thirty rounds, well past the 25 that can be in flight or queued, so a good
    // number must be dropped.
    ASSERT_TRUE(eventually([&] { return rows("c.csv") >= atPause + 60; }));
    broker.resume();
    const std::size_t atResume = rows("c.csv");

    const std::string said = "已丢弃最旧的 ";
    ASSERT_TRUE(run->waitForErr(said, kWait)) << run->err();
    const std::string err = run->err();
    const std::size_t dropped = std::stoul(err.substr(err.find(said) + said.size()));
    // With exactly 60 rows made during the pause, at least 60 - 20 - 5 - 2 = 33 must be reported.
    EXPECT_GE(dropped, atResume - atPause - 20 - 5 - 2) << err; // give or take a round
    EXPECT_LE(dropped, rows("c.csv") - atPause) << err;
    // The first connection accounts for the one message. A second would mean that the report came
    // with a reconnect.
    EXPECT_EQ(countOf(err, "已连接 MQTT"), 1) << "said without a reconnect: " << err;
    EXPECT_EQ(err.find("连接已断开"), std::string::npos) << err;

    // Once for the burst: the rounds after it, acknowledged, add nothing.
    const std::size_t atReport = rows("c.csv");
    // Another twenty rounds give a repeated report time to appear.
    ASSERT_TRUE(eventually([&] { return rows("c.csv") >= atReport + 40; }));
    EXPECT_EQ(countOf(run->err(), said), 1) << run->err();

    // Exactly as many as were said dropped never arrive: a message already
    // handed to the broker is not counted, as it may still get there.
    const std::vector<ReadingId> all = idsOf(readCsv(f.file("c.csv")));
    ASSERT_GE(all.size(), atReport);
    // Rows after the report are left out, as the last of them may not have arrived yet and would
    // count as missing.
    const std::vector<ReadingId> made(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(atReport));
    const auto missing = [&](const std::vector<Message>& m) {
        const std::set<ReadingId> sent = idsOf(m);
        return static_cast<std::size_t>(
            std::count_if(made.begin(), made.end(), [&](const ReadingId& id) { return sent.count(id) == 0; }));
    };
    // The wait ends once no more are missing than were reported. The equality after it then fails
    // if fewer are missing, that is, if the report named too many.
    EXPECT_TRUE(keeper->waitFor([&](const std::vector<Message>& m) { return missing(m) <= dropped; }, kWait))
        << missing(keeper->messages()) << " missing, " << dropped << " said dropped";
    EXPECT_EQ(missing(keeper->messages()), dropped);
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0) << run->err();
}

TEST(LoggerMqtt, AWrongPasswordIsToldAndPollingGoesOnTheRightOneIsUsed)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    TestBroker broker({"logger", "right-horse-battery"});
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    // The broker asks everyone for the password, so the watcher logs in as well.
    TestSubscriber watcher(broker.port(), "watcher", false, "logger", "right-horse-battery");
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));

    {
        // The inner block ends this run before the next one starts, as both write p.csv.
        const auto run = f.run(mqttArgs(f, broker, "p.csv", {"--mqtt-user", "logger"}),
                               {"METER_MQTT_PASSWORD=wrong-staple"});
        ASSERT_TRUE(run->waitForErr("拒绝连接", kWait)) << run->err();
        const std::size_t atRefusal = readCsv(f.file("p.csv")).rows.size();
        // Six more rows after the refusal, two rounds of three meters, show that polling does not
        // depend on the broker.
        ASSERT_TRUE(eventually([&] { return readCsv(f.file("p.csv")).rows.size() >= atRefusal + 6; }));
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0);
        EXPECT_EQ(run->err().find("wrong-staple"), std::string::npos) << "the password was printed";
        EXPECT_TRUE(states(watcher.messages()).empty());
    }

    const std::string passwordFile = f.file("password");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program reads it. Its line ending must not count as part of the password, or the login would
    // fail.
    std::ofstream(passwordFile) << "right-horse-battery\n";
    const auto run = f.run(mqttArgs(f, broker, "p.csv", {"--mqtt-user", "logger", "--mqtt-password-file",
                                                         passwordFile}));
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return states(m).size() >= 3; }, kWait))
        << run->err();
    EXPECT_EQ(run->err().find("拒绝"), std::string::npos) << run->err();
    EXPECT_EQ(run->err().find("right-horse-battery"), std::string::npos);
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);
}

TEST(LoggerMqtt, OnceSendsItsReadingsOrSaysHowManyTheBrokerNeverGot)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
    const std::vector<std::string> args{"--port", f.link(), "--once", "--meters", "1,2,3", "--mqtt",
                                        broker.address(), "--topic", kPrefix};

    const auto sent = f.run(args);
    EXPECT_EQ(sent->waitForExit(kWait), 0) << sent->err();
    // Exactly three: one round, one message for each meter.
    EXPECT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return states(m).size() == 3; }, kWait));
    EXPECT_EQ(sent->err().find("没有送到"), std::string::npos) << sent->err();

    broker.stop();
    const auto away = f.run(args);
    EXPECT_EQ(away->waitForExit(kWait), 0) << away->err();
    // Without --csv the rows go to standard output, so each line ending there is one line of the
    // table. They come out in full although the broker is gone, and the exit code stays 0.
    EXPECT_EQ(countOf(away->out(), "\r\n"), 4) << "the header and three rows";
    // Three readings and the round's power path.
    EXPECT_NE(away->err().find("退出时还有 4 条消息没有送到"), std::string::npos) << away->err();
}

TEST(LoggerMqtt, TlsWorksWithTheRightCaAndAForeignCaIsRefused)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1}));
    TestBroker::Options options;
    options.tls = true;
    TestBroker broker(options);
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    // The watcher uses the broker's plain port, so whether it sees a message does not hinge on
    // certificates of its own.
    TestSubscriber watcher(broker.port(), "watcher", false);
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));
    const std::string overTls = "127.0.0.1:" + std::to_string(broker.tlsPort());

    // A CA that did not sign the broker's certificate: no connection, polling goes on.
    ASSERT_TRUE(makeCertificate(f.file(""), "stranger"));
    {
        const auto run = f.run({"--port", f.link(), "--interval", "0.1", "--csv", f.file("x.csv"), "--mqtt", overTls,
                                "--topic", kPrefix, "--mqtt-cafile", f.file("stranger.crt")});
        // Waiting for the second attempt means that the first has failed and been given up, so the
        // missing success message below is not just a matter of being early.
        ASSERT_TRUE(run->waitForErr("第 2 次", kWait)) << run->err();
        EXPECT_EQ(run->err().find("已连接 MQTT"), std::string::npos) << run->err();
        EXPECT_GE(readCsv(f.file("x.csv")).rows.size(), 3u);
        run->signal(SIGTERM);
        EXPECT_EQ(run->waitForExit(kWait), 0);
    }
    EXPECT_TRUE(states(watcher.messages()).empty());

    // Only the CA file and the output differ from the refused run, so the readings that arrive now
    // are due to the right CA.
    const auto run = f.run({"--port", f.link(), "--interval", "0.1", "--mqtt", overTls, "--topic", kPrefix,
                            "--mqtt-cafile", broker.caFile()});
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return states(m).size() >= 3; }, kWait))
        << run->err();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(kWait), 0);

    // A CA file that cannot be read is a mistake in the options.
    const auto missing = f.run({"--port", f.link(), "--mqtt", overTls, "--mqtt-cafile", f.file("none.crt")});
    // Unlike the stranger's CA, which is refused while polling goes on, an unreadable file ends
    // the run with 2.
    EXPECT_EQ(missing->waitForExit(kWait), 2);
}

} // namespace
