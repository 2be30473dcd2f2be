#pragma once
// The object the page reaches through QWebChannel as `orvoHost`. Every command of the
// host/front-end contract arrives here; any other name is refused.
#include "pc_tool_service.h"
#include "platform/autostart.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>

#include <functional>

namespace orvo {

class MainWindow;
class WebPage;

struct HostFacilities {
    QPointer<MainWindow> window;
    PcToolService *pcTools = nullptr;
    platform::AutostartEntry autostart;
    std::function<void()> relaunch;
    // Update facility: check(done) and install(progress, done); absent in builds without one.
    std::function<void(std::function<void(bool ok, QJsonValue value)>)> updateCheck;
    std::function<void(std::function<void(QJsonValue progress)>, std::function<void(bool ok, QJsonValue value)>)>
        updateInstall;
};

class HostBridge : public QObject {
    Q_OBJECT
public:
    HostBridge(HostFacilities facilities, WebPage *page, QObject *parent = nullptr);

    Q_INVOKABLE void invoke(const QString &command, const QJsonValue &args, int callId);

signals:
    // QVariant rather than QJsonValue: the channel serialises variants faithfully.
    void reply(int callId, bool ok, const QVariant &value);
    void hostEvent(const QString &name, const QVariant &payload);

private:
    void resolve(int callId, const QJsonValue &value) { emit reply(callId, true, value.toVariant()); }
    void reject(int callId, const QString &text) { emit reply(callId, false, QVariant(text)); }
    void handle(const QString &command, const QJsonValue &args, int callId);

    HostFacilities m_f;
    QPointer<WebPage> m_page;
};

} // namespace orvo
