// Topic prefixes are checked when the options are read, so that the option
// is named instead of the broker library's bare refusal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/logger_options.h"
#include "logger/topic_check.h"

using namespace meter::logger;

namespace {

TEST(TopicCheck, EachFaultIsFoundAndGoodTopicsPass)
{
    struct Case {
        std::string prefix;
        std::optional<TopicFault> fault;
    };
    // The two prefixes built from the constants sit on either side of the limit: a prefix must
    // leave kMaxTopicSuffix bytes free within kMaxTopicBytes, so one byte more is a fault. C0 AF
    // is an over-long form of '/', ED A0 80 encodes the surrogate U+D800, and F4 90 80 80 would be
    // U+110000, past the last code point U+10FFFF. The NUL case passes its length, 8, since a
    // plain literal would end at "nul".
    const std::vector<Case> cases{
        {"meter/lab", std::nullopt},
        {"仪表/实验室", std::nullopt},            // UTF-8 beyond ASCII is fine
        {"a\xF0\x9F\x94\x8B" "b", std::nullopt}, // four-byte sequence
        {std::string(kMaxTopicBytes - kMaxTopicSuffix, 'x'), std::nullopt},
        {"", TopicFault::Empty},
        {std::string(kMaxTopicBytes - kMaxTopicSuffix + 1, 'x'), TopicFault::TooLong},
        {std::string(70000, 'x'), TopicFault::TooLong},
        {"bad\xFF", TopicFault::NotUtf8},
        {"over\xC0\xAF" "long", TopicFault::NotUtf8},
        {"surrogate\xED\xA0\x80", TopicFault::NotUtf8},
        {"cut\xE4\xB8", TopicFault::NotUtf8},
        {"lone\x80", TopicFault::NotUtf8},
        {"beyond\xF4\x90\x80\x80", TopicFault::NotUtf8},
        {"a/+/b", TopicFault::Wildcard},
        {"a/#", TopicFault::Wildcard},
        {std::string("nul\0here", 8), TopicFault::NulCharacter},
        {"/a", TopicFault::EmptyLevel},
        {"a/", TopicFault::EmptyLevel},
        {"a//b", TopicFault::EmptyLevel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(topicPrefixFault(c.prefix), c.fault) << c.prefix.substr(0, 40);
}

TEST(TopicCheck, TheOptionIsNamedAndTheValueNotRepeated)
{
    // One prefix each for too long, not UTF-8 and wildcard; 0x28 cannot follow C3, which needs a
    // byte from 80 to BF.
    const std::vector<std::string> prefixes{std::string(70000, 't'), "\xC3\x28", "a/+"};
    for (const std::string& prefix : prefixes) {
        const LoggerCommandLine c = parseLoggerCommandLine({"--port", "COM1", "--mqtt", "h", "--topic", prefix});
        EXPECT_EQ(c.error.kind, OptionError::Kind::BadTopic) << prefix.substr(0, 40);
        EXPECT_EQ(c.error.option, "--topic");
        // The error leaves the value out, so 70000 bytes or broken UTF-8 are not carried along in
        // it.
        EXPECT_TRUE(c.error.value.empty());
    }
}

} // namespace
