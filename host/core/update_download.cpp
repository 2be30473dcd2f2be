/*
 * Writes one download into a newly created file with a byte limit and reports its progress, and
 * turns those progress events into the page's JSON. DownloadFile expects start, then any number of
 * append calls, then finish. Every refusal after the file exists calls discard, which sets
 * m_failed so later calls answer "not in progress" and removes the file. The destructor discards
 * unless keep() was called, so a finished but unkept download is deleted too.
 */
#include "core/update_download.h"

namespace orvo::update {

QJsonObject toJson(const ProgressEvent &event)
{
    QJsonObject o;
    switch (event.kind) {
    case ProgressEvent::Kind::Started:
        o.insert(QStringLiteral("event"), QStringLiteral("Started"));
        if (event.contentLength)
            o.insert(QStringLiteral("contentLength"), static_cast<double>(*event.contentLength));
        break;
    case ProgressEvent::Kind::Progress:
        o.insert(QStringLiteral("event"), QStringLiteral("Progress"));
        o.insert(QStringLiteral("chunkLength"), static_cast<double>(event.chunkLength));
        break;
    case ProgressEvent::Kind::Finished:
        o.insert(QStringLiteral("event"), QStringLiteral("Finished"));
        break;
    }
    return o;
}

DownloadFile::DownloadFile(QString filePath, qint64 maxBytes, EventSink onEvent)
    : m_path(std::move(filePath))
    , m_max(maxBytes)
    , m_onEvent(std::move(onEvent))
    , m_file(m_path)
{ }

DownloadFile::~DownloadFile()
{
    if (!m_keep)
        discard();
}

std::expected<void, QString> DownloadFile::start(std::optional<qint64> contentLength)
{
    if (m_started)
        return std::unexpected(QStringLiteral("download started twice"));
    m_started = true;
    // A stated length of zero is accepted; a refusal here happens before the file is opened, so
    // m_created stays false and nothing is ever removed.
    if (contentLength && (*contentLength < 0 || *contentLength > m_max)) {
        m_failed = true;
        return std::unexpected(QStringLiteral("download is larger than the allowed %1 bytes").arg(m_max));
    }
    // NewOnly: never write into a file that someone else put there first.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_failed = true;
        return std::unexpected(QStringLiteral("cannot create %1: %2").arg(m_path, m_file.errorString()));
    }
    m_created = true;
    m_expected = contentLength;
    if (m_onEvent)
        m_onEvent({ProgressEvent::Kind::Started, contentLength, 0});
    return {};
}

std::expected<void, QString> DownloadFile::append(QByteArrayView chunk)
{
    if (!m_started || m_finished || m_failed || !m_file.isOpen())
        return std::unexpected(QStringLiteral("download is not in progress"));
    // An empty chunk writes nothing and sends no Progress event.
    if (chunk.isEmpty())
        return {};
    // With m_max 100, 90 bytes received and a 20-byte chunk, total is 110 and the download is
    // discarded before the chunk is written.
    const qint64 total = m_received + chunk.size();
    if (total > m_max) {
        discard();
        return std::unexpected(QStringLiteral("download is larger than the allowed %1 bytes").arg(m_max));
    }
    // Both limits are checked before writing, so the file never holds more than the limit or the
    // stated length.
    if (m_expected && total > *m_expected) {
        discard();
        return std::unexpected(QStringLiteral("download is longer than announced"));
    }
    if (m_file.write(chunk.data(), chunk.size()) != chunk.size()) {
        const QString why = m_file.errorString();
        discard();
        return std::unexpected(QStringLiteral("cannot write the download: %1").arg(why));
    }
    m_received = total;
    if (m_onEvent)
        m_onEvent({ProgressEvent::Kind::Progress, std::nullopt, chunk.size()});
    return {};
}

std::expected<void, QString> DownloadFile::finish()
{
    if (!m_started || m_finished || m_failed || !m_file.isOpen())
        return std::unexpected(QStringLiteral("download is not in progress"));
    // Without a stated length any received count is accepted, zero included.
    if (m_expected && m_received != *m_expected) {
        discard();
        return std::unexpected(QStringLiteral("download ended after %1 of %2 bytes").arg(m_received).arg(*m_expected));
    }
    if (!m_file.flush()) {
        discard();
        return std::unexpected(QStringLiteral("cannot write the download"));
    }
    m_file.close();
    m_finished = true;
    if (m_onEvent)
        m_onEvent({ProgressEvent::Kind::Finished, std::nullopt, 0});
    return {};
}

void DownloadFile::discard()
{
    m_failed = true;
    if (m_file.isOpen())
        m_file.close();
    // Only remove a file this object created.
    if (m_created) {
        QFile::remove(m_path);
        m_created = false;
    }
}

} // namespace orvo::update
