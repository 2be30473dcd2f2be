/*
 * Tests parseManifest, decide and toJson. parseManifest reads manifest JSON for one platform key
 * into a Manifest. decide compares that Manifest's version with the running version and yields an
 * optional UpdateInfo. toJson turns an UpdateInfo into a JSON object. The manifest helper builds
 * documents by splicing raw JSON fragments, so each test changes only the part it cares about.
 * Valid input is checked field by field. A parameterised table checks that each malformed document
 * fails with a non-empty error instead of a partial result.
 */
#include "core/update_manifest.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace orvo::update;

namespace {

// Platform keys as QString, built from the Latin-1 constants the parser matches against the
// members of "platforms". PicksThePlatformMember relies on them spelling the same keys as kBoth.
const QString kLinux = QString::fromLatin1(kPlatformLinux);
const QString kWindows = QString::fromLatin1(kPlatformWindows);

// Concatenates raw text, so version and extra are JSON fragments, not values. The default version
// carries its own quotes, and extra must start with a comma or be empty. For example,
// manifest("[]") gives a document whose platforms is an array, and manifest(kBoth, "159") gives a
// numeric version.
QByteArray manifest(const QByteArray &platforms, const QByteArray &version = "\"0.1.59\"",
    const QByteArray &extra = ", \"notes\": \"fixes\", \"pub_date\": \"2025-01-02T03:04:05Z\"")
{
    return "{\"version\": " + version + extra + ", \"platforms\": " + platforms + "}";
}

// Two platform members with different urls and signatures, so picking the wrong member shows up in
// the url and signature checks.
const QByteArray kBoth = R"({
  "windows-x86_64": {"url": "https://example.test/r/Orvo-Agent_0.1.59_x64-setup.exe", "signature": "sig-win"},
  "linux-x86_64": {"url": "https://example.test/r/orvo-agent-0.1.59.run", "signature": "sig-linux"}
})";

TEST(UpdateManifest, PicksThePlatformMember)
{
    // Each tuple pairs a platform key with the url and signature expected from its member of
    // kBoth.
    for (const auto &[key, url, sig] :
        {std::tuple {kWindows, "https://example.test/r/Orvo-Agent_0.1.59_x64-setup.exe", "sig-win"},
            std::tuple {kLinux, "https://example.test/r/orvo-agent-0.1.59.run", "sig-linux"}}) {
        const auto m = parseManifest(manifest(kBoth), key);
        // ASSERT stops before m is dereferenced when parsing failed, and it prints the parser's
        // error text.
        ASSERT_TRUE(m) << m.error().toStdString();
        EXPECT_EQ(m->version, "0.1.59");
        EXPECT_EQ(m->notes, QStringLiteral("fixes"));
        EXPECT_EQ(m->pubDate, QStringLiteral("2025-01-02T03:04:05Z"));
        EXPECT_EQ(m->url, QUrl(QString::fromLatin1(url)));
        EXPECT_EQ(m->signature, QString::fromLatin1(sig));
    }
}

TEST(UpdateManifest, NotesAndDateMayBeMissingOrNull)
{
    // An empty extra leaves notes and pub_date out; the second fragment spells them as JSON null.
    // Both must give empty optionals, not empty strings.
    for (const QByteArray &extra : {QByteArray(), QByteArray(", \"notes\": null, \"pub_date\": null")}) {
        const auto m = parseManifest(manifest(kBoth, "\"0.1.59\"", extra), kLinux);
        ASSERT_TRUE(m) << m.error().toStdString();
        EXPECT_FALSE(m->notes);
        EXPECT_FALSE(m->pubDate);
    }
}

struct BadCase {
    const char *name;
    QByteArray json;
};

