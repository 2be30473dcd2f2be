/*
 * Tests Updater against FakeTransport, which serves in-memory bodies by url on later event-loop
 * turns, so check and downloadAndInstall run their asynchronous paths without a network. Each test
 * builds an Updater through makeUpdater, whose injected startInstaller records the path and file
 * contents instead of running anything. publish then places a signed manifest and installer in the
 * fake. check runs first, and its result is what downloadAndInstall acts on. Tests cover version
 * choice, manifest failures, both signature forms, size limits, cleanup after each failure, and
 * refusing a second concurrent install.
 */
#include "core/update_service.h"

#include "test_update_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <map>

using namespace orvo::update;
using orvo::test::SigForm;

namespace {

// Serves bytes from memory, in pieces, on the next turns of the event loop like the network.
class FakeTransport : public Transport {
public:
    // Per-url behaviour: the body, whether started receives its length, the chunk size, and an
    // optional error reported after the whole body has been delivered.
    struct Resource {
        Resource(QByteArray b = {})
            : body(std::move(b))
        { }
        QByteArray body;
        bool announceLength = true;
        // The 300 KiB installer in these tests arrives in five data calls of at most 64 KiB
        // (307200 / 65536 is about 4.7).
        int piece = 64 * 1024;
        QString failAfterBody; // non-empty: the transfer breaks at the end
    };
    std::map<QString, Resource> resources;
    // Every requested url in QUrl::toString form, so tests can show that an installer was never
    // fetched.
    QStringList requested;

