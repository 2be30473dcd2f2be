#pragma once
// The PowerShell texts of the PC tools, built into the program from host/pc/scripts/.
#include <QString>
#include <span>
#include <string_view>

namespace orvo::pc {

struct EmbeddedScript {
    std::string_view name; // file name without .ps1
    std::string_view text; // UTF-8
};

std::span<const EmbeddedScript> embeddedScripts();

// The text of one script; empty when there is no such script.
QString scriptText(std::string_view name);

} // namespace orvo::pc
