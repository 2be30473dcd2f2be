/*
 * Registers the program to start at login on Windows as a value under the current user's Run key.
 * The value is named by displayName and holds the quoted executable path followed by --hidden.
 * Enabling creates the key if needed and writes the value, and disabling deletes it, treating a
 * missing key or value as done. The check reads the value back and compares it, ignoring letter
 * case, with the command enabling would write. Registry failures become text carrying the numeric
 * status.
 */
#include "autostart.h"

#include <windows.h>

#include <cwchar>

#include "platform/win_text.h"

namespace orvo::platform {

namespace {

constexpr const wchar_t *kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string lastError(const char *what, LSTATUS status)
{
    return std::string(what) + " (error " + std::to_string(static_cast<long>(status)) + ")";
}

// What the Run value holds: the program's quoted path and --hidden.
std::wstring runCommand(const AutostartEntry &entry)
{
    // The quotes keep a path with spaces as a single argument.
    return L"\"" + widen(entry.executable) + L"\" --hidden";
}

} // namespace

std::string autostartLocation(const AutostartEntry &)
{
    return {};
}

std::expected<void, std::string> autostartEnable(const AutostartEntry &entry)
{
    HKEY key = nullptr;
    // Opens the key when it already exists, otherwise creates it.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return std::unexpected(lastError("could not open the Run key", status));
    const std::wstring command = runCommand(entry);
    const std::wstring name = widen(entry.displayName);
    // The byte size includes the terminating NUL that REG_SZ data carries: 10 characters give 22
    // bytes.
    status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    // The handle is closed before the status check so a failed write does not leak it.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::unexpected(lastError("could not write the Run value", status));
    return {};
}

std::expected<void, std::string> autostartDisable(const AutostartEntry &entry)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    // A missing Run key means nothing is registered, so there is nothing to remove.
    if (status == ERROR_FILE_NOT_FOUND)
        return {};
    if (status != ERROR_SUCCESS)
        return std::unexpected(lastError("could not open the Run key", status));
    const std::wstring name = widen(entry.displayName);
    status = RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
    // A missing value also counts as removed.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return std::unexpected(lastError("could not remove the Run value", status));
    return {};
}

std::expected<bool, std::string> autostartIsEnabled(const AutostartEntry &entry)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        return std::unexpected(lastError("could not open the Run key", status));
    const std::wstring name = widen(entry.displayName);
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only learns the value's type and its size in bytes.
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    std::wstring stored;
    // A value of another type leaves stored empty with a success status, so the comparison below
    // fails.
    if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
        stored.resize(size / sizeof(wchar_t));
        status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(stored.data()), &size);
        // The stored data may or may not end in NUL; wcsnlen cuts at the first NUL within the
        // returned size, so 22 bytes give 11 slots and 10 characters.
        stored.resize(wcsnlen(stored.c_str(), size / sizeof(wchar_t)));
    }
    RegCloseKey(key);
    // A missing value or failed read reports not enabled rather than an error.
    if (status != ERROR_SUCCESS)
        return false;
    // Registered only when the value starts this program (paths compare without letter case); a
    // value left by a copy elsewhere does not count, so the front end's sync writes ours over it.
    const std::wstring wanted = runCommand(entry);
    return CompareStringOrdinal(
               stored.c_str(), static_cast<int>(stored.size()), wanted.c_str(), static_cast<int>(wanted.size()), TRUE)
        == CSTR_EQUAL;
}

} // namespace orvo::platform
