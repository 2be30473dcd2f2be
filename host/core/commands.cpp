#include "commands.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace orvo {

std::expected<PcToolRequest, QString> decodePcToolRequest(const QJsonValue &payload)
{
    if (!payload.isObject())
        return std::unexpected(QStringLiteral("invalid pc_tool request: expected an object with keys name and args"));
    const QJsonObject obj = payload.toObject();
    if (!obj.contains(QLatin1String("name")))
        return std::unexpected(QStringLiteral("invalid pc_tool request: missing required key name"));
    if (!obj.value(QLatin1String("name")).isString())
        return std::unexpected(QStringLiteral("invalid pc_tool request: key name must be a string"));
    if (!obj.contains(QLatin1String("args")))
        return std::unexpected(QStringLiteral("invalid pc_tool request: missing required key args"));
    return PcToolRequest {obj.value(QLatin1String("name")).toString(), obj.value(QLatin1String("args"))};
}

bool hasHiddenFlag(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--hidden"), Qt::CaseSensitive);
}

std::expected<bool, QString> decodeAlwaysOnTop(const QJsonValue &payload)
{
    const QJsonValue on = payload.toObject().value(QLatin1String("on"));
    if (!on.isBool())
        return std::unexpected(QStringLiteral("invalid window.setAlwaysOnTop request: key on must be a boolean"));
    return on.toBool();
}

bool isExternalLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    if (scheme == QLatin1String("tel")) {
        // The dialler gets a bare number only: "+" and digits, nothing it could read as options.
        static const QRegularExpression number(QStringLiteral("^\\+?[0-9]+$"));
        return !url.hasQuery() && !url.hasFragment() && url.authority().isEmpty()
            && number.match(url.path(QUrl::FullyEncoded)).hasMatch();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::expected<QUrl, QString> decodeOpenUrl(const QJsonValue &payload)
{
    const QJsonValue value = payload.toObject().value(QLatin1String("url"));
    if (!value.isString())
        return std::unexpected(QStringLiteral("invalid opener.openUrl request: key url must be a string"));
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!isExternalLink(url))
        return std::unexpected(QStringLiteral("not a web, mail or phone link: ") + value.toString());
    return url;
}

} // namespace orvo
