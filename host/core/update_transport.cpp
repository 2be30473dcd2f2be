/*
 * Implements the network transport: each get sends one GET request and turns the reply's readyRead
 * and finished signals into the caller's started, data and finished handlers. A State object
 * shared by both slots records whether the response has started, whether a handler asked to stop,
 * and whether finished has run. That lets handlers see started once, then the data pieces, then
 * finished once. Replies are held as QPointers in m_replies so the destructor can abort the
 * transfers still running.
 */
#include "core/update_transport.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

Q_LOGGING_CATEGORY(lcUpdateNet, "orvo.update.net")

namespace orvo::update {

NetworkTransport::NetworkTransport(QObject *parent)
    : QObject(parent)
{ }

NetworkTransport::~NetworkTransport()
{
    // Nobody is left to hear about these transfers.
    for (const auto &reply : std::as_const(m_replies)) {
        if (reply) {
            reply->disconnect(this);
            reply->abort();
            delete reply.data();
        }
    }
}

void NetworkTransport::get(const QUrl &url, Handlers handlers)
{
    QNetworkRequest request(url);
    // Qt aborts a transfer that receives nothing for this many milliseconds (30000 unless
    // changed), and finished then reports it as a network error.
    request.setTransferTimeout(m_stallTimeoutMs);
    // Redirects are followed, except from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Byte counts must match Content-Length, so no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply *reply = m_nam.get(request);
    // Drops entries whose reply was already deleted, so the list holds only live transfers.
    m_replies.removeAll(nullptr);
    m_replies.append(reply);

    struct State {
        Handlers handlers;
        bool started = false;
        bool stopped = false;
        bool done = false;
    };
    // Both slots share this State, so the flags outlive this call and each slot sees what the
    // other set.
    auto state = std::make_shared<State>(State {std::move(handlers)});

    // A missing status (no HTTP response) counts as failure, as does any code outside 200–299,
    // such as 304 or 404.
    auto statusOk = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        return status.isValid() && code >= 200 && code < 300;
    };
    auto contentLength = [reply]() -> std::optional<qint64> {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return std::nullopt;
        return length.toLongLong();
    };
    // The stopped flag is set before abort, so readyRead ignores later bytes and finished reports
    // "transfer stopped" instead of the abort's own error.
    auto stop = [reply, state] {
        state->stopped = true;
        reply->abort(); // emits finished, which reports the stop
    };

    connect(reply, &QNetworkReply::readyRead, this, [reply, state, statusOk, contentLength, stop] {
        if (state->done || state->stopped)
            return;
        // The body of a non-2xx response is drained without reaching the handlers.
        if (!statusOk()) {
            reply->readAll(); // an error page; finished reports the status
            return;
        }
        // The started handler runs on the first readyRead of a 2xx response; returning false stops
        // the transfer before any data is handed over.
        if (!state->started) {
            state->started = true;
            if (state->handlers.started && !state->handlers.started(contentLength())) {
                stop();
                return;
            }
        }
        const QByteArray chunk = reply->readAll();
        if (state->handlers.data && !state->handlers.data(chunk))
            stop();
    });

    connect(reply, &QNetworkReply::finished, this, [this, reply, state, statusOk, contentLength] {
        // Uses deleteLater because this runs inside the reply's own signal, and the reply is still
        // read below.
        reply->deleteLater();
        m_replies.removeAll(reply);
        // This guard keeps finished from being reported twice for one reply.
        if (state->done)
            return;
        state->done = true;
        std::expected<void, QString> result;
        // Stopped is checked first because abort also leaves a network error on the reply.
        if (state->stopped) {
            result = std::unexpected(QStringLiteral("transfer stopped"));
        } else if (reply->error() != QNetworkReply::NoError) {
            result = std::unexpected(reply->errorString());
        } else if (!statusOk()) {
            result = std::unexpected(QStringLiteral("server answered %1")
                                         .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        } else {
            // An empty body never raises readyRead.
            if (!state->started) {
                state->started = true;
                if (state->handlers.started && !state->handlers.started(contentLength()))
                    result = std::unexpected(QStringLiteral("transfer stopped"));
            }
            // Bytes still buffered after the last readyRead; they are not passed on when started
            // refused the transfer.
            const QByteArray rest = reply->readAll();
            if (result && !rest.isEmpty() && state->handlers.data && !state->handlers.data(rest))
                result = std::unexpected(QStringLiteral("transfer stopped"));
        }
        if (!result)
            qCInfo(lcUpdateNet) << "GET" << reply->url().toDisplayString() << "failed:" << result.error();
        if (state->handlers.finished)
            state->handlers.finished(result);
    });
}

} // namespace orvo::update
