// Where the broker password comes from: the file's first line before the
// environment, errors as errno values for the program's message.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logger/mqtt_password.h"
#include "../recording/special_paths.h"

using namespace meter::logger;
using meter::recording::FileRefusal;

namespace {

// Gives each test a new folder of its own and removes it with its contents afterwards, so that
// files of the same name in other tests or in runs side by side do not meet.
class MqttPasswordTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the six X in place, which is why it gets the string's own buffer;
        // m_dir is set only once the folder exists.
        std::string pattern = (std::filesystem::temp_directory_path() / "mqtt-password-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = (m_dir / name).string();
        // Binary keeps "\r\n" as written, and the unnamed stream is closed at the end of the
        // statement, so the content is in the file before the path is handed out.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(MqttPasswordTest, TheFilesFirstLineWithoutItsLineEndAndBeforeTheEnvironment)
{
    struct Case {
        std::string content;
        std::string password;
    };
    // A "\r\n" goes as a whole. An empty first line and an empty file both give a password that is
    // there but empty, not the one from the environment.
    const Case cases[] = {
        {"horse battery\n", "horse battery"},
        {"horse battery\r\nsecond line\n", "horse battery"},
        {"no line end", "no line end"},
        {"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const MqttPassword p = readMqttPassword(write("password", c.content), "from-environment");
        EXPECT_EQ(p.error, 0) << c.content;
        ASSERT_TRUE(p.password) << c.content;
        EXPECT_EQ(*p.password, c.password) << c.content;
    }
}

TEST_F(MqttPasswordTest, TheEnvironmentWithoutAFileAndNothingWithoutEither)
{
    const MqttPassword fromEnvironment = readMqttPassword("", "staple");
    ASSERT_TRUE(fromEnvironment.password);
    EXPECT_EQ(*fromEnvironment.password, "staple");
    const MqttPassword none = readMqttPassword("", nullptr);
    EXPECT_FALSE(none.password);
    EXPECT_EQ(none.error, 0);
}

TEST_F(MqttPasswordTest, AFileThatCannotBeReadIsAnErrorNotTheEnvironmentsPassword)
{
    const MqttPassword missing = readMqttPassword((m_dir / "none").string(), "staple");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.password);
    const MqttPassword folder = readMqttPassword(m_dir.string(), "staple");
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_FALSE(folder.password);
}

TEST_F(MqttPasswordTest, APathThatIsNoFileIsRefusedWithoutWaitingOrReadingWithoutEnd)
{
    // getline on a FIFO nobody writes waits for ever, on /dev/zero it never
    // finds a line end and takes all the memory.
    const SpecialPaths paths;
    // 102400 characters in a regular file: its kind is not refused, hence FileRefusal::None below,
    // only its size.
    const std::string big = write("big", std::string(100 * 1024, 'x'));
    struct Case {
        std::string path;
        int error;
        FileRefusal refusal;
    };
    // EINVAL covers three kinds of path that only the refusal tells apart; a dangling link gives
    // the same ENOENT as a missing file, and again the refusal names the link.
    const Case cases[] = {
        {paths.fifo(), EINVAL, FileRefusal::Fifo},
        {"/dev/zero", EINVAL, FileRefusal::Device},
        {paths.socket(), EINVAL, FileRefusal::Socket},
        {paths.dangling(), ENOENT, FileRefusal::DanglingLink},
        {big, EFBIG, FileRefusal::None},
    };
    for (const Case& c : cases) {
        const MqttPassword p = readMqttPassword(c.path, "staple");
        EXPECT_EQ(p.error, c.error) << c.path;
        EXPECT_FALSE(p.password) << c.path;
        EXPECT_EQ(p.problem.refusal, c.refusal) << c.path;
    }
}

} // namespace
