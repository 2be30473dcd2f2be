#pragma once
// The host/front-end contract: the command names the page may send. ui/host/contract.ts holds the
// same list; both sides are tested against contract/host-commands.json.
#include <array>
#include <string_view>

namespace orvo::contract {

inline constexpr std::array<std::string_view, 14> kCommands = {
    "pc_tool",
    "window.isMinimized",
    "window.minimize",
    "window.unminimize",
    "window.setAlwaysOnTop",
    "window.setFocus",
    "app.version",
    "opener.openUrl",
    "autostart.enable",
    "autostart.disable",
    "autostart.isEnabled",
    "updater.check",
    "updater.downloadAndInstall",
    "process.relaunch",
};

inline constexpr std::string_view kUpdaterProgressEvent = "updater.progress";

constexpr bool isKnownCommand(std::string_view name)
{
    for (auto c : kCommands) {
        if (c == name)
            return true;
    }
    return false;
}

} // namespace orvo::contract
