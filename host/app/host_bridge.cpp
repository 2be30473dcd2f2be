/*
 * Receives every command the page sends and answers it through the reply signal, keyed by the
 * page's callId. invoke checks the page's origin and the contract's command list, then handle
 * routes the command by name to the window, the opener, autostart, relaunch, the pc_tool service
 * or the update facility. Most answers go out at once through resolve and reject. pc_tool and the
 * updater answer later from callbacks that hold a QPointer to the bridge, so a bridge destroyed in
 * the meantime sends nothing. Install progress goes out as a hostEvent.
 */
#include "host_bridge.h"

#include "core/app_identity.h"
#include "core/commands.h"
#include "core/contract.h"
#include "main_window.h"
#include "web_page.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QWidget>

#include <exception>

Q_LOGGING_CATEGORY(lcBridge, "orvo.bridge")

namespace orvo {

HostBridge::HostBridge(HostFacilities facilities, WebPage *page, QObject *parent)
    : QObject(parent)
    , m_f(std::move(facilities))
    , m_page(page)
{ }

// Two checks come before any work: the page must still exist and be on one of its own origins, and
// the name must be in the contract's list. Anything the handler throws as a std::exception becomes
// a rejection that names the command, so the page still gets an answer.
void HostBridge::invoke(const QString &command, const QJsonValue &args, int callId)
{
    // The bridge script is only injected into our own origin; this is the second lock.
    if (!m_page || !m_page->isOwnOrigin(m_page->url())) {
        reject(callId, QStringLiteral("refused: not the program's own page"));
        return;
    }
    if (!contract::isKnownCommand(command.toStdString())) {
        reject(callId, QStringLiteral("command %1 not allowed").arg(command));
        return;
    }
    try {
        handle(command, args, callId);
    } catch (const std::exception &e) {
        reject(callId, QStringLiteral("internal error in %1: %2").arg(command, QString::fromUtf8(e.what())));
    }
}

void HostBridge::handle(const QString &command, const QJsonValue &args, int callId)
{
    // This is null once the window has been destroyed, and only the window.* branch checks it.
    MainWindow *w = m_f.window.data();

    if (command == QLatin1String("pc_tool")) {
        auto request = decodePcToolRequest(args);
        if (!request) {
            reject(callId, request.error());
            return;
        }
        // The tool runs on a worker thread and answers later, after this call has returned.
        QPointer<HostBridge> self(this);
        m_f.pcTools->run(std::move(*request), [self, callId](bool ok, const QString &text) {
            if (self)
                emit self->reply(callId, ok, QVariant(text));
        });
        return;
    }
    if (command == QLatin1String("app.version")) {
        resolve(callId, QString::fromLatin1(identity::kVersion));
        return;
    }
    if (command.startsWith(QLatin1String("window."))) {
        if (!w) {
            reject(callId, QStringLiteral("window not found"));
            return;
        }
        if (command == QLatin1String("window.isMinimized")) {
            resolve(callId, w->isMinimized());
        } else if (command == QLatin1String("window.minimize")) {
            // Hidden in the tray it stays hidden: minimising would put it back on the task bar.
            if (w->isVisible())
                w->minimise();
            resolve(callId, QJsonValue::Null);
        } else if (command == QLatin1String("window.unminimize")) {
            // When minimised, this restores the maximised or full-screen state saved by minimise.
            // A window hidden in the tray is then shown as well.
            w->unminimise();
            if (!w->isVisible())
                w->show();
            resolve(callId, QJsonValue::Null);
        } else if (command == QLatin1String("window.setAlwaysOnTop")) {
            auto on = decodeAlwaysOnTop(args);
            if (!on) {
                reject(callId, on.error());
                return;
            }
            // Read before the flag changes, so that the state restored below is the one the owner
            // saw: a maximised window comes back maximised.
            const bool visible = w->isVisible();
            const Qt::WindowStates state = w->windowState();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, *on);
            if (visible) { // changing a window flag hides the window; bring it back as it was
                w->setWindowState(state);
                w->show();
            }
            resolve(callId, QJsonValue::Null);
        } else if (command == QLatin1String("window.setFocus")) {
            // Raise comes before activate, so the window is on top when it takes focus.
            w->raise();
            w->activateWindow();
            resolve(callId, QJsonValue::Null);
        }
        return;
    }
    if (command == QLatin1String("opener.openUrl")) {
        auto url = decodeOpenUrl(args);
        if (!url) {
            reject(callId, url.error());
            return;
        }
        // openUrl returns false when no handler can open the URL, and the page gets a rejection
        // rather than silence.
        if (!QDesktopServices::openUrl(*url)) {
            reject(callId, QStringLiteral("could not open the link"));
            return;
        }
        resolve(callId, QJsonValue::Null);
        return;
    }
    if (command.startsWith(QLatin1String("autostart."))) {
        if (command == QLatin1String("autostart.isEnabled")) {
            auto r = platform::autostartIsEnabled(m_f.autostart);
            r ? resolve(callId, *r) : reject(callId, QString::fromStdString(r.error()));
        } else {
            // Any autostart name other than isEnabled and enable runs disable. The contract check
            // in invoke decides which names get this far.
            auto r = command == QLatin1String("autostart.enable") ? platform::autostartEnable(m_f.autostart)
                                                                  : platform::autostartDisable(m_f.autostart);
            r ? resolve(callId, QJsonValue::Null) : reject(callId, QString::fromStdString(r.error()));
        }
        return;
    }
    if (command == QLatin1String("process.relaunch")) {
        // The reply goes out first. The relaunch is queued, so it runs after this call returns; it
        // ends the event loop.
        resolve(callId, QJsonValue::Null);
        if (m_f.relaunch)
            QMetaObject::invokeMethod(this, m_f.relaunch, Qt::QueuedConnection);
        return;
    }
    if (command.startsWith(QLatin1String("updater."))) {
        QPointer<HostBridge> self(this);
        // Check and install share this completion, so both answer the page the same way.
        auto done = [self, callId](bool ok, const QJsonValue &value) {
            if (self)
                emit self->reply(callId, ok, value.toVariant());
        };
        // Any updater name other than updater.check runs the install path.
        if (command == QLatin1String("updater.check")) {
            if (!m_f.updateCheck) {
                reject(callId, QStringLiteral("updates are not available in this build"));
                return;
            }
            m_f.updateCheck(done);
        } else {
            if (!m_f.updateInstall) {
                reject(callId, QStringLiteral("updates are not available in this build"));
                return;
            }
            m_f.updateInstall(
                [self](const QJsonValue &progress) {
                    if (self)
                        emit self->hostEvent(QString::fromLatin1(contract::kUpdaterProgressEvent.data(),
                                                 static_cast<qsizetype>(contract::kUpdaterProgressEvent.size())),
                            progress.toVariant());
                },
                done);
        }
        return;
    }
    // Reached by names that pass the contract check but match no branch above.
    reject(callId, QStringLiteral("command %1 not allowed").arg(command));
}

} // namespace orvo
