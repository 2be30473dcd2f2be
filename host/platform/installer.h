#pragma once
// Starting a downloaded, already verified update installer, and the release manifest's name for
// this platform.
#include <expected>
#include <filesystem>
#include <string>

namespace orvo::platform {

// "windows-x86_64" or "linux-x86_64".
const char *updatePlatformKey();

// Starts the installer as its own process, detached from this one. Windows runs the installer
// (an elevation prompt may appear); Linux marks the file executable and runs it.
std::expected<void, std::string> startInstaller(const std::filesystem::path &file);

// Starts the program again, detached, once the installer that startInstaller started has ended;
// returns without waiting. Windows cannot replace the files of a running program, so there the
// caller quits and a small detached step waits for the installer before it starts the program.
// The program starts without arguments: a relaunch is always shown, never hidden in the tray.
std::expected<void, std::string> relaunchAfterInstaller(const std::string &program);

} // namespace orvo::platform
