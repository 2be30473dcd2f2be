// Orvo Agent desktop host: the window with the embedded front end, the tray, and the commands
// the page may send.
#include "core/app_identity.h"
#include "core/asset_table.h"
#include "core/commands.h"
#include "core/csp.h"
#include "host_bridge.h"
#include "main_window.h"
#include "pc_tool_service.h"
#include "scheme_handler.h"
#include "tray.h"
#include "updater_glue.h"
#include "web_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdio>
#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcApp, "orvo.app")

namespace orvo::embedded {
extern const AssetEntry kAssets[];
extern const std::size_t kAssetCount;
} // namespace orvo::embedded

namespace {

using namespace orvo;

// Browser options of the embedded Chromium, added to whatever the environment already asks.
void setBrowserArguments()
{
    const QByteArray ours = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                            "--autoplay-policy=no-user-gesture-required";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags = flags.isEmpty() ? ours : ours + ' ' + flags;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList ownOrigins()
{
    QStringList origins {QString::fromLatin1(identity::kOrigin)};
#ifdef ORVO_DEV_URL
    origins << QString::fromLatin1(identity::kDevOrigin) << QStringLiteral("http://localhost:1420");
#endif
    return origins;
}

// qwebchannel.js and our bootstrap, in one closure, before any page script runs.
bool injectBridgeScript(QWebEnginePage *page, const QStringList &origins)
{
    const QString channelJs = readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString bootstrap = readResource(QStringLiteral(":/orvo/bootstrap.js"));
    if (channelJs.isEmpty() || bootstrap.isEmpty())
        return false;
    const QString originsJson
        = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(origins)).toJson(QJsonDocument::Compact));
    bootstrap.replace(QStringLiteral("__ORVO_ORIGINS__"), originsJson);
    QWebEngineScript script;
    script.setName(QStringLiteral("orvo-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("(function () {\n") + channelJs + QStringLiteral("\n;\n") + bootstrap
        + QStringLiteral("\n})();"));
    page->scripts().insert(script);
    return true;
}

int runHost(int argc, char **argv)
{
    SchemeHandler::registerScheme();
    setBrowserArguments();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(identity::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(identity::kVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(identity::kAppId));
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon icon;
    icon.addFile(QStringLiteral(":/orvo/orvo.png"), QSize(128, 128));
    icon.addFile(QStringLiteral(":/orvo/orvo@2x.png"), QSize(256, 256));
    QApplication::setWindowIcon(icon);

    // 1. Facilities: opener (QDesktopServices), updates, start with the system, process control.
    HostFacilities facilities;
    facilities.autostart = {identity::kAppId, identity::kProductName,
        QDir::toNativeSeparators(QApplication::applicationFilePath()).toStdString()};
    facilities.relaunch = [] {
        qCInfo(lcApp) << "relaunching";
        QProcess::startDetached(QApplication::applicationFilePath(), QApplication::arguments().mid(1));
        QApplication::exit(0);
    };
    installUpdaterFacility(facilities);

    // 2. Command handler: pc_tool on the worker pool, the facilities on this thread.
    facilities.pcTools = new PcToolService(makePcToolHandler(), &app);

    // Web profile: persistent, per user, named after the application identifier.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QString::fromLatin1(identity::kAppId);
    auto *profile = new QWebEngineProfile(QStringLiteral("orvo"), &app);
    profile->setPersistentStoragePath(dataDir + QStringLiteral("/webview"));
    profile->setCachePath(dataDir + QStringLiteral("/webview-cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    const AssetTable assets(
        {embedded::kAssets, embedded::kAssetCount}, buildContentSecurityPolicy(deploymentPolicyHosts()));
    profile->installUrlSchemeHandler(identity::kScheme, new SchemeHandler(assets, profile));
    profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    const QStringList origins = ownOrigins();
    auto *page = new WebPage(profile, origins);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    if (!injectBridgeScript(page, origins)) {
        qCCritical(lcApp) << "bridge script missing from the resources";
        return 1;
    }

    // 3 + 4. The main window (close hides it), with its web view on the start page.
    auto window = std::make_unique<MainWindow>(page);
    page->setParent(window.get());
    facilities.window = window.get();
    auto *bridge = new HostBridge(facilities, page, window.get());
    auto *channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("orvoHost"), bridge);
    page->setWebChannel(channel);
#ifdef ORVO_DEV_URL
    page->load(QUrl(QStringLiteral("http://127.0.0.1:1420/index.html")));
#else
    page->load(QUrl(QStringLiteral("orvo://app/index.html")));
#endif
    window->show();

    // 5. Setup: the tray, then --hidden.
    auto created = Tray::create(window.get(), nullptr);
    if (!created) {
        qCCritical(lcApp) << "setup failed:" << created.error();
        return 1;
    }
    // Owned here: the tray icon must go before the application object does.
    const std::unique_ptr<Tray> tray(*created);
    if (hasHiddenFlag(QApplication::arguments()))
        window->hide();

    // 6. Event loop.
    const int rc = QApplication::exec();
    // Tear the web view down before the profile so local storage is written out.
    window.reset();
    delete profile;
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    const int rc = runHost(argc, argv);
    if (rc != 0)
        std::fprintf(stderr, "%s\n", identity::kStartupFailure);
    std::fflush(stdout);
    std::fflush(stderr);
    // Tools may still be running on worker threads; quitting never waits for them.
    std::_Exit(rc);
}
