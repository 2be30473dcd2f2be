#pragma once
// The host's update facility: check the release manifest, then download the installer, verify
// its minisign signature against the built-in key and start it. Runs on the thread that owns
// it (the GUI thread); network work is asynchronous, the signature check runs on the pool.
#include "core/update_download.h"
#include "core/update_manifest.h"
#include "core/update_transport.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orvo::update {

// Manifest path under the backend's public file storage.
inline constexpr const char *kManifestPath = "/storage/v1/object/public/releases/desktop/latest.json";

struct UpdaterConfig {
    QUrl manifestUrl;
    QString platformKey; // kPlatformWindows or kPlatformLinux
    QString runningVersion; // "0.1.58"
    QString publicKeyBase64; // Base64 of a minisign public-key file; empty: every install fails
    QString downloadRoot; // a private folder is made under it; empty: the system temp folder
    qint64 maxManifestBytes = 1024 * 1024;
    qint64 maxInstallerBytes = 1024LL * 1024 * 1024;
    // Starts the verified installer detached from this process.
    std::function<std::expected<void, QString>(const QString &installerPath)> startInstaller;
};

// The deployment's values: backend URL + kManifestPath, this build's version and update key.
UpdaterConfig deploymentConfig(
    const QString &platformKey, std::function<std::expected<void, QString>(const QString &)> startInstaller);

class Updater : public QObject {
    Q_OBJECT
public:
    using CheckResult = std::expected<std::optional<UpdateInfo>, QString>;
    using InstallResult = std::expected<void, QString>;

    // transport: nullptr means a NetworkTransport owned by this object.
    explicit Updater(UpdaterConfig config, std::unique_ptr<Transport> transport = nullptr, QObject *parent = nullptr);
    ~Updater() override;

    // Reads the manifest anew. Resolves with the newer release or nullopt; fails on a network or
    // manifest error. The last update found is what downloadAndInstall installs.
    void check(std::function<void(CheckResult)> done);

    // Downloads the update of the last check, verifies it and starts the installer. Resolves once
    // the installer has started; on any failure the downloaded file is gone.
    void downloadAndInstall(
        std::function<void(const ProgressEvent &)> onProgress, std::function<void(InstallResult)> done);

    bool installing() const { return m_install != nullptr; }

private:
    struct InstallJob;
    void failInstall(const QString &why);
    void verifyAndStart();

    UpdaterConfig m_config;
    std::unique_ptr<Transport> m_transport;
    std::optional<UpdateInfo> m_found;
    std::unique_ptr<InstallJob> m_install;
};

} // namespace orvo::update
