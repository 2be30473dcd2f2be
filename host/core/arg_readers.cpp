/*
 * Reads and validates tool arguments from a JSON value, turning each one into a value for the
 * scripts or into an error message. Every reader looks members up through one helper that treats a
 * non-object as having none. Text is trimmed of Unicode whitespace and refused if it holds U+0000.
 * Coordinates come as JSON numbers or as strictly parsed decimal strings, while flags and counts
 * fall back to fixed values instead of failing.
 */
#include "core/arg_readers.h"

#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <string>

namespace orvo::pc {
namespace {

QJsonValue member(const QJsonValue &args, const QString &name)
{
    if (!args.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return args.toObject().value(name);
}

inline constexpr int kDefaultCount = 5;

// Also the answer to a text with U+0000: tool arguments travel as environment variables, where a
// NUL ends the value (and, in a Windows environment block, starts a variable of its own).
QString missingText(const QString &name)
{
    return QStringLiteral("missing %1").arg(name);
}

} // namespace

bool isTrimmedSpace(char16_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000
        || c == 0xFEFF;
}

QString trimText(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Trims whole code units from both ends. Every trimmed character lies in the basic plane, so a
    // surrogate pair is never split.
    while (first < last && isTrimmedSpace(text[first].unicode()))
        ++first;
    while (last > first && isTrimmedSpace(text[last - 1].unicode()))
        --last;
    return text.mid(first, last - first);
}

qsizetype scalarCount(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair counts as one scalar, and a lone surrogate also counts as one,
        // e.g. "a😀" is three code units but two scalars.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

bool hasMember(const QJsonValue &args, const QString &name)
{
    return args.isObject() && args.toObject().contains(name);
}

std::expected<QString, QString> readRequiredText(const QJsonValue &args, const QString &name)
{
    const QJsonValue v = member(args, name);
    if (v.isString()) {
        QString text = trimText(v.toString());
        // Whitespace-only text trims to empty and fails just like an absent member.
        if (!text.isEmpty() && !text.contains(QChar(0)))
            return text;
    }
    return std::unexpected(missingText(name));
}

std::expected<QString, QString> readOptionalText(const QJsonValue &args, const QString &name)
{
    const QJsonValue v = member(args, name);
    // An absent member, or one of another type, gives empty text rather than an error.
    if (!v.isString())
        return QString();
    QString text = trimText(v.toString());
    if (text.contains(QChar(0)))
        return std::unexpected(missingText(name));
    return text;
}

std::optional<double> parseDecimal(QStringView text)
{
    const std::string ascii = text.toString().toStdString();
    if (ascii.empty())
        return std::nullopt;
    // Only sign, digits, one point and an exponent: from_chars alone would accept "inf" and "nan".
    for (char c : ascii) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed)
            return std::nullopt;
    }
    const char *first = ascii.data();
    const char *last = first + ascii.size();
    // from_chars does not accept a leading '+', so one is skipped here. A second sign right after
    // it, as in "+-5", is refused.
    if (*first == '+')
        ++first;
    if (first != last && (*first == '+' || *first == '-') && first != ascii.data())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be consumed, so "1.2.3" fails here, and a value such as "1e999" fails as
    // out of range.
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::expected<double, QString> readCoordinate(const QJsonValue &args, const QString &name)
{
    const QJsonValue v = member(args, name);
    std::optional<double> value;
    if (v.isDouble())
        value = v.toDouble();
    else if (v.isString())
        value = parseDecimal(trimText(v.toString()));
    if (!value || !std::isfinite(*value))
        return std::unexpected(QStringLiteral("missing %1 (0-1000)").arg(name));
    if (*value < 0 || *value > 1000)
        return std::unexpected(QStringLiteral("%1 must be between 0 and 1000").arg(name));
    // Turns -0 into 0, so the formatted coordinate never starts with a minus sign.
    return *value == 0 ? 0.0 : *value; // no "-0"
}

QString formatCoordinate(double value)
{
    char buffer[64];
    // Fixed notation without a precision gives the shortest digits that read back exactly, e.g.
    // 12.5 becomes "12.5" and 1000 becomes "1000".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(value, 'f');
    return QString::fromLatin1(buffer, end - buffer);
}

QString readFlag(const QJsonValue &args, const QString &name)
{
    const QJsonValue v = member(args, name);
    // Only a JSON true gives "1"; the string "true" or any number gives "0".
    return v.isBool() && v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

int readCount(const QJsonValue &args, const QString &name, int cap)
{
    const QJsonValue v = member(args, name);
    if (!v.isDouble())
        return kDefaultCount;
    const double d = v.toDouble();
    // Negative, fractional or non-finite counts fall back to 5, zero becomes 1, and larger values
    // are clamped, e.g. with cap 20 a count of 50 becomes 20.
    if (!std::isfinite(d) || d < 0 || std::floor(d) != d)
        return kDefaultCount;
    if (d == 0)
        return 1;
    return d > cap ? cap : static_cast<int>(d);
}

} // namespace orvo::pc
