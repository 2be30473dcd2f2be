/*
 * Parses strict semantic version text into a Version and orders two Versions by precedence. parse
 * peels off build metadata after the first '+', then pre-release identifiers after the first '-'
 * of what remains, and finally demands exactly three dot-separated numeric parts. Numbers stay
 * digit strings, which compareNumeric orders by length and then lexically. compare walks major,
 * minor and patch, then the pre-release identifiers one by one, and never reads the build text.
 */
#include "core/semver.h"

#include <algorithm>

namespace orvo::semver {
namespace {

bool isDigits(std::string_view s)
{
    // An empty string is not digits, so an empty core part such as in "1..0" fails here.
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Empty pieces are kept: "a..b" gives "a", "", "b", and an empty input gives one empty piece, so
// "1.0.0+" is rejected as malformed build metadata.
std::vector<std::string_view> split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

// Digit strings without leading zeros: longer is larger, equal length compares lexically.
std::strong_ordering compareNumeric(std::string_view a, std::string_view b)
{
    // Only valid when neither side has leading zeros: "10" against "9" is decided by length 2 > 1,
    // while "12" against "19" has equal length and compares lexically.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::expected<std::string, std::string> numericPart(std::string_view s, const char *what)
{
    if (!isDigits(s))
        return std::unexpected(std::string(what) + " is not a number");
    // "0" passes, but "01" is refused.
    if (s.size() > 1 && s.front() == '0')
        return std::unexpected(std::string(what) + " has a leading zero");
    return std::string(s);
}

} // namespace

std::expected<Version, std::string> parse(std::string_view text)
{
    if (text.empty())
        return std::unexpected("empty version");
    Version v;
    std::string_view rest = text;

    // The first '+' splits, so "1.0.0-rc+b.1" gives build "b.1" and leaves "1.0.0-rc"; a second
    // '+' inside the build fails isIdentChar.
    if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        for (std::string_view id : split(build, '.')) {
            if (id.empty() || !std::ranges::all_of(id, isIdentChar))
                return std::unexpected("malformed build metadata");
        }
        v.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    // The first '-' splits, so "1.0.0-x-y" has the single pre-release identifier "x-y".
    if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
        for (std::string_view id : split(rest.substr(dash + 1), '.')) {
            if (id.empty() || !std::ranges::all_of(id, isIdentChar))
                return std::unexpected("malformed pre-release");
            // Only all-digit identifiers are checked for leading zeros; "0a" is alphanumeric and
            // allowed.
            if (isDigits(id) && id.size() > 1 && id.front() == '0')
                return std::unexpected("pre-release number has a leading zero");
            v.preRelease.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }

    const auto core = split(rest, '.');
    if (core.size() != 3)
        return std::unexpected("expected MAJOR.MINOR.PATCH");
    auto major = numericPart(core[0], "major");
    auto minor = numericPart(core[1], "minor");
    // All three are parsed before any is checked, so the reported error is the first failing part
    // in order major, minor, patch.
    auto patch = numericPart(core[2], "patch");
    if (!major)
        return std::unexpected(major.error());
    if (!minor)
        return std::unexpected(minor.error());
    if (!patch)
        return std::unexpected(patch.error());
    v.major = std::move(*major);
    v.minor = std::move(*minor);
    v.patch = std::move(*patch);
    return v;
}

std::strong_ordering compare(const Version &a, const Version &b)
{
    if (auto c = compareNumeric(a.major, b.major); c != 0)
        return c;
    if (auto c = compareNumeric(a.minor, b.minor); c != 0)
        return c;
    if (auto c = compareNumeric(a.patch, b.patch); c != 0)
        return c;

    // A release ranks above any of its pre-releases.
    if (a.preRelease.empty() || b.preRelease.empty())
        return a.preRelease.empty() <=> b.preRelease.empty();

    const size_t n = std::min(a.preRelease.size(), b.preRelease.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string &x = a.preRelease[i];
        const std::string &y = b.preRelease[i];
        const bool xNum = isDigits(x);
        const bool yNum = isDigits(y);
        std::strong_ordering c = std::strong_ordering::equal;
        if (xNum && yNum)
            c = compareNumeric(x, y);
        else if (xNum != yNum)
            c = xNum ? std::strong_ordering::less : std::strong_ordering::greater; // numbers rank lower
        else
            c = x.compare(y) <=> 0;
        if (c != 0)
            return c;
    }
    // All shared identifiers were equal, so the longer list ranks higher: "1.0.0-alpha" <
    // "1.0.0-alpha.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

} // namespace orvo::semver
