/*
 * Checks that the text forms of stop conditions and meter roles are parsed into the right values,
 * and that refused text leaves the target as it was. The stop condition parser returns an error or
 * nothing, so false means success, while parseRoles returns true on success.
 */
#include "session/session_config.h"

#include <gtest/gtest.h>

#include "session/report_text.h"

namespace meter::session {
namespace {

TEST(StopConditions, ParsedAndWrittenBack)
{
    StopConditions all;
    // Each call adds its condition to the same object and must keep those set before.
    for (const char* text : {"voltage<=10.5,for=30", "current<0.05,for=2m", "charge>=2.5", "energy>=30",
                             "duration=1.5h", "silent=20s"})
        ASSERT_FALSE(parseStopCondition(text, all)) << text;
    const StopConditions expected{HeldLimit{10.5, 30000}, HeldLimit{0.05, 120000}, 2.5, 30.0, 5400000, 20000};
    EXPECT_EQ(all, expected);
    StopConditions again;
    const std::string text = stopConditionsText(all);
    // At the last piece find gives npos; substr then cuts the huge count to the end of the text,
    // and from is set to the size to end the loop.
    for (std::size_t from = 0; from < text.size();) {
        const auto to = text.find("; ", from);
        ASSERT_FALSE(parseStopCondition(text.substr(from, to - from), again)) << text;
        from = to == std::string::npos ? text.size() : to + 2;
    }
    EXPECT_EQ(again, all);

    for (const char* wrong : {"", "voltage", "voltage<10", "voltage<=", "voltage<=x", "current<0", "current<-1",
                             "charge>=0", "charge>=1,for=3", "duration=0", "duration=-5", "duration=5d", "silent=",
                             "voltage<=10,for=", "voltage<=10,hold=3", "duration=400d", "energy>=1e3"}) {
        StopConditions stop;
        EXPECT_TRUE(parseStopCondition(wrong, stop)) << wrong;
        EXPECT_FALSE(stop.any()) << wrong;
    }
}

TEST(SessionRoles, Parsed)
{
    SessionRoles roles;
    EXPECT_TRUE(parseRoles("3", roles));
    EXPECT_EQ(roles.kind, SessionRoles::Kind::Battery);
    EXPECT_EQ(roles.meters(), std::vector<int>{3});
    // Parsing into the roles already set to one battery must replace them.
    EXPECT_TRUE(parseRoles("1:2", roles));
    EXPECT_EQ(roles.kind, SessionRoles::Kind::PowerPath);
    EXPECT_EQ(roles.meters(), (std::vector<int>{1, 2}));
    EXPECT_EQ(roles.mainMeter(), 1);
    for (const char* text : {"", "0", "248", "1:1", "1:", ":2", "a", "1:2:3", "1.5"}) {
        SessionRoles r;
        EXPECT_FALSE(parseRoles(text, r)) << text;
        EXPECT_EQ(r, SessionRoles{}) << text;
    }
}

} // namespace
} // namespace meter::session
