/*
 * Tests version parsing and ordering through `parse` and `compare`. The ordering table parses both
 * strings, asserts that each parses, and then compares them in both directions. A separate test
 * checks that each part is kept as text, and a rejection table lists malformed inputs.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

#include <string>

using orvo::semver::compare;
using orvo::semver::parse;

namespace {

// One row of the ordering table, where `expected` is the sign that `compare(a, b)` must have.
struct OrderCase {
    const char *a;
    const char *b;
    int expected; // -1: a < b, 0: equal, 1: a > b
};

// GoogleTest finds this overload by argument lookup, so a failing row prints as its two version
// strings instead of raw bytes.
void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.a << " vs " << c.b;
}

class SemverOrder : public ::testing::TestWithParam<OrderCase> { };

TEST_P(SemverOrder, ComparesBothWays)
{
    const auto &c = GetParam();
    const auto a = parse(c.a);
    const auto b = parse(c.b);
    ASSERT_TRUE(a) << c.a << ": " << a.error();
    ASSERT_TRUE(b) << c.b << ": " << b.error();
    // Comparing both ways checks antisymmetry. For example, "0.1.59-beta" vs "0.1.59" must give
    // -1, and the reversed call must give 1.
    const auto ab = compare(*a, *b);
    const auto ba = compare(*b, *a);
    // `compare` only promises a sign, so both results are reduced to -1, 0 or 1 before they are
    // checked against the table.
    const int got = ab < 0 ? -1 : (ab > 0 ? 1 : 0);
    const int back = ba < 0 ? -1 : (ba > 0 ? 1 : 0);
    EXPECT_EQ(got, c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(back, -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Table, SemverOrder,
    ::testing::Values(OrderCase {"0.1.58", "0.1.58", 0}, OrderCase {"0.1.59", "0.1.58", 1},
        OrderCase {"0.1.57", "0.1.58", -1}, OrderCase {"0.2.0", "0.1.58", 1}, OrderCase {"1.0.0", "0.99.99", 1},
        // numeric, not textual: 10 > 9
        OrderCase {"0.1.100", "0.1.99", 1}, OrderCase {"0.10.0", "0.9.0", 1},
        // numbers beyond 64 bits still compare
        OrderCase {"0.1.123456789012345678901234567890", "0.1.99999999999999999999", 1},
        // a pre-release ranks below its release
        OrderCase {"0.1.59-beta", "0.1.59", -1}, OrderCase {"0.1.59-rc.1", "0.1.58", 1},
        // the ordering example of semantic versioning 2.0
        OrderCase {"1.0.0-alpha", "1.0.0-alpha.1", -1}, OrderCase {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        OrderCase {"1.0.0-alpha.beta", "1.0.0-beta", -1}, OrderCase {"1.0.0-beta", "1.0.0-beta.2", -1},
        OrderCase {"1.0.0-beta.2", "1.0.0-beta.11", -1}, OrderCase {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        OrderCase {"1.0.0-rc.1", "1.0.0", -1},
        // identifiers compare in ASCII order; hyphens are letters
        OrderCase {"1.0.0-Beta", "1.0.0-beta", -1}, OrderCase {"1.0.0-a-b", "1.0.0-a", 1},
        // build metadata never counts
        OrderCase {"0.1.58+build.7", "0.1.58", 0}, OrderCase {"0.1.58+a", "0.1.58+b", 0},
        OrderCase {"1.0.0-rc.1+x", "1.0.0-rc.1+y.2", 0}));

// Parts are kept as strings, which is how numbers beyond 64 bits survive. The pre-release is split
// at dots only, so "x-y" stays one identifier, and the build text is kept whole.
TEST(Semver, ParsesParts)
{
    const auto v = parse("1.20.3-rc.1.x-y+build.5");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, "1");
    EXPECT_EQ(v->minor, "20");
    EXPECT_EQ(v->patch, "3");
    EXPECT_EQ(v->preRelease, (std::vector<std::string> {"rc", "1", "x-y"}));
    EXPECT_EQ(v->build, "build.5");
}

class SemverInvalid : public ::testing::TestWithParam<const char *> { };

// A failed parse converts to false, so this passes only when the string is refused.
TEST_P(SemverInvalid, IsRejected)
{
    EXPECT_FALSE(parse(GetParam())) << GetParam();
}

// Refused inputs include missing or extra parts, surrounding spaces, a prefix, leading zeros in
// numbers and numeric pre-release identifiers, empty identifiers, and a trailing '-' or '+' with
// nothing after it.
INSTANTIATE_TEST_SUITE_P(Table, SemverInvalid,
    ::testing::Values("", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
        "1.2.3-01", "1.2.3-a..b", "1.2.3+", "1.2.3+a..b", "1.2.3-a_b", "1.2.x", "-1.2.3", "1.2.3-rc+", "1.2.3++b",
        "１.2.3"));

} // namespace