    void get(const QUrl &url, Handlers h) override
    {
        // Keys are compared in QUrl's own spelling, so "%20" and " " name the same resource.
        requested.append(url.toString());
        const auto it
            = std::find_if(resources.begin(), resources.end(), [&](const auto &r) { return QUrl(r.first) == url; });
        if (it == resources.end()) {
            // An unknown url fails without calling started, as an HTTP error page would.
            QTimer::singleShot(0, [h] { h.finished(std::unexpected(QStringLiteral("404"))); });
            return;
        }
        // Copied so that edits the test makes to resources later do not change a transfer already
        // queued.
        const Resource r = it->second;
        QTimer::singleShot(0, [h, r] {
            // Any handler returning false ends the transfer with a single failed finished and no
            // further calls.
            if (!h.started(r.announceLength ? std::optional<qint64>(r.body.size()) : std::nullopt))
                return h.finished(std::unexpected(QStringLiteral("stopped")));
            for (qsizetype at = 0; at < r.body.size(); at += r.piece) {
                if (!h.data(r.body.mid(at, r.piece)))
                    return h.finished(std::unexpected(QStringLiteral("stopped")));
            }
            if (!r.failAfterBody.isEmpty())
                return h.finished(std::unexpected(r.failAfterBody));
            h.finished({});
        });
    }
};

const QString kManifestUrl
    = QStringLiteral("https://backend.test/storage/v1/object/public/releases/desktop/latest.json");
// Contains an encoded space; the install test expects the started file's name to have an
// underscore in its place.
const QString kInstallerUrl = QStringLiteral("https://backend.test/releases/Orvo%20Agent_0.1.59_x64-setup.exe");

class UpdaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        orvo::test::ensureApp();
        // One directory holds the suite's key files. Two pairs let tests sign with a key the
        // updater was not given.
        s_keys = new QTemporaryDir;
        s_keyA = orvo::test::makeKeyPair(*s_keys, QStringLiteral("a"));
        s_keyB = orvo::test::makeKeyPair(*s_keys, QStringLiteral("b"));
    }
    static void TearDownTestSuite()
    {
        delete s_keys;
        s_keys = nullptr;
    }

    void SetUp() override
    {
        // Each byte is i*31 truncated to char, so the content is not uniform and changing one byte
        // alters it. For example, byte 1000 is 31000 mod 256 = 24.
        installer = QByteArray(300 * 1024, '\0');
        for (qsizetype i = 0; i < installer.size(); ++i)
            installer[i] = static_cast<char>(i * 31);
        installerFile = work.filePath(QStringLiteral("signed-installer"));
        orvo::test::writeAll(installerFile, installer);
    }

    // Builds a manifest with one platform entry that always points at kInstallerUrl, with the
    // signature bytes base64-encoded into the signature field.
    QByteArray manifestFor(
        const QByteArray &signatureText, const char *version = "0.1.59", const char *platform = kPlatformWindows)
    {
        return QStringLiteral(R"({"version":"%1","notes":"n","pub_date":"2025-01-01T00:00:00Z",)"
                              R"("platforms":{"%2":{"url":"%3","signature":"%4"}}})")
            .arg(QLatin1String(version), QLatin1String(platform), kInstallerUrl,
                QString::fromLatin1(signatureText.toBase64()))
            .toUtf8();
    }

    // A manifest announcing 0.1.59 whose installer is signed by `key` in `form`.
    void publish(const orvo::test::KeyPair &key, SigForm form = SigForm::Prehashed)
    {
        // Signs the file on disk, which holds the same bytes the fake serves as the installer.
        fake->resources[kManifestUrl] = {manifestFor(orvo::test::sign(key, installerFile, form))};
        fake->resources[kInstallerUrl] = {installer};
    }

    // Each call creates a new FakeTransport and repoints fake at it, so publish must come after
    // makeUpdater.
    std::unique_ptr<Updater> makeUpdater(QString publicKey)
    {
        UpdaterConfig c;
        c.manifestUrl = QUrl(kManifestUrl);
        c.platformKey = QString::fromLatin1(kPlatformWindows);
        c.runningVersion = QStringLiteral("0.1.58");
        c.publicKeyBase64 = std::move(publicKey);
        c.downloadRoot = downloads.path();
        // Copied into the config here, so tests set maxInstaller before calling makeUpdater.
        c.maxInstallerBytes = maxInstaller;
        // Captures the file contents while the file exists. A non-empty startFails makes the start
        // report that error.
        c.startInstaller = [this](const QString &path) -> std::expected<void, QString> {
            startedPath = path;
            startedContent = orvo::test::readAll(path);
            if (!startFails.isEmpty())
                return std::unexpected(startFails);
            return {};
        };
        auto owned = std::make_unique<FakeTransport>();
        fake = owned.get();
        return std::make_unique<Updater>(std::move(c), std::move(owned));
    }

    Updater::CheckResult checkNow(Updater &u)
    {
        std::optional<Updater::CheckResult> result;
        u.check([&](Updater::CheckResult r) { result = std::move(r); });
        EXPECT_TRUE(orvo::test::waitUntil([&] { return result.has_value(); }));
        // A timed-out wait yields a failed result, so the caller's assertions fail too.
        return result.value_or(std::unexpected(QStringLiteral("no answer")));
    }

    Updater::InstallResult installNow(Updater &u)
    {
        std::optional<Updater::InstallResult> result;
        u.downloadAndInstall([&](const ProgressEvent &e) { events.push_back(e); },
            [&](Updater::InstallResult r) { result = std::move(r); });
        EXPECT_TRUE(orvo::test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(QStringLiteral("no answer")));
    }

    QStringList filesLeft() const
    {
        QStringList out;
        // Hidden files and subfolders are included, so partial or temporary downloads count as
        // leftovers.
        QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        return out;
    }

    static QTemporaryDir *s_keys;
    static orvo::test::KeyPair s_keyA, s_keyB;
    QTemporaryDir work;
    QTemporaryDir downloads;
    QByteArray installer;
    QString installerFile;
    FakeTransport *fake = nullptr;
    qint64 maxInstaller = 1024 * 1024;
    QString startFails;
    QString startedPath;
    QByteArray startedContent;
    std::vector<ProgressEvent> events;
};

QTemporaryDir *UpdaterTest::s_keys = nullptr;
orvo::test::KeyPair UpdaterTest::s_keyA, UpdaterTest::s_keyB;

TEST_F(UpdaterTest, CheckFindsNewerAndNotEqualVersions)
{
    auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
    publish(s_keyA);
    auto found = checkNow(*u);
    ASSERT_TRUE(found) << found.error().toStdString();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.1.59");
    EXPECT_EQ((*found)->notes, QStringLiteral("n"));

    // Equal version: check succeeds with no update, and the following install fails without
    // requesting the installer.
    fake->resources[kManifestUrl].body = manifestFor("x", "0.1.58");
    found = checkNow(*u);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value());
    // What the equal check found (nothing) is what an install would use.
    EXPECT_FALSE(installNow(*u));
    EXPECT_EQ(fake->requested.count(QUrl(kInstallerUrl).toString()), 0);
}

