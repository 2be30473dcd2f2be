#pragma once
#include <QObject>

#include <expected>

class QMenu;
class QSystemTrayIcon;

namespace orvo {

class MainWindow;

// Tray icon `orvo`: a left click or "Orvo খুলুন" brings the window back, "Orvo পুরো বন্ধ করুন" quits.
class Tray : public QObject {
    Q_OBJECT
public:
    static std::expected<Tray *, QString> create(MainWindow *window, QObject *parent);
    ~Tray() override;

private:
    Tray(MainWindow *window, QObject *parent);
    MainWindow *m_window;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace orvo
