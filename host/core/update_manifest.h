#pragma once
// The release manifest (latest.json) and the decision whether it names a newer release.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

namespace orvo::update {

// Platform members of the manifest; the program passes the one it runs on.
inline constexpr const char *kPlatformWindows = "windows-x86_64";
inline constexpr const char *kPlatformLinux = "linux-x86_64";

struct Manifest {
    QString version;
    std::optional<QString> notes;
    std::optional<QString> pubDate;
    QUrl url; // installer of the requested platform
    QString signature; // its detached minisign signature (file text or its Base64)
};

// What the page receives from a check, plus what the install step needs.
struct UpdateInfo {
    QString version;
    std::optional<QString> notes;
    std::optional<QString> pubDate;
    QUrl url;
    QString signature;
};

// Parses the manifest and picks the platform member; any missing member or wrong type fails.
std::expected<Manifest, QString> parseManifest(const QByteArray &json, const QString &platformKey);

// An update exists when the manifest's version is greater than the running one.
std::expected<std::optional<UpdateInfo>, QString> decide(const Manifest &manifest, const QString &runningVersion);

// The page's view of an update: {version, notes, pubDate} (notes and pubDate may be null).
QJsonObject toJson(const UpdateInfo &info);

} // namespace orvo::update
