// Where a second start finds the running program: never a name in the shared temporary folder
// that another user or session could have taken first.
#include "platform/process_life.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvo::platform;

namespace {

class SavedVariable {
public:
    explicit SavedVariable(const char *name)
        : m_name(name)
    {
        if (const char *v = std::getenv(name))
            m_value = v;
    }
    ~SavedVariable()
    {
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    SavedVariable(const SavedVariable &) = delete;
    SavedVariable &operator=(const SavedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_value;
};

class InstanceName : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("orvo-instance-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "tmp");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path tempFolder() const { return m_root / "tmp" / ("app.orvo.agent-" + std::to_string(::geteuid())); }
    fs::path cacheFolder() const { return m_root / "cache" / "app.orvo.agent"; }

    fs::path m_root;
    SavedVariable m_runtime {"XDG_RUNTIME_DIR"}, m_tmp {"TMPDIR"}, m_cache {"XDG_CACHE_HOME"};
};

mode_t modeOf(const fs::path &p)
{
    struct stat st { };
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

TEST_F(InstanceName, LivesInTheRuntimeFolderWhenThereIsOne)
{
    fs::create_directories(m_root / "run");
    ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    EXPECT_EQ(instanceServerName("app.orvo.agent"), (m_root / "run" / "app.orvo.agent.instance").string());
}

TEST_F(InstanceName, WithoutARuntimeFolderLivesInAFolderOfTheUsersAlone)
{
    // What may already stand at the temporary folder's name, and where the socket goes then.
    const struct {
        const char *what;
        void (*prepare)(const fs::path &at);
        bool usesTemp;
    } cases[] = {
        {"nothing", [](const fs::path &) {}, true},
        {"our own closed folder",
            [](const fs::path &at) {
                fs::create_directory(at);
                fs::permissions(at, fs::perms::owner_all);
            },
            true},
        {"a folder open to everyone",
            [](const fs::path &at) {
                fs::create_directory(at);
                fs::permissions(at, fs::perms::all);
            },
            false},
        {"a link to our own closed folder",
            [](const fs::path &at) {
                const fs::path target = at.string() + "-target";
                fs::create_directory(target);
                fs::permissions(target, fs::perms::owner_all);
                fs::create_directory_symlink(target, at);
            },
            false},
        {"a file", [](const fs::path &at) { ::close(::creat(at.c_str(), 0600)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_root / "tmp");
        fs::remove_all(m_root / "cache");
        fs::create_directories(m_root / "tmp");
        c.prepare(tempFolder());
        const fs::path folder = c.usesTemp ? tempFolder() : cacheFolder();
        EXPECT_EQ(instanceServerName("app.orvo.agent"), (folder / "instance").string());
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    }
}

TEST_F(InstanceName, AnotherUsersFolderIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    fs::create_directory(tempFolder());
    fs::permissions(tempFolder(), fs::perms::owner_all);
    ASSERT_EQ(::chown(tempFolder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(instanceServerName("app.orvo.agent"), (cacheFolder() / "instance").string());
}

TEST_F(InstanceName, NoPrivateFolderAtAllGivesNoName)
{
    fs::create_directory(tempFolder());
    fs::permissions(tempFolder(), fs::perms::all);
    fs::create_directories(cacheFolder());
    fs::permissions(cacheFolder(), fs::perms::all);
    EXPECT_EQ(instanceServerName("app.orvo.agent"), "");
}

} // namespace
