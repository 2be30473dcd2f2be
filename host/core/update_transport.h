#pragma once
// How the updater fetches bytes. The network implementation uses QNetworkAccessManager; tests
// hand the updater a fake that serves bytes from memory.
#include <QByteArrayView>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class QNetworkReply;

namespace orvo::update {

class Transport {
public:
    struct Handlers {
        // Once, when a successful response begins; false stops the transfer.
        std::function<bool(std::optional<qint64> contentLength)> started;
        // Each piece of the body; false stops the transfer.
        std::function<bool(QByteArrayView chunk)> data;
        // Exactly once, last; after a stop it carries an error.
        std::function<void(std::expected<void, QString> result)> finished;
    };
    virtual ~Transport() = default;
    virtual void get(const QUrl &url, Handlers handlers) = 0;
};

class NetworkTransport : public QObject, public Transport {
    Q_OBJECT
public:
    explicit NetworkTransport(QObject *parent = nullptr);
    ~NetworkTransport() override;
    void get(const QUrl &url, Handlers handlers) override;

    // A transfer that receives nothing for this long fails.
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }

private:
    QNetworkAccessManager m_nam;
    QList<QPointer<QNetworkReply>> m_replies;
    int m_stallTimeoutMs = 30000;
};

} // namespace orvo::update
