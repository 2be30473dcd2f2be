#include "tray.h"

#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>

#include <functional>

Q_LOGGING_CATEGORY(lcTray, "orvo.tray")

namespace orvo {

namespace {

// On X11 Qt reports the tray's left click when the button goes down; the click counts when it
// comes up, so there the release of the left button on the icon's own widget is what shows the
// window. (Qt's Windows tray already reports the click on release.)
class LeftReleaseFilter : public QObject {
public:
    LeftReleaseFilter(std::function<void()> onRelease, QObject *parent)
        : QObject(parent)
        , m_onRelease(std::move(onRelease))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && watched->inherits("QSystemTrayIconSys")
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_onRelease();
        return false;
    }

private:
    std::function<void()> m_onRelease;
};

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
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        qApp->installEventFilter(new LeftReleaseFilter([tray] { tray->m_window->bringBack(); }, tray));
    } else {
        connect(tray->m_icon, &QSystemTrayIcon::activated, tray, [tray](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                tray->m_window->bringBack();
        });
    }

    tray->m_icon->show();
    if (!tray->m_icon->isVisible()) {
        delete tray;
        return std::unexpected(QStringLiteral("the tray icon could not be shown"));
    }
    return tray;
}

} // namespace orvo
