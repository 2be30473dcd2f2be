#include "platform/installer.h"

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

namespace orvo::platform {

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
    if (info.hProcess)
        CloseHandle(info.hProcess);
    return {};
}

} // namespace orvo::platform
