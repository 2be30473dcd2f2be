#include "web_page.h"

#include "core/commands.h"

#include <QDesktopServices>
#include <QLoggingCategory>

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
    const bool grant = media && isOwnOrigin(origin);
    qCInfo(lcPage) << "permission" << feature << "for" << originOf(origin) << (grant ? "granted" : "refused");
    setFeaturePermission(origin, feature, grant ? PermissionGrantedByUser : PermissionDeniedByUser);
}

} // namespace orvo
