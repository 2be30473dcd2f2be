#pragma once
// The front end's built files, stored Brotli-compressed inside the program, served by URL path.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <cstddef>
#include <span>
#include <string_view>

namespace orvo {

struct AssetEntry {
    std::string_view path; // "/index.html", "/assets/index-1a2b3c.js"
    const unsigned char *data;
    std::size_t size; // compressed size
};

struct ServedAsset {
    int status = 404; // 200 or 404
    QByteArray contentType;
    QByteArray body;
};

// Content type of a file by its extension; unknown extensions are served as octet streams.
QByteArray contentTypeForPath(std::string_view path);

// Puts the policy into an HTML page as the first element of <head>, so it governs every script.
QByteArray withPolicyMeta(const QByteArray &html, const QString &policy);

// Brotli-decodes one buffer; an empty result means the data was not valid Brotli.
QByteArray brotliDecode(const unsigned char *data, std::size_t size);

class AssetTable {
public:
    AssetTable(std::span<const AssetEntry> entries, QString policy);

    // Thread-safe. "/" is the start page; query and fragment are not part of the path.
    ServedAsset serve(const QString &urlPath) const;
    bool contains(const QString &urlPath) const;

private:
    std::span<const AssetEntry> m_entries;
    QString m_policy;
    mutable QMutex m_mutex;
    mutable QHash<QString, QByteArray> m_decoded;
};

} // namespace orvo
