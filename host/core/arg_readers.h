#pragma once
// Readers for the members of a PC tool's `args`. Any JSON value that is not an object reads like
// an object without members.
#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>

namespace orvo::pc {

// The white space trimmed off tool arguments: Unicode White_Space and the byte-order mark. The
// page trims with the same set (ui/pc/args.ts, listed in contract/tool-arguments.json): the value
// the owner's approval rule and the action label judge must be the value the host runs.
bool isTrimmedSpace(char16_t c);

// Leading and trailing white space (isTrimmedSpace) removed; white space inside stays.
QString trimText(const QString &text);

// Number of Unicode scalar values (a surrogate pair counts once).
qsizetype scalarCount(QStringView text);

bool hasMember(const QJsonValue &args, const QString &name);

// A JSON string that is not empty after trimming, trimmed; else "missing {name}". A text with
// U+0000 is refused the same way.
std::expected<QString, QString> readRequiredText(const QJsonValue &args, const QString &name);

// A JSON string, trimmed; anything else is the empty text. A text with U+0000 fails with
// "missing {name}".
std::expected<QString, QString> readOptionalText(const QJsonValue &args, const QString &name);

// A position on the 0..1000 grid: a JSON number or a string holding a decimal number.
// Fails with "missing {name} (0-1000)" or "{name} must be between 0 and 1000".
std::expected<double, QString> readCoordinate(const QJsonValue &args, const QString &name);

// The shortest decimal form without exponent (500, 12.5).
QString formatCoordinate(double value);

// "1" for the JSON boolean true, otherwise "0".
QString readFlag(const QJsonValue &args, const QString &name);

// A JSON non-negative integer; 0 counts as 1, larger values are capped; anything else is 5.
int readCount(const QJsonValue &args, const QString &name, int cap);

// Parses a decimal number such as "250", "-3", "12.5" or "1e2" (no hex, no inf/nan).
std::optional<double> parseDecimal(QStringView text);

} // namespace orvo::pc
