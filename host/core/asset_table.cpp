#include "asset_table.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <brotli/decode.h>

Q_LOGGING_CATEGORY(lcAssets, "orvo.assets")

namespace orvo {

namespace {

struct TypeRow {
    std::string_view ext;
    std::string_view type;
};

constexpr TypeRow kTypes[] = {
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".wav", "audio/wav"},
    {".mp3", "audio/mpeg"},
    {".txt", "text/plain"},
    {".map", "application/json"},
    {".onnx", "application/octet-stream"},
};

} // namespace

QByteArray contentTypeForPath(std::string_view path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string ext(path.substr(dot));
    for (auto &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto &row : kTypes) {
        if (row.ext == ext)
            return QByteArray(row.type.data(), static_cast<qsizetype>(row.type.size()));
    }
    return "application/octet-stream";
}

QByteArray withPolicyMeta(const QByteArray &html, const QString &policy)
{
    QString escaped = policy.toHtmlEscaped();
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + escaped.toUtf8() + "\">";
    // Case-insensitive search for the opening <head ...> tag.
    const QByteArray lower = html.toLower();
    qsizetype at = lower.indexOf("<head");
    if (at >= 0) {
        const qsizetype close = html.indexOf('>', at);
        if (close >= 0) {
            QByteArray out = html;
            out.insert(close + 1, meta);
            return out;
        }
    }
    // No <head>: the policy still comes before any content.
    return meta + html;
}

QByteArray brotliDecode(const unsigned char *data, std::size_t size)
{
    BrotliDecoderState *state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return {};
    QByteArray out;
    std::size_t availIn = size;
    const uint8_t *nextIn = data;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    char buffer[65536];
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t availOut = sizeof buffer;
        auto *nextOut = reinterpret_cast<uint8_t *>(buffer);
        result = BrotliDecoderDecompressStream(state, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - availOut));
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return {};
    return out;
}

AssetTable::AssetTable(std::span<const AssetEntry> entries, QString policy)
    : m_entries(entries)
    , m_policy(std::move(policy))
{ }

static QString normalisePath(const QString &urlPath)
{
    QString path = urlPath;
    const qsizetype cut = path.indexOf(QLatin1Char('?'));
    if (cut >= 0)
        path.truncate(cut);
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("/index.html");
    return path;
}

bool AssetTable::contains(const QString &urlPath) const
{
    const QByteArray path = normalisePath(urlPath).toUtf8();
    for (const auto &e : m_entries) {
        if (e.path == std::string_view(path.constData(), static_cast<std::size_t>(path.size())))
            return true;
    }
    return false;
}

ServedAsset AssetTable::serve(const QString &urlPath) const
{
    const QString path = normalisePath(urlPath);
    const QByteArray key = path.toUtf8();
    const std::string_view keyView(key.constData(), static_cast<std::size_t>(key.size()));
    const AssetEntry *entry = nullptr;
    for (const auto &e : m_entries) {
        if (e.path == keyView) {
            entry = &e;
            break;
        }
    }
    if (!entry)
        return {404, "text/plain", "not found"};

    QByteArray body;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_decoded.constFind(path);
        if (it != m_decoded.constEnd())
            body = *it;
    }
    if (body.isNull()) {
        body = brotliDecode(entry->data, entry->size);
        if (body.isNull() && entry->size > 0) {
            qCWarning(lcAssets) << "embedded file is damaged:" << path;
            return {404, "text/plain", "not found"};
        }
        if (body.isNull())
            body = QByteArray("");
        const QByteArray type = contentTypeForPath(keyView);
        if (type == "text/html")
            body = withPolicyMeta(body, m_policy);
        QMutexLocker lock(&m_mutex);
        m_decoded.insert(path, body);
    }
    return {200, contentTypeForPath(keyView), body};
}

} // namespace orvo
