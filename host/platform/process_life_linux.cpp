#include "platform/process_life.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvo::platform {

namespace {

inline constexpr auto kRootWithoutSandboxText = "Orvo Agent runs as root: the web view's sandbox is off.";

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe and does the rest.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// A folder that only this user can enter: made here with mode 0700, or found as a real folder
// (not a link) of this user that is closed to everyone else. Anything else may be a trap another
// user laid, and is not used.
bool isPrivateFolder(const std::filesystem::path &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) == 0;
}

} // namespace

void allowWebViewAsRoot()
{
    // Chromium will not start its sandbox for the superuser, and without this the web view dies.
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "%s\n", kRootWithoutSandboxText);
}

void onEndSignal(std::function<void()> endNow)
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, endNow = std::move(endNow)] {
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) { }
        notifier->setEnabled(false); // once: a second signal during the shutdown changes nothing
        endNow();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

bool isSessionEndMessage(const char *, const void *)
{
    return false; // the session's end arrives as a signal here
}

void reportStartupFailure(const char *text)
{
    std::fprintf(stderr, "%s\n", text);
}

std::string instanceServerName(const std::string &appId)
{
    // The runtime folder is the user's own (mode 0700) and emptied at logout.
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec))
            return (std::filesystem::path(runtime) / (appId + ".instance")).string();
    }
    // Without it, a folder of this user's alone: a name in the shared temporary folder could be
    // taken first, and answered, by another user or session. The temporary folder keeps the path
    // short enough for a socket; the cache folder serves when that name is someone else's.
    const std::string user = std::to_string(::geteuid());
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    if (const auto temp = std::filesystem::temp_directory_path(ec); !ec)
        folders.push_back(temp / (appId + "-" + user));
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        folders.push_back(std::filesystem::path(cache) / appId);
    else if (const char *home = std::getenv("HOME"); home && *home == '/')
        folders.push_back(std::filesystem::path(home) / ".cache" / appId);
    for (const auto &folder : folders) {
        if (isPrivateFolder(folder))
            return (folder / "instance").string();
    }
    return {};
}

} // namespace orvo::platform
