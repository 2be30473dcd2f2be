#pragma once
#include <QStringList>
#include <QWebEnginePage>

namespace orvo {

// The page of the main window: only our own origin is shown inside the window; every other
// web link goes to the user's browser. Microphone and camera are granted to our origin only.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile *profile, QStringList allowedOrigins, QObject *parent = nullptr);

    bool isOwnOrigin(const QUrl &url) const;
    const QStringList &allowedOrigins() const { return m_allowedOrigins; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    void onPermission(const QUrl &origin, Feature feature);
    QStringList m_allowedOrigins;
};

} // namespace orvo
