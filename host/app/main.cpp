// Orvo Agent desktop host: the window with the embedded front end, the tray, and the commands
// the page may send.
#include "core/app_identity.h"
#include "core/asset_table.h"
#include "core/commands.h"
#include "core/csp.h"
#include "exit_guard.h"
#include "host_bridge.h"
#include "main_window.h"
#include "pc_tool_service.h"
#include "platform/installer.h"
#include "platform/process_life.h"
#include "profile_check.h"
#include "scheme_handler.h"
#include "single_instance.h"
#include "tray.h"
#include "updater_glue.h"
#include "web_page.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

Q_LOGGING_CATEGORY(lcApp, "orvo.app")

namespace orvo::embedded {
extern const AssetEntry kAssets[];
extern const std::size_t kAssetCount;
} // namespace orvo::embedded

namespace {

using namespace orvo;

// Browser options of the embedded Chromium, added to whatever the environment already asks.
// Hidden in the tray the page must keep its pace (the phone poller every 4 s, the watchers), so
// Chromium's throttling of background and hidden pages is off. All features go in one
// --disable-features list: a second one would replace the first.
void setBrowserArguments()
{
    const QByteArray ours = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,IntensiveWakeUpThrottling "
                            "--autoplay-policy=no-user-gesture-required "
                            "--disable-background-timer-throttling --disable-renderer-backgrounding "
                            "--disable-backgrounding-occluded-windows";
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags = flags.isEmpty() ? ours : ours + ' ' + flags;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The end of the Windows session is a window message, and the process is ended as soon as it
// has been handled: the orderly shutdown runs inside the handler, and Qt does not see the message
// (the window it came to may be gone by then).
class SessionEndFilter final : public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(std::function<void()> endNow)
        : m_endNow(std::move(endNow))
    { }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (m_done || !platform::isSessionEndMessage(eventType.constData(), message))
            return false;
        m_done = true;
        m_endNow();
        if (result)
            *result = 0;
        return true;
    }

private:
    std::function<void()> m_endNow;
    bool m_done = false;
};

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
    platform::allowWebViewAsRoot();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(identity::kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(identity::kVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(identity::kAppId));
    QApplication::setQuitOnLastWindowClosed(false);
    const bool hidden = hasHiddenFlag(QApplication::arguments());

    // A second start brings the running program forward (unless it is itself a hidden start) and ends.
    const std::unique_ptr<SingleInstance> instance = SingleInstance::claim(!hidden);
    if (!instance)
        return 0;

    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/orvo/icon-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // 1. Facilities: opener (QDesktopServices), updates, start with the system, process control.
    HostFacilities facilities;
    facilities.autostart = {identity::kAppId, identity::kProductName,
        QDir::toNativeSeparators(QApplication::applicationFilePath()).toStdString()};
    bool relaunch = false;
    facilities.relaunch = [&relaunch] {
        qCInfo(lcApp) << "relaunching";
        relaunch = true;
        QApplication::exit(0);
    };
    installUpdaterFacility(facilities);

    // 2. Command handler: pc_tool on the worker pool, the facilities on this thread.
    facilities.pcTools = new PcToolService(makePcToolHandler(), &app);

    // Web profile: persistent, per user, named after the application identifier.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QString::fromLatin1(identity::kAppId);
    warnIfProfileUnwritable(dataDir);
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
    std::unique_ptr<Tray> tray(*created);
    if (hidden)
        window->hide();
    QObject::connect(instance.get(), &SingleInstance::showRequested, window.get(), &MainWindow::bringBack);

    // The one orderly end, whatever asks for it (the tray, a relaunch, the end of the session):
    // the web view goes before the profile so that local storage is written out. It runs when the
    // event loop ends; on Windows the end of the session runs it directly, since the process is
    // ended as soon as that message is handled.
    bool ended = false;
    const auto endInOrder = [&] {
        if (ended)
            return;
        ended = true;
        stopPcTools();
        instance->close();
        // Local storage first, before anything that talks to the display: when the display is
        // gone, Qt ends the process from inside the first such call.
        delete page;
        delete profile;
        tray.reset();
        window.reset();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, endInOrder);
    const ExitGuard exitGuard(endInOrder);
    const auto endNow = [&endInOrder] {
        qCInfo(lcApp) << "the session ends";
        endInOrder();
        QApplication::exit(0);
    };
    platform::onEndSignal(endNow);
    SessionEndFilter sessionEnd(endNow);
    app.installNativeEventFilter(&sessionEnd);

    // 6. Event loop.
    const int rc = QApplication::exec();
    endInOrder();
    if (relaunch) {
        // After the old instance has let go of its profile and its server; shown, not hidden.
        if (auto started = platform::relaunchAfterInstaller(QApplication::applicationFilePath().toStdString());
            !started)
            qCWarning(lcApp) << "relaunch failed:" << QString::fromStdString(started.error());
    }
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    const int rc = runHost(argc, argv);
    if (rc != 0)
        platform::reportStartupFailure(identity::kStartupFailure);
    std::fflush(stdout);
    std::fflush(stderr);
    // Tools may still be running on worker threads; quitting never waits for them.
    std::_Exit(rc);
}
