#include "platform/installer.h"

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "platform/child_process.h"
#include "platform/win_text.h"

#include <cstdint>

namespace orvo::platform {

namespace {

// The installer started last: the relaunch waits for it to end.
DWORD g_installerPid = 0;
std::wstring g_installerName;

std::wstring processName(HANDLE process)
{
    wchar_t path[MAX_PATH * 2] {};
    DWORD size = MAX_PATH * 2;
    if (!QueryFullProcessImageNameW(process, 0, path, &size))
        return {};
    return std::filesystem::path(std::wstring(path, size)).stem().wstring();
}

// Runs detached in a hidden PowerShell: waits while the installer (same id, same name, so a reused
// id does not count) still runs, at most 30 minutes, then starts the program.
constexpr const wchar_t *kRelaunchStep = LR"(
$until = (Get-Date).AddMinutes(30)
while ((Get-Date) -lt $until) {
    $p = Get-Process -Id ([int]$env:OV_WAIT_PID) -ErrorAction SilentlyContinue
    if (-not $p -or $p.ProcessName -ne $env:OV_WAIT_NAME) { break }
    Start-Sleep -Milliseconds 500
}
Start-Process -FilePath $env:OV_APP
)";

std::string base64(const unsigned char *data, std::size_t size)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t n = (std::uint32_t(data[i]) << 16) | (i + 1 < size ? std::uint32_t(data[i + 1]) << 8 : 0)
            | (i + 2 < size ? std::uint32_t(data[i + 2]) : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < size ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[n & 63] : '=';
    }
    return out;
}

} // namespace

const char *updatePlatformKey()
{
    return "windows-x86_64";
}

std::expected<void, std::string> startInstaller(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return std::unexpected("installer not found: " + file.string());
    const std::wstring path = file.wstring();
    const std::wstring folder = file.parent_path().wstring();

    // ShellExecuteEx rather than CreateProcess: installers that ask for elevation get the
    // consent prompt, and .msi packages go to their handler.
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        const DWORD error = GetLastError();
        if (error == ERROR_CANCELLED)
            return std::unexpected(std::string("the installer was not allowed to run"));
        return std::unexpected("cannot run the installer (error " + std::to_string(error) + ")");
    }
    g_installerPid = 0;
    if (info.hProcess) {
        g_installerPid = GetProcessId(info.hProcess);
        g_installerName = processName(info.hProcess);
        CloseHandle(info.hProcess);
    }
    return {};
}

std::expected<void, std::string> relaunchAfterInstaller(const std::string &program)
{
    ChildOptions options;
    options.input = Stdio::Null;
    options.output = Stdio::Null;
    options.error = Stdio::Null;
    if (g_installerPid == 0 || g_installerName.empty()) {
        options.program = program;
    } else {
        // -EncodedCommand: the text as UTF-16LE (wchar_t here) in Base64.
        const std::wstring step(kRelaunchStep);
        options.program = defaultPowerShellProgram();
        options.arguments = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
            base64(reinterpret_cast<const unsigned char *>(step.data()), step.size() * sizeof(wchar_t))};
        options.environment = {{"OV_WAIT_PID", std::to_string(g_installerPid)},
            {"OV_WAIT_NAME", narrow(g_installerName)}, {"OV_APP", program}};
    }
    auto started = startChild(options); // not waited for: it outlives this process
    if (!started)
        return std::unexpected("cannot start " + options.program + ": " + started.error());
    return {};
}

} // namespace orvo::platform
