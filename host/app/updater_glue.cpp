/*
 * Builds one update::Updater from this platform's deployment configuration, with a launcher that
 * starts the downloaded installer, and exposes it through two host callbacks. updateCheck reports
 * success plus the update's JSON, or null when the successful result is empty. updateInstall
 * forwards each progress event as JSON and ends with success and null, or with failure and the
 * error text.
 */
#include "updater_glue.h"

#include "core/update_download.h"
#include "core/update_manifest.h"
#include "core/update_service.h"
#include "platform/installer.h"

#include <QApplication>

namespace orvo {

void installUpdaterFacility(HostFacilities &facilities)
{
    auto config = update::deploymentConfig(
        QString::fromLatin1(platform::updatePlatformKey()), [](const QString &path) -> std::expected<void, QString> {
            auto started = platform::startInstaller(path.toStdU16String());
            if (!started)
                return std::unexpected(QString::fromStdString(started.error()));
            return {};
        });
    // Parented to qApp, the updater outlives this function, and both lambdas below share it
    // through the raw pointer they capture.
    auto *updater = new update::Updater(std::move(config), nullptr, qApp);

    facilities.updateCheck = [updater](std::function<void(bool, QJsonValue)> done) {
        updater->check([done = std::move(done)](const update::Updater::CheckResult &result) {
            if (!result) {
                done(false, result.error());
                return;
            }
            done(true, *result ? QJsonValue(update::toJson(**result)) : QJsonValue(QJsonValue::Null));
        });
    };
    facilities.updateInstall = [updater](std::function<void(QJsonValue)> progress,
                                   std::function<void(bool, QJsonValue)> done) {
        updater->downloadAndInstall(
            [progress = std::move(progress)](const update::ProgressEvent &event) { progress(update::toJson(event)); },
            [done = std::move(done)](const update::Updater::InstallResult &result) {
                if (result)
                    done(true, QJsonValue::Null);
                else
                    done(false, result.error());
            });
    };
}

} // namespace orvo
