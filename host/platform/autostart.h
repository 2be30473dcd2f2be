#pragma once
// Start with the system for the current user, always with the single argument --hidden.
#include <expected>
#include <string>

namespace orvo::platform {

struct AutostartEntry {
    std::string appId; // names the registration (file name / registry value)
    std::string displayName; // shown by the desktop's session settings
    std::string executable; // absolute path of the program, UTF-8
};

std::expected<void, std::string> autostartEnable(const AutostartEntry &entry);
std::expected<void, std::string> autostartDisable(const AutostartEntry &entry);
std::expected<bool, std::string> autostartIsEnabled(const AutostartEntry &entry);

// Linux only: where the registration lives (for tests and diagnostics); empty elsewhere.
std::string autostartLocation(const AutostartEntry &entry);

} // namespace orvo::platform
