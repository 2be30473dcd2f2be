/*
 * Checks the release manifest, then downloads, verifies and starts the installer it names. check
 * fetches the manifest through the Transport under a size cap and stores the decision in m_found,
 * which downloadAndInstall needs. Only one InstallJob exists at a time; it streams the installer
 * into a DownloadFile inside a new temporary folder. When the transfer ends, verifyAndStart checks
 * the minisign signature on a pool thread and, back on this object's thread, starts the installer
 * and keeps its file. Each failure goes through failInstall, and callbacks check QPointer and the
 * job serial so late answers for a gone Updater or an older job do nothing.
 */
#include "core/update_service.h"

#include "core/minisign.h"
#include "deployment_config.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>

#include <filesystem>

Q_LOGGING_CATEGORY(lcUpdate, "orvo.update")

namespace orvo::update {
namespace {

// The installer keeps the name it has on the server (Windows needs its .exe/.msi ending), limited
// to harmless characters so the address can never steer where it lands.
QString safeFileName(const QUrl &url)
{
    QString name;
    // Only the last path segment is used: "/rel/Orvo Setup 1.2.exe" becomes "Orvo_Setup_1.2.exe".
    for (QChar c : QFileInfo(url.path()).fileName()) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'-' || c == u'_';
        name.append(plain ? c : u'_');
    }
    // A name made only of dots, such as "..", becomes empty and falls back to the fixed name.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // The last 120 characters are kept so the file ending survives.
    if (name.size() > 120)
        name = name.right(120);
    return name.isEmpty() ? QStringLiteral("orvo-agent-update") : name;
}

std::filesystem::path toPath(const QString &s)
{
    return std::filesystem::path(s.toStdU16String());
}

} // namespace

UpdaterConfig deploymentConfig(
    const QString &platformKey, std::function<std::expected<void, QString>(const QString &)> startInstaller)
{
    UpdaterConfig c;
    QString base = QString::fromUtf8(deployment::kBackendUrl);
    // The base loses every trailing slash before kManifestPath is appended.
    while (base.endsWith(u'/'))
        base.chop(1);
    c.manifestUrl = QUrl(base + QLatin1String(kManifestPath));
    c.platformKey = platformKey;
    c.runningVersion = QStringLiteral(ORVO_VERSION);
    // Surrounding whitespace is trimmed off the configured key text.
    c.publicKeyBase64 = QString::fromUtf8(deployment::kUpdatePublicKey).trimmed();
    c.startInstaller = std::move(startInstaller);
    return c;
}

struct Updater::InstallJob {
    quint64 serial = 0;
    minisign::PublicKey key;
    minisign::Signature signature;
    std::function<void(InstallResult)> done;
    // Declared before the file so the file goes first and the folder after it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DownloadFile> file;
    // Empty when the transfer ended without this code refusing it.
    QString error; // why the transfer was stopped, if we stopped it
};

namespace {
// Serials start at 1 and rise with each job, so a callback holding an older serial never matches a
// newer job.
quint64 g_nextSerial = 1;
}

