#pragma once
// One running program per user: a second start (autostart plus a click) asks the running one to
// bring its window forward and ends, instead of a second tray icon, worker and poller on one profile.
#include <QLocalServer>
#include <QObject>

#include <memory>

namespace orvo {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Empty when another instance of this user runs; it was asked to show its window when
    // `askToShow` is true (a start with --hidden asks nothing of it). Otherwise this process is
    // the instance from now on.
    static std::unique_ptr<SingleInstance> claim(bool askToShow);

    // Stops answering, so that a relaunched program becomes the instance.
    void close();

signals:
    void showRequested();

private:
    SingleInstance() = default;
    void onConnection();
    QLocalServer m_server;
};

} // namespace orvo
