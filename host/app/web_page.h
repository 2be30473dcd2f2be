#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QWebEnginePage>

namespace orvo {

// The page of the main window: only our own origin is shown inside the window; every other
// web link goes to the user's browser. Microphone and camera are granted to our origin only.
// A page whose renderer is gone is loaded again, a few times a minute at most: without it the
// program would stay in the tray with no page, no bridge and none of the page's watchers.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile *profile, QStringList allowedOrigins, QObject *parent = nullptr);

    bool isOwnOrigin(const QUrl &url) const;
    const QStringList &allowedOrigins() const { return m_allowedOrigins; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

    static constexpr int kMaxReloadsPerMinute = 3;

private:
    void onPermission(const QUrl &origin, Feature feature);
    void onRendererGone(RenderProcessTerminationStatus status, int exitCode);
    QStringList m_allowedOrigins;
    QElapsedTimer m_clock;
    QList<qint64> m_reloads; // when the page was loaded again after a renderer loss
    bool m_gaveUp = false;
};

} // namespace orvo
