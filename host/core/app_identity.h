#pragma once
// Who the program is: names shared by the window, the tray, the profile folder and autostart.
namespace orvo::identity {
inline constexpr const char *kProductName = "Orvo Agent";
inline constexpr const char *kAppId = "app.orvo.agent";
inline constexpr const char *kVersion = ORVO_VERSION; // the CMake project version
inline constexpr const char *kScheme = "orvo";
inline constexpr const char *kSchemeHost = "app";
inline constexpr const char *kOrigin = "orvo://app";
inline constexpr const char *kDevOrigin = "http://127.0.0.1:1420";
inline constexpr const char *kStartupFailure = "error while running Orvo Agent";
} // namespace orvo::identity
