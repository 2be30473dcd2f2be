#pragma once
// The program's life as the system sees it: the end of the user's session, the start-up failure
// text, and the name by which a second start finds the running one.
#include <functional>
#include <string>

namespace orvo::platform {

// Calls `endNow` on the event-loop thread when the process is asked to end by a signal (SIGTERM,
// SIGINT, SIGHUP on Linux; nothing on Windows, where the end of the session is a window message).
// Called once at most. Needs the application object.
void onEndSignal(std::function<void()> endNow);

// Whether a native window message (Qt's event type name and the platform's message) says that
// the session ends now (WM_ENDSESSION on Windows). Windows ends the process as soon as that
// message is handled, so the orderly shutdown has to run before the handler returns.
bool isSessionEndMessage(const char *eventType, const void *message);

// The start-up failure where the owner can see it: standard error, and on Windows (where a
// program with a window has no console) a message box too.
void reportStartupFailure(const char *text);

// As the superuser (Linux) the web view's sandbox cannot start: turns it off, saying so once on
// standard error, unless the environment already chose. Call before the application object.
void allowWebViewAsRoot();

// The local server name (a socket path on Linux, a pipe name on Windows) of this user's running
// instance of the program; on Linux always a path inside a folder only this user can enter
// (empty when no such folder can be had).
std::string instanceServerName(const std::string &appId);

} // namespace orvo::platform
