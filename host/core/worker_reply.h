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

// The worker's reply line carries this mark in front of its JSON (a record separator on either
// side of a word), so that what a script writes to the console itself (Write-Host, warnings) is
// never taken for its reply. The worker loop writes the same characters.
inline constexpr char kReplyMark[] = "\x1E"
                                     "orvo-reply"
                                     "\x1E";

// {"script": Base64 of the UTF-8 script, "env": {...}} and a newline.
QByteArray workerRequestLine(const QString &script, const EnvMap &env);

// What follows the reply mark in a line of the worker's output; nothing when the line has no mark
// (other output of the script, to be skipped).
std::optional<QByteArrayView> markedReply(QByteArrayView line);

// The result carried by the JSON of one reply, or nothing when it is not JSON.
std::optional<RunResult> parseWorkerReply(QByteArrayView json);

} // namespace orvo::pc
