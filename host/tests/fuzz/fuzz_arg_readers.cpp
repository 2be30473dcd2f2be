// Any JSON as a tool's args: readers and tool checks must never crash, and what they accept must
// keep their promises (ranges, trimming, exact decimal form of coordinates).
#include "core/arg_readers.h"
#include "core/catalogue.h"
#include "core/key_table.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Wrapping in brackets lets any JSON value parse as the first array element, and bytes that
    // are not JSON become a string value, so every input reaches the readers.
    QByteArray wrapped = bytes;
    wrapped.prepend('[');
    wrapped.append(']');
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped);
    const QJsonValue args
        = doc.isArray() && !doc.array().isEmpty() ? doc.array().at(0) : QJsonValue(QString::fromUtf8(bytes));

    for (const char *name : {"x", "y"}) {
        const auto v = orvo::pc::readCoordinate(args, QString::fromLatin1(name));
        if (v) {
            // A coordinate that was read must lie in 0..1000 and survive formatCoordinate then
            // parseDecimal unchanged, written without an exponent or a minus sign.
            if (*v < 0 || *v > 1000)
                std::abort();
            const QString text = orvo::pc::formatCoordinate(*v);
            const auto back = orvo::pc::parseDecimal(text);
            if (!back || *back != *v || text.contains(u'e') || text.startsWith(u'-'))
                std::abort();
        }
    }
    for (const char *name : {"amount", "times"}) {
        // 30 is the upper bound passed in, and whatever the input, the count must come back within
        // 1..30.
        const int n = orvo::pc::readCount(args, QString::fromLatin1(name), 30);
        if (n < 1 || n > 30)
            std::abort();
    }
    for (const char *name : {"target", "keys", "url"}) {
        const auto t = orvo::pc::readRequiredText(args, QString::fromLatin1(name));
        if (t && (t->isEmpty() || orvo::pc::trimText(*t) != *t))
            std::abort();
        if (t) {
            // Each accepted text is also tried as a key combination, and a successful parse must
            // give one to four keys.
            const auto keys = orvo::pc::parseKeys(*t);
            if (keys && (keys->empty() || keys->size() > 4))
                std::abort();
        }
    }
    const QString flag = orvo::pc::readFlag(args, QStringLiteral("double"));
    if (flag != u"0" && flag != u"1")
        std::abort();

    for (const QString &tool : orvo::pc::toolNames()) {
        // A fixed clock keeps the plans repeatable. A refusal must carry a reason, and a planned
        // script may only set variables whose names start with OV_.
        const auto plan = orvo::pc::planTool(tool, args, 1700000000000);
        if (!plan && plan.error().isEmpty())
            std::abort();
        if (plan && plan->script) {
            for (auto it = plan->script->env.cbegin(); it != plan->script->env.cend(); ++it) {
                if (!it.key().startsWith(u"OV_"))
                    std::abort();
            }
        }
    }
    return 0;
}