// gtest calls PrintTo to name a parameter, so a failure shows the case name instead of raw bytes.
void PrintTo(const BadCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateManifestBad : public ::testing::TestWithParam<BadCase> { };

// Every row parses for the Windows key, so a document that only offers linux-x86_64 must fail as a
// missing platform.
TEST_P(UpdateManifestBad, FailsCleanly)
{
    const auto m = parseManifest(GetParam().json, kWindows);
    ASSERT_FALSE(m) << GetParam().name;
    // A failure must carry a message; an empty error would give callers nothing to report.
    EXPECT_FALSE(m.error().isEmpty());
}

// Rows cover bad syntax (not JSON, empty, closing characters chopped), a non-object root, and
// platforms missing or of the wrong type. They also cover a mistyped or non-semantic version,
// mistyped notes and pub_date, urls with a non-web scheme, no scheme or no host, and signatures
// that are missing, empty or not strings.
INSTANTIATE_TEST_SUITE_P(Table, UpdateManifestBad,
    ::testing::Values(BadCase {"not json", "<html>404</html>"}, BadCase {"empty", ""},
        BadCase {"truncated", manifest(kBoth).chopped(3)}, BadCase {"array root", "[" + manifest(kBoth) + "]"},
        BadCase {"string root", "\"0.1.59\""},
        BadCase {"missing platform", manifest(R"({"linux-x86_64": {"url": "https://a.test/x", "signature": "s"}})")},
        BadCase {"no platforms", R"({"version": "0.1.59"})"}, BadCase {"platforms is a list", manifest("[]")},
        BadCase {"platform is text", manifest(R"({"windows-x86_64": "https://a.test/x"})")},
        BadCase {"platform is null", manifest(R"({"windows-x86_64": null})")},
        BadCase {"version is a number", manifest(kBoth, "159")},
        BadCase {
            "version missing", R"({"platforms": {"windows-x86_64": {"url": "https://a.test/x", "signature": "s"}}})"},
        BadCase {"version not semantic", manifest(kBoth, "\"v0.1.59\"")},
        BadCase {"notes is a number", manifest(kBoth, "\"0.1.59\"", ", \"notes\": 5")},
        BadCase {"pub_date is an object", manifest(kBoth, "\"0.1.59\"", ", \"pub_date\": {}")},
        BadCase {"url missing", manifest(R"({"windows-x86_64": {"signature": "s"}})")},
        BadCase {"url is a number", manifest(R"({"windows-x86_64": {"url": 1, "signature": "s"}})")},
        BadCase {"url not web", manifest(R"({"windows-x86_64": {"url": "file:///etc/passwd", "signature": "s"}})")},
        BadCase {"url relative", manifest(R"({"windows-x86_64": {"url": "setup.exe", "signature": "s"}})")},
        BadCase {"url without a host", manifest(R"({"windows-x86_64": {"url": "https:x", "signature": "s"}})")},
        BadCase {"url with an empty host", manifest(R"({"windows-x86_64": {"url": "https:///x", "signature": "s"}})")},
        BadCase {"signature missing", manifest(R"({"windows-x86_64": {"url": "https://a.test/x"}})")},
        BadCase {"signature empty", manifest(R"({"windows-x86_64": {"url": "https://a.test/x", "signature": ""}})")},
        BadCase {
            "signature is a list", manifest(R"({"windows-x86_64": {"url": "https://a.test/x", "signature": []}})")}));

struct DecideCase {
    const char *offered;
    bool update;
};

void PrintTo(const DecideCase &c, std::ostream *os)
{
    *os << c.offered;
}

class UpdateDecide : public ::testing::TestWithParam<DecideCase> { };

TEST_P(UpdateDecide, OnlyANewerVersionIsAnUpdate)
{
    // Aggregate order is version, notes, pubDate, url, signature; only the version varies between
    // rows.
    Manifest m {QString::fromLatin1(GetParam().offered), QStringLiteral("n"), std::nullopt,
        QUrl(QStringLiteral("https://a.test/x")), QStringLiteral("s")};
    // The outer expected fails only for unparsable versions; inside it, an empty optional means no
    // update.
    const auto d = decide(m, QStringLiteral("0.1.58"));
    ASSERT_TRUE(d) << d.error().toStdString();
    EXPECT_EQ(d->has_value(), GetParam().update) << GetParam().offered;
    if (*d) {
        EXPECT_EQ((*d)->version, m.version);
        EXPECT_EQ((*d)->url, m.url);
        EXPECT_EQ((*d)->signature, m.signature);
    }
}

// The running version is 0.1.58. Build metadata (+build.2) is ignored, so that row equals the
// running version. A pre-release of the same version (0.1.58-rc.1) orders below it. A pre-release
// of a higher version (0.1.59-beta) still counts as newer.
INSTANTIATE_TEST_SUITE_P(Table, UpdateDecide,
    ::testing::Values(DecideCase {"0.1.58", false}, DecideCase {"0.1.58+build.2", false}, DecideCase {"0.1.57", false},
        DecideCase {"0.1.58-rc.1", false}, DecideCase {"0.1.59", true}, DecideCase {"0.1.59-beta", true},
        DecideCase {"1.0.0", true}));

TEST(UpdateDecideErrors, BadVersionsAreErrorsNotUpdates)
{
    Manifest m {QStringLiteral("0.1.59"), std::nullopt, std::nullopt, QUrl(QStringLiteral("https://a.test/x")),
        QStringLiteral("s")};
    // An unparsable version on either side, running ("dev") or offered ("latest"), is an error
    // rather than a plain "no update".
    EXPECT_FALSE(decide(m, QStringLiteral("dev")));
    m.version = QStringLiteral("latest");
    EXPECT_FALSE(decide(m, QStringLiteral("0.1.58")));
}

TEST(UpdateInfoJson, HasThePagesShape)
{
    UpdateInfo info {QStringLiteral("0.1.59"), std::nullopt, QStringLiteral("2025-01-02T03:04:05Z"),
        QUrl(QStringLiteral("https://a.test/x")), QStringLiteral("s")};
    // Compact output with sorted keys pins the exact shape. A null notes is written as null, not
    // omitted, the date key is camelCase pubDate, and url and signature do not appear.
    EXPECT_EQ(QJsonDocument(toJson(info)).toJson(QJsonDocument::Compact),
        R"({"notes":null,"pubDate":"2025-01-02T03:04:05Z","version":"0.1.59"})");
    info.notes = QStringLiteral("fixes");
    EXPECT_EQ(toJson(info).value(QStringLiteral("notes")).toString(), QStringLiteral("fixes"));
}

} // namespace
