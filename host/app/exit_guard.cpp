#include "exit_guard.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <utility>

Q_LOGGING_CATEGORY(lcExit, "orvo.exit")

namespace orvo {

namespace {

std::function<void()> g_endInOrder;
bool g_registered = false;

void onExit()
{
    // Taken out first: whatever the orderly end does, it runs once from here.
    const std::function<void()> end = std::exchange(g_endInOrder, nullptr);
    if (!end)
        return;
    qCWarning(lcExit) << "the process is being ended from inside; ending in order first";
    end();
}

} // namespace

ExitGuard::ExitGuard(std::function<void()> endInOrder)
{
    g_endInOrder = std::move(endInOrder);
    if (!g_registered)
        g_registered = std::atexit(onExit) == 0;
}

ExitGuard::~ExitGuard()
{
    g_endInOrder = nullptr;
}

} // namespace orvo
