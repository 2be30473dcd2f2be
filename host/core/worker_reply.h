#pragma once
// The JSON lines between the host and the PowerShell worker.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <expected>
#include <optional>

namespace orvo::pc {

using EnvMap = QMap<QString, QString>;
using RunResult = std::expected<QString, QString>;

inline constexpr auto kDoneText = "done";
inline constexpr auto kFailedText = "failed";

// {"script": Base64 of the UTF-8 script, "env": {...}} and a newline.
QByteArray workerRequestLine(const QString &script, const EnvMap &env);

// The result carried by one reply line, or nothing when the line is not JSON.
std::optional<RunResult> parseWorkerReply(QByteArrayView line);

} // namespace orvo::pc