Updater::Updater(UpdaterConfig config, std::unique_ptr<Transport> transport, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_transport(std::move(transport))
{
    // A null transport is replaced by the network one.
    if (!m_transport)
        m_transport = std::make_unique<NetworkTransport>();
}

Updater::~Updater() = default;

void Updater::check(std::function<void(CheckResult)> done)
{
    struct Fetch {
        QByteArray body;
        bool tooLarge = false;
    };
    // Shared by the three handlers, so the body and the size flag outlive this call.
    auto fetch = std::make_shared<Fetch>();
    const qint64 max = m_config.maxManifestBytes;
    QPointer<Updater> self(this);

    Transport::Handlers h;
    h.started = [fetch, max](std::optional<qint64> length) {
        // An announced length above the cap makes the handler answer false before any body
        // arrives.
        fetch->tooLarge = length && *length > max;
        return !fetch->tooLarge;
    };
    h.data = [fetch, max](QByteArrayView chunk) {
        // With a cap of 65536, 65000 bytes held and a 1000-byte chunk, the chunk is refused and
        // nothing of it is kept.
        if (fetch->body.size() + chunk.size() > max) {
            fetch->tooLarge = true;
            return false;
        }
        fetch->body.append(chunk);
        return true;
    };
    h.finished = [self, fetch, done = std::move(done)](std::expected<void, QString> result) {
        // When the Updater has gone, done is never called.
        if (!self)
            return;
        auto fail = [&](const QString &why) {
            qCWarning(lcUpdate) << "update check failed:" << why;
            done(std::unexpected(why));
        };
        // Checked before the transport result, so a transfer refused for size reports the size
        // rather than the transport's error.
        if (fetch->tooLarge)
            return fail(QStringLiteral("manifest is larger than %1 bytes").arg(self->m_config.maxManifestBytes));
        if (!result)
            return fail(QStringLiteral("manifest could not be fetched: %1").arg(result.error()));
        auto manifest = parseManifest(fetch->body, self->m_config.platformKey);
        if (!manifest)
            return fail(manifest.error());
        auto decision = decide(*manifest, self->m_config.runningVersion);
        if (!decision)
            return fail(decision.error());
        // An empty decision is stored as well, so a later check that finds nothing makes
        // downloadAndInstall refuse again.
        self->m_found = *decision;
        done(*decision);
    };
    m_transport->get(m_config.manifestUrl, std::move(h));
}

void Updater::downloadAndInstall(
    std::function<void(const ProgressEvent &)> onProgress, std::function<void(InstallResult)> done)
{
    auto refuse = [&](const QString &why) {
        qCWarning(lcUpdate) << "update install refused:" << why;
        done(std::unexpected(why));
    };
    // Only one install job at a time.
    if (m_install)
        return refuse(QStringLiteral("an update is already being installed"));
    if (!m_found)
        return refuse(QStringLiteral("no update is known; check first"));
    // Key and signature are settled before a single byte is fetched: without a usable key
    // nothing downloaded could ever be trusted.
    auto key = minisign::parsePublicKeyBase64(m_config.publicKeyBase64.toStdString());
    if (!key)
        return refuse(QStringLiteral("update key: %1").arg(QString::fromStdString(key.error())));
    auto signature = minisign::parseSignatureText(m_found->signature.toStdString());
    if (!signature)
        return refuse(QStringLiteral("update signature: %1").arg(QString::fromStdString(signature.error())));
    // A signature made by another key is refused before any download starts.
    if (signature->keyId != key->keyId)
        return refuse(QStringLiteral("update is signed with another key (%1)")
                          .arg(QString::fromStdString(minisign::keyIdHex(signature->keyId))));
    if (!m_config.startInstaller)
        return refuse(QStringLiteral("this build cannot start installers"));

    const QString root = m_config.downloadRoot.isEmpty() ? QDir::tempPath() : m_config.downloadRoot;
    // QTemporaryDir replaces the XXXXXX with random characters, giving each job its own new
    // folder.
    auto dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("orvo-update-XXXXXX")));
    if (!dir->isValid())
        return refuse(QStringLiteral("cannot create a download folder: %1").arg(dir->errorString()));

    auto job = std::make_unique<InstallJob>();
    job->serial = g_nextSerial++;
    job->key = *key;
    job->signature = *signature;
    job->done = std::move(done);
    job->file = std::make_unique<DownloadFile>(
        dir->filePath(safeFileName(m_found->url)), m_config.maxInstallerBytes, std::move(onProgress));
    job->dir = std::move(dir);
    const quint64 serial = job->serial;
    m_install = std::move(job);

    QPointer<Updater> self(this);
    // Answers null when the Updater is gone, no job runs, or the running job is a newer one.
    auto current = [self, serial]() -> InstallJob * {
        return self && self->m_install && self->m_install->serial == serial ? self->m_install.get() : nullptr;
    };
    Transport::Handlers h;
    h.started = [current](std::optional<qint64> length) {
        InstallJob *job = current();
        if (!job)
            return false;
        // The reason is kept in the job so the finished handler reports it instead of the
        // transport's result.
        if (auto ok = job->file->start(length); !ok) {
            job->error = ok.error();
            return false;
        }
        return true;
    };
    h.data = [current](QByteArrayView chunk) {
        InstallJob *job = current();
        if (!job)
            return false;
        if (auto ok = job->file->append(chunk); !ok) {
            job->error = ok.error();
            return false;
        }
        return true;
    };
    h.finished = [self, current](std::expected<void, QString> result) {
        InstallJob *job = current();
        if (!job)
            return;
        // A refusal by this code wins over the transport's own result.
        if (!job->error.isEmpty())
            return self->failInstall(job->error);
        if (!result)
            return self->failInstall(QStringLiteral("download failed: %1").arg(result.error()));
        if (auto ok = job->file->finish(); !ok)
            return self->failInstall(ok.error());
        self->verifyAndStart();
    };
    qCInfo(lcUpdate) << "downloading update" << m_found->version << "from" << m_found->url.toDisplayString();
    m_transport->get(m_found->url, std::move(h));
}

void Updater::verifyAndStart()
{
    using Verdict = std::expected<void, std::string>;
    // Copies are taken because the pool thread must not read m_install, which may be replaced or
    // cleared meanwhile.
    const quint64 serial = m_install->serial;
    const minisign::PublicKey key = m_install->key;
    const minisign::Signature signature = m_install->signature;
    const QString path = m_install->file->path();

    // Hashing a large installer would stall the window; the pool does it and the answer comes
    // back to this thread through the watcher.
    auto promise = std::make_shared<QPromise<Verdict>>();
    auto *watcher = new QFutureWatcher<Verdict>(this);
    connect(watcher, &QFutureWatcher<Verdict>::finished, this, [this, watcher, serial, path] {
        watcher->deleteLater();
        // A future with no result, for example if the task never added one, becomes a failure
        // instead of a read of a missing result.
        const Verdict verdict = watcher->future().resultCount() > 0
            ? watcher->result()
            : Verdict(std::unexpect, "verification did not run");
        // This runs after deleteLater, so the watcher is freed even when the job was replaced.
        if (!m_install || m_install->serial != serial)
            return;
        if (!verdict)
            return failInstall(QStringLiteral("installer signature: %1").arg(QString::fromStdString(verdict.error())));
        if (auto started = m_config.startInstaller(path); !started)
            return failInstall(QStringLiteral("installer could not be started: %1").arg(started.error()));
        qCInfo(lcUpdate) << "installer started:" << path;
        // m_install is empty before done runs, so done may start another install.
        auto job = std::move(m_install);
        job->file->keep(); // the running installer needs its file
        job->dir->setAutoRemove(false);
        job->done({});
    });
    watcher->setFuture(promise->future());
    // The future is started before the pool task is queued, and the watcher already follows it.
    promise->start();
    QThreadPool::globalInstance()->start([promise, key, signature, path] {
        promise->addResult(minisign::verifyFile(key, signature, toPath(path)));
        promise->finish();
    });
}

void Updater::failInstall(const QString &why)
{
    qCWarning(lcUpdate) << "update install failed:" << why;
    auto job = std::move(m_install); // the file and its folder go with it
    job->file->discard();
    // done is moved out first so it outlives the job, and it runs only after the file and folder
    // are gone.
    auto done = std::move(job->done);
    job.reset();
    done(std::unexpected(why));
}

} // namespace orvo::update