TEST_F(UpdaterTest, CheckFailures)
{
    auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
    EXPECT_FALSE(checkNow(*u)) << "manifest not reachable";

    fake->resources[kManifestUrl] = {manifestFor("x", "0.1.59", kPlatformLinux)};
    EXPECT_FALSE(checkNow(*u)) << "no entry for this platform";

    // 2 MiB exceeds the manifest limit. It is sent with and then without a length, so the limit
    // must hold both on the announced size and while counting bytes.
    fake->resources[kManifestUrl] = {QByteArray(2 * 1024 * 1024, ' ')};
    EXPECT_FALSE(checkNow(*u)) << "oversized manifest";
    fake->resources[kManifestUrl].announceLength = false;
    EXPECT_FALSE(checkNow(*u)) << "oversized manifest without a length";

    fake->resources[kManifestUrl] = {manifestFor("x")};
    fake->resources[kManifestUrl].failAfterBody = QStringLiteral("connection reset");
    EXPECT_FALSE(checkNow(*u)) << "broken transfer";
}

TEST_F(UpdaterTest, InstallsAVerifiedInstallerInEitherSignatureForm)
{
    for (SigForm form : {SigForm::Prehashed, SigForm::Plain}) {
        auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
        publish(s_keyA, form);
        ASSERT_TRUE(checkNow(*u));
        events.clear();
        const auto r = installNow(*u);
        ASSERT_TRUE(r) << r.error().toStdString();

        EXPECT_EQ(startedContent, installer);
        // The encoded space in the url becomes an underscore in the saved file name.
        EXPECT_EQ(QFileInfo(startedPath).fileName().toStdString(), "Orvo_Agent_0.1.59_x64-setup.exe");
        EXPECT_TRUE(QFileInfo::exists(startedPath)) << "the running installer keeps its file";
        // The sequence is Started first, Progress events, then Finished last; the Progress chunk
        // lengths must add up to the whole installer.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().kind, ProgressEvent::Kind::Started);
        EXPECT_EQ(events.front().contentLength, installer.size());
        EXPECT_EQ(events.back().kind, ProgressEvent::Kind::Finished);
        qint64 sum = 0;
        for (const auto &e : events)
            sum += e.kind == ProgressEvent::Kind::Progress ? e.chunkLength : 0;
        EXPECT_EQ(sum, installer.size());
        EXPECT_FALSE(u->installing());
    }
}

TEST_F(UpdaterTest, TamperedInstallerIsDeletedAndNeverStarted)
{
    auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
    publish(s_keyA);
    // Byte 1000 was 24; changing it to 'X' breaks the signature made over the file on disk.
    fake->resources[kInstallerUrl].body[1000] = 'X';
    ASSERT_TRUE(checkNow(*u));
    const auto r = installNow(*u);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().contains(QStringLiteral("signature"))) << r.error().toStdString();
    EXPECT_TRUE(startedPath.isEmpty());
    EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(u' ').toStdString();
    EXPECT_FALSE(u->installing());
}

TEST_F(UpdaterTest, RefusedBeforeDownloadingWhenNothingCouldBeTrusted)
{
    struct Case {
        const char *name;
        QString key;
        bool otherSigner;
        QByteArray signatureOverride;
    };
    // Each case rules out verification before any byte is fetched: no key, a key that cannot be
    // used, a signature from s_keyB, or a signature field that is not a signature.
    const QList<Case> cases = {
        {"no key configured", QString(), false, {}},
        {"key is garbage", QStringLiteral("bm90IGEga2V5"), false, {}},
        {"signed with another key", QString::fromLatin1(s_keyA.publicBase64()), true, {}},
        {"signature is garbage", QString::fromLatin1(s_keyA.publicBase64()), false, "not a signature"},
    };
    for (const auto &c : cases) {
        auto u = makeUpdater(c.key);
        publish(c.otherSigner ? s_keyB : s_keyA);
        // Builds the manifest with an empty signature and then splices the override in as raw
        // text, so the field does not hold base64 of a signature.
        if (!c.signatureOverride.isEmpty())
            fake->resources[kManifestUrl].body = manifestFor("").replace(
                QByteArray("\"signature\":\"\""), "\"signature\":\"" + c.signatureOverride + "\"");
        ASSERT_TRUE(checkNow(*u)) << c.name;
        EXPECT_FALSE(installNow(*u)) << c.name;
        EXPECT_EQ(fake->requested.count(QUrl(kInstallerUrl).toString()), 0) << c.name;
        EXPECT_TRUE(startedPath.isEmpty()) << c.name;
        EXPECT_TRUE(filesLeft().isEmpty()) << c.name;
    }
}

