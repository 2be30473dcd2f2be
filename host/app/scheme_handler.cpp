/*
 * Registers the custom scheme before the application exists. Its one host serves only GET
 * requests, from the embedded asset table. Other hosts and methods fail as denied; paths the table
 * does not answer with 200 fail as not found.
 */
#include "scheme_handler.h"

#include "core/app_identity.h"

#include <QBuffer>
#include <QLoggingCategory>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

Q_LOGGING_CATEGORY(lcScheme, "orvo.scheme")

namespace orvo {

// Only a reference is kept, so the table passed in must outlive this handler.
SchemeHandler::SchemeHandler(const AssetTable &table, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_table(table)
{ }

void SchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(identity::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Marked secure and allowed local access and CORS.
    scheme.setFlags(
        QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(identity::kSchemeHost) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Any status other than 200 is reported to the page as not found.
    const ServedAsset asset = m_table.serve(url.path());
    if (asset.status != 200) {
        qCDebug(lcScheme) << "not found:" << url.path();
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Parented to the job, so it is freed along with the job.
    auto *buffer = new QBuffer(job);
    buffer->setData(asset.body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(asset.contentType, buffer);
}

} // namespace orvo
