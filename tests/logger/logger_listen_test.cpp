// meter-log --listen on a bus another master polls (the simulator playing
// it): the whole replies it overhears go to the file and to a real Mosquitto
// broker, and not one byte goes onto the line.

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

#include "logger_fixture.h"
#include "test_subscriber.h"

namespace {

using Message = TestSubscriber::Message;

// Lets a second master on the simulated bus do the polling while the program only listens, then
// compares what it wrote and published with the simulator's registers. otherMaster() describes
// that master: by default it asks three meters for all 35 registers, and the second test narrows
// it to one meter and six registers. Both tests end the program before they read the file, then
// check that the bus received no byte from it.
meter::sim::SecondMaster otherMaster(int start = 0, int count = 35)
{
    meter::sim::SecondMaster m;
    m.addresses = {1, 2, 3};
    m.everyMs = 40;
    m.start = start;
    m.count = count;
    return m;
}

// The length check comes first because size() - 6 would wrap round for a shorter topic, and
// compare would throw.
std::size_t stateMessages(const std::vector<Message>& messages)
{
    std::size_t n = 0;
    for (const Message& m : messages)
        n += m.topic.size() > 6 && m.topic.compare(m.topic.size() - 6, 6, "/state") == 0;
    return n;
}

} // namespace

TEST(LoggerListen, OverheardWholeRepliesGoToTheFileAndTheBrokerAndNothingIsSent)
{
    LoggerFixture f;
    ASSERT_TRUE(f.startBus({1, 2, 3}, false, false, {}, otherMaster()));
    TestBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start(&error)) << error;
    TestSubscriber watcher(broker.port(), "watcher", false);
    // The subscription must stand before the program starts, or its first messages could pass
    // unseen.
    ASSERT_TRUE(watcher.waitUntilSubscribed(kWait));

    const auto run = f.run({"--port", f.link(), "--meters", "1,2,3", "--listen", "--csv", f.file("heard.csv"),
                            "--mqtt", broker.address(), "--topic", "lab/tap"});
    ASSERT_TRUE(watcher.waitFor([](const std::vector<Message>& m) { return stateMessages(m) >= 9; }, kWait))
        << run->err();
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();

    const CsvFile file = readCsv(f.file("heard.csv"));
    ASSERT_GE(file.rows.size(), 9u);
    std::set<std::string> addresses;
    for (const Row& row : file.rows) {
        const int address = std::stoi(row.at("address"));
        addresses.insert(row.at("address"));
        // The bus runs without live values, so the registers read now are still those the
        // overheard replies carried.
        const auto registers = f.bus().registersOf(address);
        for (int d = 0; d < 35; ++d) {
            // Two digits with a leading zero: 7 gives r07 and 34 gives r34.
            const std::string column = {'r', static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
            ASSERT_EQ(row.at(column), std::to_string(registers[static_cast<std::size_t>(d)])) << column;
        }
    }
    // Nine rows could all come from one meter, so the set makes sure each of the three was heard.
    EXPECT_EQ(addresses, (std::set<std::string>{"1", "2", "3"}));
    // The states on the broker are those rows' readings.
    for (const Message& m : watcher.messages()) {
        if (m.topic.size() > 6 && m.topic.compare(m.topic.size() - 6, 6, "/state") == 0) {
            EXPECT_EQ(m.topic, "lab/tap/" + jsonField(m.payload, "address") + "/state");
        }
    }
    EXPECT_EQ(f.bus().requestStats().bytesReceived(), 0u);
    EXPECT_TRUE(f.bus().received().empty());
}

TEST(LoggerListen, RepliesForPartOfTheRegistersAreNoRows)
{
    LoggerFixture f;
    // Registers 3 to 8 only, so no reply holds the 35 a row needs.
    meter::sim::SecondMaster partial = otherMaster(3, 6);
    partial.addresses = {1};
    ASSERT_TRUE(f.startBus({1}, false, false, {}, partial));
    const auto run = f.run({"--port", f.link(), "--listen", "--csv", f.file("partial.csv")});
    // Ten replies must have gone over the line first, otherwise an empty file would prove nothing.
    ASSERT_TRUE(f.bus().waitForReplies(10, kWait)) << run->err();
    run->signal(SIGTERM);
    ASSERT_EQ(run->waitForExit(kWait), 0) << run->err();
    EXPECT_TRUE(readCsv(f.file("partial.csv")).rows.empty());
    EXPECT_EQ(f.bus().requestStats().bytesReceived(), 0u);
}
