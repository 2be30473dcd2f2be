/*
 * Registers the program to start at login on Linux by writing a desktop entry named after appId
 * into the user's XDG autostart folder. The entry's Exec line runs the quoted executable with
 * --hidden. Enabling writes a temporary file and renames it over the entry, and disabling removes
 * the file. The check reads the Exec line back and compares it with the line enabling would write.
 */
#include "autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace orvo::platform {

namespace {

fs::path autostartDir()
{
    // A set, non-empty XDG_CONFIG_HOME wins, then $HOME/.config. With neither, the empty path
    // makes enabling fail and makes disabling and the check report nothing.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return fs::path(xdg) / "autostart";
    if (const char *home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / "autostart";
    return {};
}

// Exec values are quoted as the desktop entry format asks: inside double quotes, the
// characters " ` $ and \ take a backslash.
std::string quoteExec(const std::string &path)
{
    // Example: /opt/a$b/app becomes "/opt/a\$b/app".
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string autostartLocation(const AutostartEntry &entry)
{
    const fs::path dir = autostartDir();
    if (dir.empty())
        return {};
    return (dir / (entry.appId + ".desktop")).string();
}

std::expected<void, std::string> autostartEnable(const AutostartEntry &entry)
{
    const std::string file = autostartLocation(entry);
    if (file.empty())
        return std::unexpected(std::string("no home folder for the autostart entry"));
    std::error_code ec;
    // Succeeds without error when the folder already exists.
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (ec)
        return std::unexpected("could not create " + fs::path(file).parent_path().string() + ": " + ec.message());
    // The entry is written beside the target and renamed over it, so the old entry is replaced in
    // one step rather than truncated first.
    const std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return std::unexpected("could not write " + tmp);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << entry.displayName << "\n"
            << "Exec=" << quoteExec(entry.executable) << " --hidden\n"
            << "Terminal=false\n"
            << "X-GNOME-Autostart-enabled=true\n";
        // Flushing here reports a write failure before the stream closes at the end of the block,
        // where the error would be lost.
        if (!out.flush())
            return std::unexpected("could not write " + tmp);
    }
    fs::rename(tmp, file, ec);
    if (ec)
        return std::unexpected("could not write " + file + ": " + ec.message());
    return {};
}

std::expected<void, std::string> autostartDisable(const AutostartEntry &entry)
{
    const std::string file = autostartLocation(entry);
    if (file.empty())
        return {};
    std::error_code ec;
    // A missing file leaves ec clear, so disabling twice succeeds.
    fs::remove(file, ec);
    if (ec)
        return std::unexpected("could not remove " + file + ": " + ec.message());
    return {};
}

// Registered only when the entry starts this program: an entry left by a copy elsewhere (an old
// install folder) does not count, so the front end's sync writes ours over it.
std::expected<bool, std::string> autostartIsEnabled(const AutostartEntry &entry)
{
    const std::string file = autostartLocation(entry);
    if (file.empty())
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    const std::string wanted = "Exec=" + quoteExec(entry.executable) + " --hidden";
    for (std::string line; std::getline(in, line);) {
        // Drops a trailing CR so an entry saved with CRLF line ends still compares equal.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first Exec line decides; a file without one counts as not enabled.
        if (line.starts_with("Exec="))
            return line == wanted;
    }
    return false;
}

} // namespace orvo::platform
