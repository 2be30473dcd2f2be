#include "tray.h"

#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>

Q_LOGGING_CATEGORY(lcTray, "orvo.tray")

namespace orvo {

namespace {
const char *const kTooltip = "Orvo Agent — পেছনে চলছে";
const char *const kShowText = "Orvo খুলুন";
const char *const kQuitText = "Orvo পুরো বন্ধ করুন";
} // namespace

Tray::Tray(MainWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{ }

Tray::~Tray()
{
    delete m_icon; // the icon refers to the menu, so it goes first
    delete m_menu;
}

std::expected<Tray *, QString> Tray::create(MainWindow *window, QObject *parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return std::unexpected(QStringLiteral("no system tray"));

    auto *tray = new Tray(window, parent);
    tray->setObjectName(QStringLiteral("orvo"));
    tray->m_menu = new QMenu();
    tray->m_menu->setObjectName(QStringLiteral("orvo-tray-menu"));
    QAction *show = tray->m_menu->addAction(QString::fromUtf8(kShowText));
    show->setObjectName(QStringLiteral("show"));
    QAction *quit = tray->m_menu->addAction(QString::fromUtf8(kQuitText));
    quit->setObjectName(QStringLiteral("quit"));

    tray->m_icon = new QSystemTrayIcon(QApplication::windowIcon(), tray);
    tray->m_icon->setObjectName(QStringLiteral("orvo"));
    tray->m_icon->setToolTip(QString::fromUtf8(kTooltip));
    tray->m_icon->setContextMenu(tray->m_menu);

    connect(show, &QAction::triggered, tray, [tray] { tray->m_window->bringBack(); });
    connect(quit, &QAction::triggered, tray, [] {
        qCInfo(lcTray) << "quit from the tray";
        QApplication::exit(0);
    });
    // Only the plain left click shows the window; the menu belongs to the right button.
    connect(tray->m_icon, &QSystemTrayIcon::activated, tray, [tray](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            tray->m_window->bringBack();
    });

    tray->m_icon->show();
    if (!tray->m_icon->isVisible()) {
        delete tray;
        return std::unexpected(QStringLiteral("the tray icon could not be shown"));
    }
    return tray;
}

} // namespace orvo
