/*
 * Checks that lineContexts() turns a list of ports into one context per line, in the order given,
 * each with its index, its port and a state topic that no other line in the list has.
 */
#include "logger/port_contexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meter::logger;

// Two lines whose ports end alike would publish to one topic and one set of
// Home Assistant ids, each overwriting the other's meters.
TEST(PortContexts, EachLineGetsItsPlaceAndATopicOfItsOwn)
{
    struct Case {
        const char* what;
        std::vector<std::string> ports;
        std::vector<std::string> stateTopics; ///< of address 1, line by line
    };
    // A single line has no port name in its topic. In the last case the second x has already
    // become x_2, so the third port, whose own name is x_2, has to become x_2_2.
    const std::vector<Case> cases{
        {"one line keeps the topics of a single-line logger", {"/dev/ttyUSB0"}, {"meter/pc/1/state"}},
        {"two lines", {"/dev/ttyUSB0", "COM3"}, {"meter/pc/ttyUSB0/1/state", "meter/pc/COM3/1/state"}},
        {"the same name in two folders",
         {"/dev/a/ttyUSB0", "/dev/b/ttyUSB0", "/dev/c/ttyUSB0"},
         {"meter/pc/ttyUSB0/1/state", "meter/pc/ttyUSB0_2/1/state", "meter/pc/ttyUSB0_3/1/state"}},
        {"a name that is already another's made-unique one",
         {"/dev/a/x", "/dev/b/x", "/dev/x_2"},
         {"meter/pc/x/1/state", "meter/pc/x_2/1/state", "meter/pc/x_2_2/1/state"}},
    };
    for (const Case& c : cases) {
        std::vector<LoggerPort> ports;
        for (const std::string& port : c.ports) {
            LoggerPort line;
            line.port = port;
            ports.push_back(line);
        }
        const std::vector<PortContext> contexts = lineContexts(ports, "meter/pc");
        // The loop indexes the expected values by the number of contexts, so a wrong count must
        // stop the test here.
        ASSERT_EQ(contexts.size(), c.ports.size()) << c.what;
        for (std::size_t i = 0; i < contexts.size(); ++i) {
            EXPECT_EQ(contexts[i].index, i) << c.what;
            EXPECT_EQ(contexts[i].port, c.ports[i]) << c.what;
            EXPECT_EQ(contexts[i].topics.stateTopic(1), c.stateTopics[i]) << c.what;
        }
    }
}
