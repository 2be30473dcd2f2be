#pragma once
// Receives a download piece by piece into a file of its own, refuses anything larger than the
// allowed size, and reports Started / Progress / Finished as the page expects them.
#include <QByteArrayView>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace orvo::update {

struct ProgressEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength; // Started only; absent when the server did not say
    qint64 chunkLength = 0; // Progress only
};

// {event: "Started", contentLength?} / {event: "Progress", chunkLength} / {event: "Finished"}
QJsonObject toJson(const ProgressEvent &event);

class DownloadFile {
public:
    using EventSink = std::function<void(const ProgressEvent &)>;

    // filePath must not exist yet; its folder must.
    DownloadFile(QString filePath, qint64 maxBytes, EventSink onEvent);
    ~DownloadFile(); // removes the file unless keep() was called
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // Opens the file; a stated length above the limit is refused before any byte is written.
    std::expected<void, QString> start(std::optional<qint64> contentLength);
    // Appends one piece; refuses once the total would pass the limit or the stated length.
    std::expected<void, QString> append(QByteArrayView chunk);
    // Closes the file; a body shorter than the stated length is a failed download.
    std::expected<void, QString> finish();
    // Deletes what was written (failed download or failed verification).
    void discard();
    // The file stays after this object (it is about to be run).
    void keep() { m_keep = true; }

    const QString &path() const { return m_path; }
    qint64 received() const { return m_received; }

private:
    QString m_path;
    qint64 m_max;
    EventSink m_onEvent;
    QFile m_file;
    std::optional<qint64> m_expected;
    qint64 m_received = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_failed = false;
    bool m_keep = false;
    bool m_created = false;
};

} // namespace orvo::update
