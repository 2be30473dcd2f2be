// The network side of updates: NetworkTransport against a small local HTTP server, and a whole
// update (manifest, download, signature, installer start) from a release made by
// make_test_release.sh.
#include "core/update_service.h"
#include "platform/installer.h"

#include "test_update_support.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

using namespace orvo::update;

namespace {

// Answers GET requests from a table of paths or from a folder; one request per connection.
class MiniHttpServer : public QObject {
public:
    // One canned reply. Status and body are sent as given, behind a fixed reason phrase.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool withLength = true; // without: the body ends when the connection closes
    };
    // Exact request paths, query included, mapped to replies; this table is checked before the
    // folder.
    std::map<QByteArray, Answer> answers;
    QString folder; // paths under folderPrefix are read from here
    // Stripped from the path before the rest is looked up under folder. Other paths, and files
    // that cannot be opened, get the default 404.
    QByteArray folderPrefix;

    MiniHttpServer()
    {
        // Port 0 lets the system choose a free port, which base() reads back, so no test depends
        // on a fixed port.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every queued connection on each signal. Each socket deletes itself once the
            // peer disconnects. serve runs on every read because a request can arrive in several
            // pieces.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Buffers bytes per socket until the blank line that ends the headers, then answers once.
    // Request bodies are ignored.
    void serve(QTcpSocket *s)
    {
        m_pending[s] += s->readAll();
        if (!m_pending[s].contains("\r\n\r\n"))
            return;
        // For "GET /with HTTP/1.1", splitting on spaces puts the path at index 1. value(1) gives
        // an empty array when there is no second word, and that falls through to 404.
        const QByteArray path = m_pending[s].split(' ').value(1);
        // The buffer is dropped after the headers; with one request per connection, nothing that
        // arrives later is answered.
        m_pending.erase(s);
        Answer a {404, "not found", true};
        if (auto it = answers.find(path); it != answers.end()) {
            a = it->second;
        } else if (!folder.isEmpty() && path.startsWith(folderPrefix)) {
            // The part of the path after folderPrefix names a file relative to folder.
            QFile f(QDir(folder).filePath(QString::fromUtf8(path.mid(folderPrefix.size()))));
            if (f.open(QIODevice::ReadOnly))
                a = {200, f.readAll(), true};
        }
        // Connection: close plus disconnectFromHost after the write ends the exchange. That
        // closing is what marks the end of a body sent without Content-Length.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nConnection: close\r\n";
        if (a.withLength)
            head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        s->write(head + "\r\n" + a.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket *, QByteArray> m_pending;
};

// Records the callbacks of one transfer, so tests can count how often started and finished fired,
// not just what arrived.
struct Transfer {
    int started = 0;
    std::optional<qint64> length;
    QByteArray body;
    int finishedCount = 0;
    std::expected<void, QString> result;
};

// Runs one GET and spins the event loop until finished fires. With stopAfter >= 0, the data
// handler returns false once the body reaches that many bytes, which asks the transport to stop.
Transfer fetch(NetworkTransport &t, const QString &url, qint64 stopAfter = -1)
{
    // Shared so the handlers stay valid even if the transport calls them after fetch has returned
    // its copy.
    auto x = std::make_shared<Transfer>();
    Transport::Handlers h;
    h.started = [x](std::optional<qint64> len) {
        ++x->started;
        x->length = len;
        return true;
    };
    h.data = [x, stopAfter](QByteArrayView chunk) {
        x->body.append(chunk);
        // With stopAfter 1, the first chunk of any size already meets the limit, so stopping is
        // requested after one chunk.
        return stopAfter < 0 || x->body.size() < stopAfter;
    };
    h.finished = [x](std::expected<void, QString> r) {
        ++x->finishedCount;
        x->result = r;
    };
    t.get(QUrl(url), h);
    EXPECT_TRUE(orvo::test::waitUntil([&] { return x->finishedCount > 0; })) << url.toStdString();
    // One more turn of the event loop lets a duplicate finished be counted before the copy is
    // taken.
    QCoreApplication::processEvents(); // a second "finished" would arrive here
    return *x;
}

class UpdateNetwork : public ::testing::Test {
protected:
    // ensureApp runs once for the suite, before any test creates a transport or server.
    static void SetUpTestSuite() { orvo::test::ensureApp(); }
};

TEST_F(UpdateNetwork, TransportReportsLengthBodyAndStatus)
{
    MiniHttpServer server;
    NetworkTransport transport;
    // 200 KiB, so the body is checked for completeness across however many chunks it arrives in.
    const QByteArray big(200 * 1024, 'b');
    server.answers["/with"] = {200, big, true};
    server.answers["/without"] = {200, "streamed body", false};
    server.answers["/empty"] = {200, "", true};
    server.answers["/gone"] = {404, "missing", true};
    server.answers["/error"] = {500, "oops", true};

    Transfer t = fetch(transport, server.base() + "/with");
    EXPECT_TRUE(t.result);
    EXPECT_EQ(t.started, 1);
    EXPECT_EQ(t.length, big.size());
    EXPECT_EQ(t.body, big);

    t = fetch(transport, server.base() + "/without");
    EXPECT_TRUE(t.result);
    EXPECT_EQ(t.started, 1);
    // Without Content-Length, started receives an empty optional, not zero; /empty below checks
    // that a known length of 0 is reported as 0.
    EXPECT_FALSE(t.length);
    EXPECT_EQ(t.body, "streamed body");

    t = fetch(transport, server.base() + "/empty");
    EXPECT_TRUE(t.result);
    EXPECT_EQ(t.started, 1);
    EXPECT_EQ(t.length, 0);

    for (const char *path : {"/gone", "/error"}) {
        t = fetch(transport, server.base() + path);
        EXPECT_FALSE(t.result) << path;
        // For 404 and 500 neither started nor data fires; only finished reports the failure.
        EXPECT_EQ(t.started, 0) << path << ": an error page is not the download";
        EXPECT_TRUE(t.body.isEmpty()) << path;
    }
}

TEST_F(UpdateNetwork, StoppingATransferFinishesItOnce)
{
    MiniHttpServer server;
    NetworkTransport transport;
    // 4 MiB with no length, so data keeps coming long after the one-byte stop request.
    server.answers["/endless"] = {200, QByteArray(4 * 1024 * 1024, 'e'), false};
    const Transfer t = fetch(transport, server.base() + "/endless", 1);
    EXPECT_FALSE(t.result);
    EXPECT_EQ(t.finishedCount, 1);
    // The body may hold more than one byte, because a chunk is appended before the handler asks to
    // stop.
    EXPECT_LT(t.body.size(), 4 * 1024 * 1024);
}

TEST_F(UpdateNetwork, UnreachableServerFails)
{
    // Listening and then closing yields a port that was just free and now refuses connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    NetworkTransport transport;
    const Transfer t = fetch(transport, QStringLiteral("http://127.0.0.1:%1/latest.json").arg(port));
    EXPECT_FALSE(t.result);
    EXPECT_EQ(t.started, 0);
}

// make_test_release.sh output, served over HTTP, installs and runs through the real pieces.
TEST_F(UpdateNetwork, TestReleaseInstallsEndToEnd)
{
    MiniHttpServer server;
    QTemporaryDir releases;
    const QString marker = releases.filePath(QStringLiteral("ran.marker"));

    QProcess script;
    // The script gets the output folder, version, server base and marker path, and prints the
    // public key on stdout.
    script.start(QStringLiteral("bash"),
        {QStringLiteral(ORVO_REPO_ROOT "/host/tests/make_test_release.sh"), releases.path(), QStringLiteral("0.1.59"),
            server.base(), marker});
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QString publicKey = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(publicKey.isEmpty());

    server.folder = releases.path();
    // Nothing is registered in answers, so every request is served from the script's output folder
    // under this prefix.
    server.folderPrefix = "/storage/v1/object/public/releases/";

    QTemporaryDir downloads;
    UpdaterConfig config;
    config.manifestUrl = QUrl(server.base() + QLatin1String(kManifestPath));
    config.platformKey = QString::fromLatin1(orvo::platform::updatePlatformKey());
    config.runningVersion = QStringLiteral("0.1.58");
    config.publicKeyBase64 = publicKey;
    config.downloadRoot = downloads.path();
    // Wraps the platform starter, turning its std::string error into the QString error the updater
    // expects.
    config.startInstaller = [](const QString &path) -> std::expected<void, QString> {
        auto r = orvo::platform::startInstaller(path.toStdString());
        if (!r)
            return std::unexpected(QString::fromStdString(r.error()));
        return {};
    };
    Updater updater(config);

    std::optional<Updater::CheckResult> found;
    updater.check([&](Updater::CheckResult r) { found = r; });
    ASSERT_TRUE(orvo::test::waitUntil([&] { return found.has_value(); }));
    ASSERT_TRUE(*found) << found->error().toStdString();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((**found)->version.toStdString(), "0.1.59");

    std::optional<Updater::InstallResult> installed;
    int finishedEvents = 0;
    // Counts Finished progress events; a successful install must produce exactly one.
    updater.downloadAndInstall(
        [&](const ProgressEvent &e) { finishedEvents += e.kind == ProgressEvent::Kind::Finished; },
        [&](Updater::InstallResult r) { installed = r; });
    ASSERT_TRUE(orvo::test::waitUntil([&] { return installed.has_value(); }));
    ASSERT_TRUE(*installed) << installed->error().toStdString();
    EXPECT_EQ(finishedEvents, 1);
    // The installer runs on its own, so the marker is polled until it has content, which must be
    // the offered version.
    ASSERT_TRUE(orvo::test::waitUntil([&] { return QFileInfo::exists(marker) && QFileInfo(marker).size() > 0; }))
        << "the installer never ran";
    EXPECT_EQ(orvo::test::readAll(marker).trimmed(), "0.1.59");

    // The same release checked with another key is refused before anything runs.
    QFile::remove(marker);
    // A freshly made key pair that did not sign the release; its public key replaces the one
    // printed by the script.
    QTemporaryDir otherKeys;
    config.publicKeyBase64
        = QString::fromLatin1(orvo::test::makeKeyPair(otherKeys, QStringLiteral("o")).publicBase64());
    Updater other(config);
    found.reset();
    other.check([&](Updater::CheckResult r) { found = r; });
    ASSERT_TRUE(orvo::test::waitUntil([&] { return found.has_value(); }));
    installed.reset();
    // No progress callback is passed; the result alone shows the refusal.
    other.downloadAndInstall({}, [&](Updater::InstallResult r) { installed = r; });
    ASSERT_TRUE(orvo::test::waitUntil([&] { return installed.has_value(); }));
    EXPECT_FALSE(*installed);
    // A short wait gives an installer started despite the refusal time to write the marker.
    QThread::msleep(200);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(UpdateInstallerStart, MissingFileIsAnError)
{
    QTemporaryDir dir;
    // Both a path that does not exist and a directory must give an error.
    EXPECT_FALSE(orvo::platform::startInstaller(dir.filePath(QStringLiteral("nothing-here")).toStdString()));
    EXPECT_FALSE(orvo::platform::startInstaller(dir.path().toStdString())) << "a folder is not an installer";
}

} // namespace
