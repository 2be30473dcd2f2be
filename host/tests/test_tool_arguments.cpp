// The host's reading of the arguments the page's approval rule and action labels also read, case
// by case from contract/tool-arguments.json; ui/pc/toolArguments.test.ts runs the same cases
// against the page. A choice runs only as the member the page judged, or not at all.
#include "core/arg_readers.h"
#include "core/catalogue.h"
#include "core/pc_scripts.h"

#include "pc_printers.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace orvo::pc;

namespace {

struct Table {
    std::set<char16_t> trimmed;
    std::set<char16_t> kept;
    QJsonArray choices;
};

std::set<char16_t> codePoints(const QJsonValue &list)
{
    std::set<char16_t> out;
    for (const auto &v : list.toArray())
        out.insert(static_cast<char16_t>(v.toString().toUInt(nullptr, 16)));
    return out;
}

const Table &table()
{
    static const Table t = [] {
        QFile f(QStringLiteral(ORVO_REPO_ROOT "/contract/tool-arguments.json"));
        if (!f.open(QIODevice::ReadOnly))
            return Table {};
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        return Table {codePoints(o.value("trimmed")), codePoints(o.value("kept")), o.value("choices").toArray()};
    }();
    return t;
}

// Whether a plan of `tool` acts as its member `member`.
bool actsAs(const QString &tool, const ToolPlan &plan, const QString &member)
{
    const EnvMap env = plan.script ? plan.script->env : EnvMap {};
    if (tool == u"power")
        return plan.script && plan.script->script == scriptText(("power_" + member).toStdString());
    if (tool == u"media_control")
        return plan.keysResult == member + " done";
    if (tool == u"click")
        return env.value("OV_BUTTON") == member;
    if (tool == u"scroll")
        return env.contains("OV_WHEEL") && env.value("OV_WHEEL").startsWith(u'-') == (member == u"down");
    ADD_FAILURE() << "no reading for " << tool.toStdString();
    return false;
}

// Which member the host acts on for `value`, or nothing when it refuses the call.
std::optional<QString> hostReading(const QString &tool, const QJsonObject &choice, const QString &value)
{
    QJsonObject args {{choice.value("argument").toString(), value}};
    if (tool == u"click") {
        args.insert("x", 500);
        args.insert("y", 500);
    }
    const auto plan = planTool(tool, args, 0);
    if (!plan)
        return std::nullopt;
    for (const auto &m : choice.value("members").toArray()) {
        if (actsAs(tool, *plan, m.toString()))
            return m.toString();
    }
    ADD_FAILURE() << "the host ran " << tool.toStdString() << " as none of its members";
    return QStringLiteral("?");
}

TEST(ToolArguments, TheSharedTableIsRead)
{
    EXPECT_EQ(table().trimmed.size(), 26u);
    EXPECT_FALSE(table().kept.empty());
    EXPECT_EQ(table().choices.size(), 4);
}

// Every UTF-16 code unit: trimmed at either end exactly when the table lists it.
TEST(ToolArguments, TrimmingIsExactlyTheSharedSet)
{
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const auto c = static_cast<char16_t>(u);
        const QString ch(QChar {c});
        const bool listed = table().trimmed.contains(c);
        EXPECT_EQ(isTrimmedSpace(c), listed) << std::hex << int(c);
        EXPECT_EQ(trimText(ch + "x" + ch + ch), listed ? QStringLiteral("x") : ch + "x" + ch + ch)
            << std::hex << int(c);
        EXPECT_EQ(trimText("a" + ch + "b"), "a" + ch + "b") << "white space inside stays";
    }
}

// Each member with a trimmed or a kept character before it, after it or on both sides: the host
// runs that member after trimming, and refuses whatever is still padded.
TEST(ToolArguments, ChoicesAreExactMembersAfterTheSharedTrimming)
{
    std::set<char16_t> pads = table().trimmed;
    pads.insert(table().kept.begin(), table().kept.end());
    for (const auto &c : table().choices) {
        const QJsonObject choice = c.toObject();
        const QString tool = choice.value("tool").toString();
        for (const auto &m : choice.value("members").toArray()) {
            const QString member = m.toString();
            EXPECT_EQ(hostReading(tool, choice, member), member);
            EXPECT_EQ(hostReading(tool, choice, member.toUpper()), std::nullopt) << "compared exactly";
            for (char16_t pad : pads) {
                const QString p(QChar {pad});
                const bool trimmed = table().trimmed.contains(pad);
                for (const QString &value : {p + member, member + p, p + member + p + p}) {
                    EXPECT_EQ(hostReading(tool, choice, value), trimmed ? std::optional(member) : std::nullopt)
                        << tool.toStdString() << " " << std::hex << int(pad) << " " << member.toStdString();
                }
            }
        }
        // A value of white space alone is the empty value: its stand-in member where there is one.
        const auto blank = choice.contains("blank") ? std::optional(choice.value("blank").toString()) : std::nullopt;
        for (char16_t pad : table().trimmed)
            EXPECT_EQ(hostReading(tool, choice, QString(QChar {pad})), blank)
                << tool.toStdString() << std::hex << int(pad);
    }
}

// code_task's folder: white space alone is no folder (the work folder), a kept character is one.
TEST(ToolArguments, BlankCodeTaskFolderIsTheWorkFolder)
{
    std::set<char16_t> pads = table().trimmed;
    pads.insert(table().kept.begin(), table().kept.end());
    for (char16_t pad : pads) {
        const QString p(QChar {pad});
        const auto plan = planTool(QStringLiteral("code_task"), QJsonObject {{"task", "t"}, {"folder", p}}, 0);
        ASSERT_TRUE(plan && plan->script) << std::hex << int(pad);
        EXPECT_EQ(plan->script->env.value("OV_FOLDER"), table().trimmed.contains(pad) ? QString() : p)
            << std::hex << int(pad);
    }
}

} // namespace
