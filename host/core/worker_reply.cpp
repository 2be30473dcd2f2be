/*
 * Builds the request line sent to the PowerShell worker and decodes its reply. The script travels
 * Base64-encoded inside a one-line JSON object. A reply line is found by its mark and turned into
 * a RunResult.
 */
#include "core/worker_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvo::pc {

QByteArray workerRequestLine(const QString &script, const EnvMap &env)
{
    QJsonObject vars;
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        vars.insert(it.key(), it.value());
    QJsonObject request;
    // Base64 keeps line breaks and quotes in the script from breaking the one-line framing; its
    // output is ASCII, so fromLatin1 reads it exactly.
    request.insert(QStringLiteral("script"), QString::fromLatin1(script.toUtf8().toBase64()));
    request.insert(QStringLiteral("env"), vars);
    QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

std::optional<QByteArrayView> markedReply(QByteArrayView line)
{
    // Output the script left without a line break comes first on the reply's line.
    const QByteArrayView mark(kReplyMark);
    const qsizetype at = line.indexOf(mark);
    if (at < 0)
        return std::nullopt;
    // For example "abc" + mark + "{...}" yields "{...}"; the first mark on the line wins.
    return line.sliced(at + mark.size());
}

std::optional<RunResult> parseWorkerReply(QByteArrayView json)
{
    QString text = QString::fromUtf8(json);
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text = text.trimmed();
    // Wrapped in brackets so that any JSON value (not only objects and arrays) parses.
    QJsonParseError error;
    QByteArray wrapped = text.toUtf8();
    wrapped.prepend('[');
    wrapped.append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    const QJsonValue reply = doc.array().at(0);
    const QJsonValue outValue = reply.toObject().value(QStringLiteral("out"));
    const QString out = outValue.isString() ? outValue.toString().trimmed() : QString();
    const QJsonValue ok = reply.toObject().value(QStringLiteral("ok"));
    // Only a JSON true under "ok" succeeds; a missing or non-boolean ok, or a reply that is not an
    // object (such as 42), fails with out, or "failed" when out is empty.
    if (ok.isBool() && ok.toBool())
        return RunResult(out.isEmpty() ? QString::fromLatin1(kDoneText) : out);
    return RunResult(std::unexpected(out.isEmpty() ? QString::fromLatin1(kFailedText) : out));
}

} // namespace orvo::pc
