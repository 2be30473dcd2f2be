/*
 * Decides what the main page may load, sends other links to the user's browser, answers permission
 * requests and reloads the page after its renderer dies. Navigation checks compare a URL's scheme,
 * host and explicit port against the allowed origin strings. Pop-up windows get a throwaway page
 * that hands its first navigation to the browser. Renderer losses are timed on one clock started
 * at construction.
 */
#include "web_page.h"

#include "core/app_identity.h"
#include "core/commands.h"
#include "platform/process_life.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPage, "orvo.page")

namespace orvo {

namespace {

QString originOf(const QUrl &url)
{
    QString origin = url.scheme() + QLatin1String("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

void openOutside(const QUrl &url)
{
    if (isExternalLink(url)) {
        // Only the scheme and host are logged, never the path or query.
        qCInfo(lcPage) << "opening in the browser:" << url.scheme() + QLatin1String("://") + url.host();
        QDesktopServices::openUrl(url);
    }
}

// A window.open() target: never shown; its first navigation goes to the user's browser.
class OutsidePage : public QWebEnginePage {
public:
    OutsidePage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        openOutside(url);
        // Returning false keeps this hidden page empty, and deleteLater frees it once the
        // navigation check has returned.
        deleteLater();
        return false;
    }
};

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, QStringList allowedOrigins, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_allowedOrigins(std::move(allowedOrigins))
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::onPermission);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &WebPage::onRendererGone);
    m_clock.start();
}

void WebPage::onRendererGone(RenderProcessTerminationStatus status, int exitCode)
{
    const qint64 now = m_clock.elapsed();
    // Drops reload times older than 60 seconds, so the size is the number of reloads in the last
    // minute. With the limit of 3, losses one to three each reload, and a fourth loss inside a
    // minute gives up.
    m_reloads.removeIf([now](qint64 at) { return now - at > 60'000; });
    if (m_reloads.size() >= kMaxReloadsPerMinute) {
        qCCritical(lcPage) << "page renderer gone (status" << status << "exit code" << exitCode << ") for the"
                           << m_reloads.size() + 1 << "th time within a minute; not loading it again";
        // Keeps every later loss from reporting the failure a second time.
        if (!m_gaveUp) {
            m_gaveUp = true;
            platform::reportStartupFailure(identity::kStartupFailure);
        }
        return;
    }
    m_reloads.append(now);
    qCWarning(lcPage) << "page renderer gone (status" << status << "exit code" << exitCode
                      << "); loading the page again";
    // Not from inside the signal: the renderer's host is still being torn down.
    QTimer::singleShot(0, this, [this] { triggerAction(QWebEnginePage::Reload); });
}

bool WebPage::isOwnOrigin(const QUrl &url) const
{
    return m_allowedOrigins.contains(originOf(url));
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (isOwnOrigin(url))
        return true;
    if (url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")
        || url.scheme() == QLatin1String("blob")) {
        // Sub-frames of our own page may use these; the window itself stays on our origin.
        return !isMainFrame;
    }
    if (isMainFrame)
        openOutside(url);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return new OutsidePage(profile(), this);
}

void WebPage::onPermission(const QUrl &origin, Feature feature)
{
    const bool media
        = feature == MediaAudioCapture || feature == MediaVideoCapture || feature == MediaAudioVideoCapture;
    // Any permission other than microphone or camera capture is refused, even for our own origin.
    const bool grant = media && isOwnOrigin(origin);
    qCInfo(lcPage) << "permission" << feature << "for" << originOf(origin) << (grant ? "granted" : "refused");
    setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

} // namespace orvo
