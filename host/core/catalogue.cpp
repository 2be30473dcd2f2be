#include "core/catalogue.h"

#include "core/arg_readers.h"
#include "core/key_table.h"
#include "core/pc_scripts.h"

#include <array>

namespace orvo::pc {
namespace {

inline constexpr auto kUnknownActionText = "unknown action %1";
inline constexpr auto kButtonText = "button must be left or right";
inline constexpr auto kDirectionText = "direction must be up or down";
inline constexpr auto kOnlyHttpText = "only http(s) links";
inline constexpr auto kTextTooLongText = "text too long (30000 characters max)";
inline constexpr auto kTaskTooLongText = "task too long";
inline constexpr auto kBadIdText = "bad id";
inline constexpr auto kPowerActionText = "action must be lock, sleep, restart, shutdown or cancel";
inline constexpr auto kMediaActionText = "action must be volume_up, volume_down, mute, play_pause, next or previous";
inline constexpr auto kTypedText = "typed";

inline constexpr qsizetype kMaxContentChars = 30000;
inline constexpr qsizetype kMaxTaskChars = 8000;
inline constexpr int kMaxScrollSteps = 30;
inline constexpr int kMaxVolumeSteps = 50;
inline constexpr int kWheelStep = 120;

using Plan = std::expected<ToolPlan, QString>;
using Args = QJsonValue;

QString fail(const char *text)
{
    return QString::fromLatin1(text);
}

ToolPlan scriptPlan(const char *scriptName, EnvMap env, int limit, bool screen = false)
{
    QString script = scriptText(scriptName);
    if (screen)
        script = scriptText("screen_prelude") + u'\n' + script;
    ToolPlan plan;
    plan.script = ScriptCall {std::move(script), std::move(env), limit};
    return plan;
}

// A required text straight into one variable.
Plan oneText(const Args &args, const char *argument, const char *variable, const char *scriptName, int limit,
    bool screen = false)
{
    auto value = readRequiredText(args, QString::fromLatin1(argument));
    if (!value)
        return std::unexpected(value.error());
    return scriptPlan(scriptName, {{QString::fromLatin1(variable), *value}}, limit, screen);
}

// x and y on the 0..1000 grid, into OV_X and OV_Y.
std::expected<void, QString> readPosition(const Args &args, EnvMap &env)
{
    for (const char *axis : {"x", "y"}) {
        auto v = readCoordinate(args, QString::fromLatin1(axis));
        if (!v)
            return std::unexpected(v.error());
        env.insert(QStringLiteral("OV_") + QString::fromLatin1(axis).toUpper(), formatCoordinate(*v));
    }
    return {};
}

std::expected<void, QString> readButtonAndDouble(const Args &args, EnvMap &env)
{
    const auto button = readOptionalText(args, QStringLiteral("button"));
    if (!button || (!button->isEmpty() && *button != u"left" && *button != u"right"))
        return std::unexpected(fail(kButtonText));
    env.insert(QStringLiteral("OV_BUTTON"), button->isEmpty() ? QStringLiteral("left") : *button);
    env.insert(QStringLiteral("OV_DOUBLE"), readFlag(args, QStringLiteral("double")));
    return {};
}

Plan pointer(const Args &args, const char *act)
{
    EnvMap env;
    if (auto r = readPosition(args, env); !r)
        return std::unexpected(r.error());
    if (auto r = readButtonAndDouble(args, env); !r)
        return std::unexpected(r.error());
    env.insert(QStringLiteral("OV_ACT"), QString::fromLatin1(act));
    return scriptPlan("mouse", std::move(env), kShortLimitSeconds, true);
}

Plan toolOpen(const Args &a, qint64)
{
    return oneText(a, "target", "OV_NAME", "open", kStandardLimitSeconds);
}

Plan toolOpenUrl(const Args &a, qint64)
{
    auto url = readRequiredText(a, QStringLiteral("url"));
    if (!url)
        return std::unexpected(url.error());
    if (!url->startsWith(u"https://") && !url->startsWith(u"http://"))
        return std::unexpected(fail(kOnlyHttpText));
    return scriptPlan("open_url", {{QStringLiteral("OV_URL"), *url}}, kStandardLimitSeconds);
}

Plan toolSearchFiles(const Args &a, qint64)
{
    auto query = readRequiredText(a, QStringLiteral("query"));
    if (!query)
        return std::unexpected(query.error());
    auto folder = readOptionalText(a, QStringLiteral("folder"));
    if (!folder)
        return std::unexpected(folder.error());
    return scriptPlan("search_files", {{QStringLiteral("OV_QUERY"), *query}, {QStringLiteral("OV_FOLDER"), *folder}},
        kLongLimitSeconds);
}

Plan toolListFolder(const Args &a, qint64)
{
    return oneText(a, "path", "OV_FOLDER", "list_folder", kStandardLimitSeconds);
}

Plan toolReadTextFile(const Args &a, qint64)
{
    return oneText(a, "path", "OV_PATH", "read_text_file", kStandardLimitSeconds);
}

Plan toolWriteTextFile(const Args &a, qint64)
{
    auto path = readRequiredText(a, QStringLiteral("path"));
    if (!path)
        return std::unexpected(path.error());
    auto content = readOptionalText(a, QStringLiteral("content"));
    if (!content)
        return std::unexpected(content.error());
    if (scalarCount(*content) > kMaxContentChars)
        return std::unexpected(fail(kTextTooLongText));
    return scriptPlan("write_text_file", {{QStringLiteral("OV_PATH"), *path}, {QStringLiteral("OV_CONTENT"), *content}},
        kStandardLimitSeconds);
}

Plan toolTypeText(const Args &a, qint64)
{
    auto plan = oneText(a, "text", "OV_TEXT", "set_clipboard", kShortLimitSeconds);
    if (!plan)
        return plan;
    plan->pauseBeforeKeysMs = kPasteDelayMs;
    plan->chords.push_back({kVkControl, kVkV});
    plan->keysResult = fail(kTypedText);
    return plan;
}

Plan toolPressKeys(const Args &a, qint64)
{
    auto keys = readRequiredText(a, QStringLiteral("keys"));
    if (!keys)
        return std::unexpected(keys.error());
    auto codes = parseKeys(*keys);
    if (!codes)
        return std::unexpected(codes.error());
    ToolPlan plan;
    plan.chords.push_back(std::move(*codes));
    plan.keysResult = QStringLiteral("pressed %1").arg(*keys);
    return plan;
}

Plan toolMediaControl(const Args &a, qint64)
{
    auto action = readRequiredText(a, QStringLiteral("action"));
    if (!action)
        return std::unexpected(action.error());
    const auto vk = mediaKeyFor(*action);
    if (!vk)
        return std::unexpected(fail(kMediaActionText));
    const int times = readCount(a, QStringLiteral("times"), kMaxVolumeSteps);
    const bool volume = *action == u"volume_up" || *action == u"volume_down";
    ToolPlan plan;
    plan.chords.assign(static_cast<std::size_t>(volume ? times : 1), {*vk});
    plan.keysResult = QStringLiteral("%1 done").arg(*action);
    return plan;
}

Plan toolScreenshot(const Args &, qint64)
{
    ToolPlan plan = scriptPlan("screenshot", {}, kStandardLimitSeconds, true);
    plan.screenPicture = true;
    return plan;
}

Plan toolClick(const Args &a, qint64)
{
    return pointer(a, "click");
}

Plan toolMoveMouse(const Args &a, qint64)
{
    return pointer(a, "move_mouse");
}

Plan toolScroll(const Args &a, qint64)
{
    const QString direction = readOptionalText(a, QStringLiteral("direction")).value_or(QString());
    if (direction != u"up" && direction != u"down")
        return std::unexpected(fail(kDirectionText));
    const int amount = readCount(a, QStringLiteral("amount"), kMaxScrollSteps);
    EnvMap env;
    env.insert(QStringLiteral("OV_ACT"), QStringLiteral("scroll"));
    env.insert(QStringLiteral("OV_WHEEL"), QString::number((direction == u"up" ? kWheelStep : -kWheelStep) * amount));
    if (hasMember(a, QStringLiteral("x"))) {
        if (auto r = readPosition(a, env); !r)
            return std::unexpected(r.error());
    }
    if (auto r = readButtonAndDouble(a, env); !r)
        return std::unexpected(r.error());
    return scriptPlan("mouse", std::move(env), kShortLimitSeconds, true);
}

Plan toolFocusWindow(const Args &a, qint64)
{
    return oneText(a, "name", "OV_NAME", "focus_window", kShortLimitSeconds, true);
}

Plan toolListWindows(const Args &, qint64)
{
    return scriptPlan("list_windows", {}, kStandardLimitSeconds);
}

Plan toolCloseApp(const Args &a, qint64)
{
    return oneText(a, "name", "OV_NAME", "close_app", kStandardLimitSeconds);
}

Plan toolSystemInfo(const Args &, qint64)
{
    return scriptPlan("system_info", {}, kStandardLimitSeconds);
}

Plan toolPower(const Args &a, qint64)
{
    auto action = readRequiredText(a, QStringLiteral("action"));
    if (!action)
        return std::unexpected(action.error());
    static constexpr std::array<std::pair<const char16_t *, const char *>, 5> kActions {{
        {u"lock", "power_lock"},
        {u"sleep", "power_sleep"},
        {u"restart", "power_restart"},
        {u"shutdown", "power_shutdown"},
        {u"cancel", "power_cancel"},
    }};
    for (const auto &[name, script] : kActions) {
        if (*action == QStringView(name))
            return scriptPlan(script, {}, kStandardLimitSeconds);
    }
    return std::unexpected(fail(kPowerActionText));
}

Plan toolRunCommand(const Args &a, qint64)
{
    return oneText(a, "command", "OV_CMD", "run_command", kLongLimitSeconds);
}

Plan toolCodeTask(const Args &a, qint64 nowMs)
{
    auto folder = readOptionalText(a, QStringLiteral("folder"));
    if (!folder)
        return std::unexpected(folder.error());
    auto task = readRequiredText(a, QStringLiteral("task"));
    if (!task)
        return std::unexpected(task.error());
    const QString push = readFlag(a, QStringLiteral("allow_push"));
    if (scalarCount(*task) > kMaxTaskChars)
        return std::unexpected(fail(kTaskTooLongText));
    return scriptPlan("code_task",
        {{QStringLiteral("OV_FOLDER"), *folder}, {QStringLiteral("OV_TASK"), *task}, {QStringLiteral("OV_PUSH"), push},
            {QStringLiteral("OV_ID"), QString::number(nowMs < 0 ? 0 : nowMs)},
            {QStringLiteral("OV_RUNNER"), scriptText("runner")}},
        kStandardLimitSeconds);
}

Plan toolCodeTaskStatus(const Args &a, qint64)
{
    auto id = readRequiredText(a, QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    for (QChar c : *id) {
        if (c < u'0' || c > u'9')
            return std::unexpected(fail(kBadIdText));
    }
    return scriptPlan("code_task_status", {{QStringLiteral("OV_ID"), *id}}, kStandardLimitSeconds);
}

Plan toolCodePreview(const Args &a, qint64)
{
    return oneText(a, "folder", "OV_FOLDER", "code_preview", kPreviewLimitSeconds);
}

struct Tool {
    const char16_t *name;
    Plan (*plan)(const Args &, qint64);
};

constexpr std::array kTools {
    Tool {u"open", toolOpen},
    Tool {u"open_url", toolOpenUrl},
    Tool {u"search_files", toolSearchFiles},
    Tool {u"list_folder", toolListFolder},
    Tool {u"read_text_file", toolReadTextFile},
    Tool {u"write_text_file", toolWriteTextFile},
    Tool {u"type_text", toolTypeText},
    Tool {u"press_keys", toolPressKeys},
    Tool {u"media_control", toolMediaControl},
    Tool {u"screenshot", toolScreenshot},
    Tool {u"click", toolClick},
    Tool {u"move_mouse", toolMoveMouse},
    Tool {u"scroll", toolScroll},
    Tool {u"focus_window", toolFocusWindow},
    Tool {u"list_windows", toolListWindows},
    Tool {u"close_app", toolCloseApp},
    Tool {u"system_info", toolSystemInfo},
    Tool {u"power", toolPower},
    Tool {u"run_command", toolRunCommand},
    Tool {u"code_task", toolCodeTask},
    Tool {u"code_task_status", toolCodeTaskStatus},
    Tool {u"code_preview", toolCodePreview},
};

} // namespace

std::expected<ToolPlan, QString> planTool(const QString &name, const QJsonValue &args, qint64 nowMs)
{
    for (const auto &tool : kTools) {
        if (name == QStringView(tool.name))
            return tool.plan(args, nowMs);
    }
    return std::unexpected(QString::fromLatin1(kUnknownActionText).arg(name));
}

QStringList toolNames()
{
    QStringList names;
    for (const auto &tool : kTools)
        names << QString::fromUtf16(tool.name);
    return names;
}

} // namespace orvo::pc
