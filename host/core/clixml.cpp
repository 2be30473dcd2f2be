#include "core/clixml.h"

#include "core/worker_reply.h"

#include <QStringList>

namespace orvo::pc {
namespace {

inline constexpr QStringView kClixmlMark = u"#< CLIXML";
inline constexpr QStringView kErrorOpen = u"<S S=\"Error\">";
inline constexpr QStringView kClose = u"</S>";
inline constexpr QStringView kExceptionPrefix = u"Exception: ";

} // namespace

bool isClixml(QStringView errorText)
{
    return errorText.startsWith(kClixmlMark);
}

QString decodeClixmlErrors(QStringView clixml)
{
    QString joined;
    qsizetype at = clixml.indexOf(kErrorOpen);
    while (at >= 0) {
        const qsizetype start = at + kErrorOpen.size();
        const qsizetype next = clixml.indexOf(kErrorOpen, start);
        const QStringView part = clixml.mid(start, next < 0 ? -1 : next - start);
        const qsizetype close = part.indexOf(kClose);
        if (close >= 0)
            joined += part.left(close);
        at = next;
    }
    // Order matters: "&amp;" last, so "&amp;lt;" stays "&lt;".
    joined.replace(QStringLiteral("_x000D_"), QString());
    joined.replace(QStringLiteral("_x000A_"), QStringLiteral("\n"));
    joined.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    joined.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    joined.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    joined.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    joined.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return joined;
}

QString oneShotFailureText(const QString &standardOutput, const QString &standardError)
{
    const QString errorText = isClixml(standardError) ? decodeClixmlErrors(standardError) : standardError;
    for (QStringView line : QStringView(errorText).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        while (line.startsWith(kExceptionPrefix))
            line = line.mid(kExceptionPrefix.size());
        return line.trimmed().toString();
    }
    const QString out = standardOutput.trimmed();
    return out.isEmpty() ? QString::fromLatin1(kFailedText) : out;
}

} // namespace orvo::pc
