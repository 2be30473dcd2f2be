#include "platform/process_life.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace orvo::platform {

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe and does the rest.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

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
    // The runtime folder is the user's own (mode 0700) and emptied at logout; without it the name
    // carries the user id and Qt puts the socket in the temporary folder.
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        if (std::filesystem::is_directory(runtime, ec))
            return (std::filesystem::path(runtime) / (appId + ".instance")).string();
    }
    return appId + ".instance-" + std::to_string(::getuid());
}

} // namespace orvo::platform