TEST_F(UpdaterTest, DownloadFailuresLeaveNothingBehind)
{
    struct Case {
        const char *name;
        qint64 limit;
        bool announce;
        QString breakWith;
        QString startFails;
    };
    // A 100 KiB limit is below the 300 KiB installer, whether the size is announced or counted
    // while streaming. A 1 MiB limit admits it, so the remaining failures are a broken connection
    // and a refused start.
    const QList<Case> cases = {
        {"announced too large", 100 * 1024, true, {}, {}},
        {"endless without a length", 100 * 1024, false, {}, {}},
        {"connection breaks", 1024 * 1024, true, QStringLiteral("connection reset"), {}},
        {"installer cannot start", 1024 * 1024, true, {}, QStringLiteral("access denied")},
    };
    for (const auto &c : cases) {
        maxInstaller = c.limit;
        startFails = c.startFails;
        startedPath.clear();
        auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
        publish(s_keyA);
        fake->resources[kInstallerUrl].announceLength = c.announce;
        fake->resources[kInstallerUrl].failAfterBody = c.breakWith;
        ASSERT_TRUE(checkNow(*u)) << c.name;
        EXPECT_FALSE(installNow(*u)) << c.name;
        // Even when the start fails after a verified download, no file may remain.
        EXPECT_TRUE(filesLeft().isEmpty()) << c.name << ": " << filesLeft().join(u' ').toStdString();
        EXPECT_FALSE(u->installing()) << c.name;
    }
}

// Limits are inclusive: a manifest or an installer of exactly the limit is taken, one byte more is not.
TEST_F(UpdaterTest, BodiesOfExactlyTheLimitAreAccepted)
{
    for (const bool announce : {true, false}) {
        maxInstaller = installer.size();
        auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
        publish(s_keyA);
        fake->resources[kInstallerUrl].announceLength = announce;
        fake->resources[kManifestUrl].announceLength = announce;
        // A reference into the fake, so appending changes what the next check downloads.
        QByteArray &manifest = fake->resources[kManifestUrl].body;
        const qint64 manifestLimit = UpdaterConfig {}.maxManifestBytes;
        // Pads with spaces, which JSON ignores, to exactly the default config's maxManifestBytes.
        manifest.append(QByteArray(manifestLimit - manifest.size(), ' '));
        ASSERT_TRUE(checkNow(*u)) << "announced: " << announce;
        const auto installed = installNow(*u);
        EXPECT_TRUE(installed) << "announced: " << announce;
        EXPECT_EQ(startedContent, installer);

        manifest.append(' ');
        EXPECT_FALSE(checkNow(*u)) << "one byte over, announced: " << announce;
        // The limit is copied at creation, so a new updater is needed. The limit becomes 300 KiB
        // minus one, and the same installer must now be refused.
        maxInstaller = installer.size() - 1;
        u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
        publish(s_keyA);
        fake->resources[kInstallerUrl].announceLength = announce;
        ASSERT_TRUE(checkNow(*u));
        EXPECT_FALSE(installNow(*u)) << "one byte over, announced: " << announce;
    }
}

TEST_F(UpdaterTest, OneInstallAtATime)
{
    auto u = makeUpdater(QString::fromLatin1(s_keyA.publicBase64()));
    publish(s_keyA);
    ASSERT_TRUE(checkNow(*u));
    std::optional<Updater::InstallResult> first, second;
    // The second call must answer at once, before the first has had an event-loop turn.
    u->downloadAndInstall({}, [&](Updater::InstallResult r) { first = r; });
    u->downloadAndInstall({}, [&](Updater::InstallResult r) { second = r; });
    ASSERT_TRUE(second.has_value()) << "the second request is refused at once";
    EXPECT_FALSE(*second);
    ASSERT_TRUE(orvo::test::waitUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first) << first->error().toStdString();
}

TEST(UpdaterDeployment, ManifestAddressAndVersionComeFromTheBuild)
{
    const UpdaterConfig c = deploymentConfig(QString::fromLatin1(kPlatformLinux), {});
    EXPECT_TRUE(c.manifestUrl.path().endsWith(QLatin1String(kManifestPath))) << c.manifestUrl.toString().toStdString();
    // No doubled slash where the base address and kManifestPath are joined.
    EXPECT_FALSE(c.manifestUrl.path().contains(QStringLiteral("//")));
    EXPECT_EQ(c.runningVersion, QStringLiteral("0.1.58"));
    EXPECT_EQ(c.platformKey, QStringLiteral("linux-x86_64"));
}

} // namespace
