#pragma once
// Decoding of the page's command arguments. Everything here is plain data in, value or
// rejection text out, so the Qt layer only routes.
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>

namespace orvo {

struct PcToolRequest {
    QString name;
    QJsonValue args;
};

// `pc_tool` needs both keys and a string `name`; the rejection names the key at fault.
std::expected<PcToolRequest, QString> decodePcToolRequest(const QJsonValue &payload);

// An argument exactly equal to "--hidden", in any position, starts the program in the tray.
bool hasHiddenFlag(const QStringList &arguments);

// `window.setAlwaysOnTop` {on: boolean}.
std::expected<bool, QString> decodeAlwaysOnTop(const QJsonValue &payload);

// `opener.openUrl` {url}: only web, mail and phone-number links leave the program.
std::expected<QUrl, QString> decodeOpenUrl(const QJsonValue &payload);

// Whether a link may be handed to the system's opener (http, https, mailto, and tel: with
// an optional "+" and digits only).
bool isExternalLink(const QUrl &url);

} // namespace orvo
