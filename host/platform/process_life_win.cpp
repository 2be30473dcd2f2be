#include "platform/process_life.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win_text.h"

#include <cstdio>
#include <cstring>

namespace orvo::platform {

void onEndSignal(std::function<void()>)
{
    // No signals here: the end of the session comes as WM_ENDSESSION (isSessionEndMessage).
}

bool isSessionEndMessage(const char *eventType, const void *message)
{
    if (!eventType || !message || std::strcmp(eventType, "windows_generic_MSG") != 0)
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    return msg->message == WM_ENDSESSION && msg->wParam != 0;
}

void reportStartupFailure(const char *text)
{
    std::fprintf(stderr, "%s\n", text);
    const std::wstring wide = widen(text);
    MessageBoxW(nullptr, wide.c_str(), L"Orvo Agent", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void allowWebViewAsRoot()
{ } // no superuser start here

std::string instanceServerName(const std::string &appId)
{
    // Pipe names are machine-wide: the user's name keeps two signed-in users apart.
    wchar_t user[257] {};
    DWORD size = 257;
    std::string name = appId + ".instance";
    if (GetUserNameW(user, &size) && size > 1) {
        std::string who = narrow(std::wstring_view(user, size - 1));
        for (char &c : who) {
            if (c == '\\' || c == '/' || c == ':')
                c = '_';
        }
        name += '-' + who;
    }
    return name;
}

} // namespace orvo::platform
