/*
 * Tests the Linux autostart entry. Enabling writes a desktop file named after the id under
 * XDG_CONFIG_HOME/autostart, with a quoted Exec line ending in --hidden; disabling deletes it. An
 * entry counts as enabled only when its file runs exactly this executable with --hidden. The
 * fixture points XDG_CONFIG_HOME at a fresh per-process directory and restores the variable
 * afterwards.
 */
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace orvo::platform;

namespace {

class Autostart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart, and remove_all clears anything a
        // previous run left behind.
        m_dir = fs::temp_directory_path() / ("orvo-autostart-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        // An empty string records that the variable was unset, so TearDown unsets it rather than
        // restoring an empty value.
        m_old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::string m_old;
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(Autostart, EnableWritesAnEntryWithHiddenAndDisableRemovesIt)
{
    const AutostartEntry entry {"app.orvo.agent", "Orvo Agent", "/opt/Orvo Agent/orvo-agent"};
    // The directory was just emptied, so no entry exists yet.
    ASSERT_EQ(autostartIsEnabled(entry), false);

    ASSERT_TRUE(autostartEnable(entry));
    const std::string file = autostartLocation(entry);
    EXPECT_EQ(file, (m_dir / "autostart" / "app.orvo.agent.desktop").string());
    const std::string text = readAll(file);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The path contains a space, so it appears in double quotes before the flag.
    EXPECT_NE(text.find("Exec=\"/opt/Orvo Agent/orvo-agent\" --hidden\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Orvo Agent\n"), std::string::npos);
    EXPECT_EQ(autostartIsEnabled(entry), true);

    ASSERT_TRUE(autostartEnable(entry)); // again: still one entry, same text
    EXPECT_EQ(readAll(file), text);

    ASSERT_TRUE(autostartDisable(entry));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(autostartIsEnabled(entry), false);
    EXPECT_TRUE(autostartDisable(entry)); // disabling twice is not an error
}

// Registered means registered for this program: an entry of a copy elsewhere, or one without
// --hidden, does not count, and enabling writes ours over it.
TEST_F(Autostart, OnlyAnEntryForThisProgramCounts)
{
    const AutostartEntry entry {"app.orvo.agent", "Orvo Agent", "/opt/orvo/orvo-agent"};
    const AutostartEntry oldCopy {"app.orvo.agent", "Orvo Agent", "/home/o/old/orvo-agent"};
    // This path begins with the real executable's path, so a prefix match alone must not count as
    // enabled.
    const AutostartEntry prefix {"app.orvo.agent", "Orvo Agent", "/opt/orvo/orvo-agent-2"};
    for (const auto &other : {oldCopy, prefix}) {
        ASSERT_TRUE(autostartEnable(other));
        EXPECT_EQ(autostartIsEnabled(other), true);
        EXPECT_EQ(autostartIsEnabled(entry), false) << other.executable;
    }
    // A hand-written entry for this executable but without --hidden.
    std::ofstream(autostartLocation(entry)) << "[Desktop Entry]\nExec=\"/opt/orvo/orvo-agent\"\n";
    EXPECT_EQ(autostartIsEnabled(entry), false) << "without --hidden";
    ASSERT_TRUE(autostartEnable(entry));
    EXPECT_EQ(autostartIsEnabled(entry), true);
}

TEST_F(Autostart, ExecQuotesCharactersTheShellWouldRead)
{
    const AutostartEntry entry {"app.orvo.agent", "Orvo Agent", "/home/o/$HOME/`x`/a\"b\\c"};
    ASSERT_TRUE(autostartEnable(entry));
    const std::string text = readAll(autostartLocation(entry));
    // Inside the double quotes, $, backtick, quote and backslash each gain a leading backslash;
    // for example a"b\c is written as a\"b\\c.
    EXPECT_NE(text.find("Exec=\"/home/o/\\$HOME/\\`x\\`/a\\\"b\\\\c\" --hidden\n"), std::string::npos) << text;
}

} // namespace
