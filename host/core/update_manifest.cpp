/*
 * Turns release manifest JSON into a Manifest for one platform, decides whether its version is
 * newer than the running one, and renders an update for the page. parseManifest stops at the first
 * problem and returns its message. decide parses both versions again and orders them with
 * semver::compare. toJson shows only version, notes and pubDate; the address and signature stay in
 * UpdateInfo for the install step.
 */
#include "core/update_manifest.h"

#include "core/semver.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace orvo::update {
namespace {

// A member that may be absent or null but, when present, must be text.
std::expected<std::optional<QString>, QString> optionalText(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    // Null counts as absent and gives an empty optional; a number, array or object fails.
    if (v.isUndefined() || v.isNull())
        return std::optional<QString> {};
    if (!v.isString())
        return std::unexpected(QStringLiteral("manifest member %1 is not text").arg(QLatin1String(name)));
    return std::optional<QString> {v.toString()};
}

std::expected<QString, QString> requiredText(const QJsonObject &o, const QString &where, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    // An empty string is treated like a missing member and gets the same message.
    if (!v.isString() || v.toString().isEmpty())
        return std::unexpected(QStringLiteral("%1 has no text member %2").arg(where, QLatin1String(name)));
    return v.toString();
}

} // namespace

std::expected<Manifest, QString> parseManifest(const QByteArray &json, const QString &platformKey)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("manifest is not JSON: %1").arg(error.errorString()));
    if (!doc.isObject())
        return std::unexpected(QStringLiteral("manifest is not a JSON object"));
    const QJsonObject root = doc.object();

    Manifest m;
    auto version = requiredText(root, QStringLiteral("manifest"), "version");
    if (!version)
        return std::unexpected(version.error());
    // The parsed Version is dropped; this only rejects text such as "v1.2.0" early, and the text
    // itself is what Manifest keeps.
    if (auto v = semver::parse(version->toStdString()); !v)
        return std::unexpected(QStringLiteral("manifest version \"%1\" is not a semantic version: %2")
                                   .arg(*version, QString::fromStdString(v.error())));
    m.version = *version;

    auto notes = optionalText(root, "notes");
    if (!notes)
        return std::unexpected(notes.error());
    m.notes = *notes;
    auto pubDate = optionalText(root, "pub_date");
    if (!pubDate)
        return std::unexpected(pubDate.error());
    m.pubDate = *pubDate;

    const QJsonValue platforms = root.value(QLatin1String("platforms"));
    if (!platforms.isObject())
        return std::unexpected(QStringLiteral("manifest has no platforms object"));
    const QJsonValue entry = platforms.toObject().value(platformKey);
    // A missing entry and a wrong type get different messages; a null entry is not undefined, so
    // it reaches the "is not an object" case.
    if (entry.isUndefined())
        return std::unexpected(QStringLiteral("manifest has no entry for %1").arg(platformKey));
    if (!entry.isObject())
        return std::unexpected(QStringLiteral("manifest entry for %1 is not an object").arg(platformKey));
    const QJsonObject platform = entry.toObject();
    const QString where = QStringLiteral("platform %1").arg(platformKey);

    auto url = requiredText(platform, where, "url");
    if (!url)
        return std::unexpected(url.error());
    // Any parse problem in strict mode leaves the URL invalid, which the next check refuses.
    m.url = QUrl(*url, QUrl::StrictMode);
    const QString scheme = m.url.scheme().toLower();
    // The scheme is lowercased first, so "HTTPS" passes; a file URL fails on its scheme, and an
    // address with no host fails as well.
    if (!m.url.isValid() || m.url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return std::unexpected(QStringLiteral("installer address \"%1\" is not a web address").arg(*url));

    auto signature = requiredText(platform, where, "signature");
    if (!signature)
        return std::unexpected(signature.error());
    m.signature = *signature;
    return m;
}

std::expected<std::optional<UpdateInfo>, QString> decide(const Manifest &manifest, const QString &runningVersion)
{
    const auto running = semver::parse(runningVersion.toStdString());
    if (!running)
        return std::unexpected(QStringLiteral("running version \"%1\" is not a semantic version").arg(runningVersion));
    const auto offered = semver::parse(manifest.version.toStdString());
    if (!offered)
        return std::unexpected(
            QStringLiteral("manifest version \"%1\" is not a semantic version").arg(manifest.version));
    // An equal or older offer is success with no update, not an error: offered "1.2.0+b7" against
    // running "1.2.0" compares equal because build is ignored, while "1.3.0-rc.1" against "1.2.0"
    // is greater and yields an update.
    if (semver::compare(*offered, *running) <= 0)
        return std::optional<UpdateInfo> {};
    return std::optional<UpdateInfo> {
        UpdateInfo {manifest.version, manifest.notes, manifest.pubDate, manifest.url, manifest.signature}};
}

QJsonObject toJson(const UpdateInfo &info)
{
    QJsonObject o;
    o.insert(QStringLiteral("version"), info.version);
    // Absent notes or date are written as JSON null rather than left out.
    o.insert(QStringLiteral("notes"), info.notes ? QJsonValue(*info.notes) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("pubDate"), info.pubDate ? QJsonValue(*info.pubDate) : QJsonValue(QJsonValue::Null));
    return o;
}

} // namespace orvo::update
