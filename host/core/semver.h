#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence, used to decide
// whether a published release is newer than the running program.
#include <compare>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::semver {

struct Version {
    // Numeric parts are kept as digit strings (no leading zeros), so any length compares
    // correctly without overflow.
    std::string major;
    std::string minor;
    std::string patch;
    std::vector<std::string> preRelease; // empty: a normal release
    std::string build; // kept for display only; never affects precedence
};

// Strict parse: no leading "v", no surrounding spaces, no leading zeros in numeric parts.
std::expected<Version, std::string> parse(std::string_view text);

// Precedence as semantic versioning 2.0 defines it; build metadata is ignored, so two
// versions that differ only in build compare equal.
std::strong_ordering compare(const Version &a, const Version &b);

} // namespace orvo::semver
