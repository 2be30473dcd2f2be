#include "single_instance.h"

#include "core/app_identity.h"
#include "platform/process_life.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>

#include <cstdio>

Q_LOGGING_CATEGORY(lcInstance, "orvo.instance")

namespace orvo {

namespace {

inline constexpr QByteArrayView kShow = "show\n";
inline constexpr QByteArrayView kHello = "hello\n";
inline constexpr QByteArrayView kDone = "ok\n";
inline constexpr int kConnectMs = 2000;
inline constexpr int kAnswerMs = 5000;
// On standard error for whoever started this copy (a terminal, scripts/run.sh).
inline constexpr auto kAlreadyRunningText = "Orvo Agent is already running; its window is brought forward.";
inline constexpr auto kAlreadyRunningHiddenText = "Orvo Agent is already running.";

QString serverName()
{
    return QString::fromStdString(platform::instanceServerName(identity::kAppId));
}

} // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(bool askToShow)
{
    const QString name = serverName();
    if (name.isEmpty()) {
        // Better a second copy than none: the program still starts.
        qCWarning(lcInstance) << "no private folder for the instance socket; a second start is not noticed";
        return std::unique_ptr<SingleInstance>(new SingleInstance);
    }
    // Two starts at the same moment: the lock makes one of them find the other's server.
    QLockFile lock((QDir::isAbsolutePath(name) ? name : QDir::temp().filePath(name)) + QStringLiteral(".lock"));
    if (!lock.tryLock(10'000))
        qCWarning(lcInstance) << "instance lock not taken:" << lock.error();

    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectMs)) {
        socket.write(askToShow ? kShow.data() : kHello.data());
        socket.waitForBytesWritten(kConnectMs);
        // The answer comes once the window is forward; a busy instance still counts as running.
        if (!socket.waitForReadyRead(kAnswerMs))
            qCWarning(lcInstance) << "the running instance did not answer";
        std::fprintf(stderr, "%s\n", askToShow ? kAlreadyRunningText : kAlreadyRunningHiddenText);
        return nullptr;
    }

    std::unique_ptr<SingleInstance> self(new SingleInstance);
    self->m_server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name); // left by a run that did not end in order
    if (!self->m_server.listen(name))
        qCWarning(lcInstance) << "instance server not started:" << self->m_server.errorString();
    connect(&self->m_server, &QLocalServer::newConnection, self.get(), &SingleInstance::onConnection);
    return self;
}

void SingleInstance::close()
{
    m_server.close();
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, client, [this, client] {
            if (!client->canReadLine())
                return;
            const QByteArray line = client->readLine(64);
            if (line == kShow.toByteArray())
                emit showRequested();
            client->write(kDone.data());
            client->flush();
            client->disconnectFromServer();
        });
    }
}

} // namespace orvo
