// The pc_tool dispatcher with a recording runner and a recording key sender.
#include "core/catalogue.h"
#include "core/dispatcher.h"
#include "core/pc_scripts.h"
#include "platform/key_sender.h"

#include "pc_printers.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

using namespace orvo::pc;

namespace {

// Fixed clock value given to every dispatcher in the table test. The expected OV_ID in the
// code_task rows is built from it with QString::number, so changing it changes those expectations
// too.
constexpr qint64 kNow = 1700000000123;

// One recorded runner call: the script text, its environment and the limit in seconds. The table
// test compares each field against a Row.
struct Call {
    QString script;
    EnvMap env;
    int limit;
};

// Records each call instead of running a script, and returns `reply` every time. When a row names
// no result, the table test expects the default "ran" to come back unchanged.
class FakeRunner final : public ScriptRunner {
public:
    // Tests set this to an std::unexpected error, or to an oversized text, to see how the
    // dispatcher passes failures and long results back.
    RunResult reply = QStringLiteral("ran");
    RunResult run(const QString &script, const EnvMap &env, int limitSeconds) override
    {
        // The lock lets CallsFromSeveralThreadsAtOnce push from sixteen threads at once. Tests
        // read `calls` only after every call has returned, so reads take no lock.
        std::lock_guard lock(m_mutex);
        calls.push_back({script, env, limitSeconds});
        return reply;
    }
    // Public so a test can inspect it, and clear it between the valid call and the NUL call.
    std::vector<Call> calls;

private:
    std::mutex m_mutex;
};

// One key transition as handed to the key sender. The defaulted == lets a whole recorded sequence
// be compared with EXPECT_EQ against chordEvents output.
struct KeyEvent {
    std::uint8_t vk;
    bool down;
    bool extended;
    bool operator==(const KeyEvent &) const = default;
};

// Records every key transition and reports success for each one. Because of this, the dispatcher
// in these tests never sees a send fail.
class FakeKeys final : public orvo::platform::KeySender {
public:
    bool sendKey(std::uint8_t vk, bool down, bool extended) override
    {
        std::lock_guard lock(m_mutex);
        events.push_back({vk, down, extended});
        return true;
    }
    std::vector<KeyEvent> events;

private:
    std::mutex m_mutex;
};

using Chords = std::vector<std::vector<std::uint8_t>>;

// Builds the transitions expected for a list of chords. For each chord, every key goes down in
// order and then comes up in reverse order, before the next chord starts. The extended flag is set
// for 0x5B and for 0x21 through 0x2E. Example: {{0x11, 0x56}} gives 0x11 down, 0x56 down, 0x56 up,
// 0x11 up, none of them extended. For {{0x12, 0x10, 0x22, 0x2E}}, 0x22 and 0x2E are marked
// extended both down and up.
std::vector<KeyEvent> chordEvents(const Chords &chords)
{
    std::vector<KeyEvent> out;
    for (const auto &chord : chords) {
        for (auto vk : chord)
            out.push_back({vk, true, vk == 0x5B || (vk >= 0x21 && vk <= 0x2E)});
        // Releasing in reverse means the keys pressed first, such as ctrl or alt, are let go last,
        // so they still apply to the key pressed after them.
        for (auto it = chord.rbegin(); it != chord.rend(); ++it)
            out.push_back({*it, false, *it == 0x5B || (*it >= 0x21 && *it <= 0x2E)});
    }
    return out;
}

// Wraps the text in brackets and takes the first element, because QJsonDocument::fromJson only
// parses an object or an array at top level. This is what lets scalars such as "calc", 5 or null
// be used as args.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Rows for tools that work on the screen expect "screen_prelude", one newline, then the tool's
// script. This pins the exact joining, not just the presence of both parts.
QString script(const char *name, bool screen = false)
{
    return screen ? scriptText("screen_prelude") + u'\n' + scriptText(name) : scriptText(name);
}

// The table test chooses what to check by isNull, not by isEmpty. `error` set means a refusal;
// otherwise `script` and `chords` are checked independently, and the type_text row sets both.
struct Row {
    const char *tool;
    QJsonValue args;
    // Expected outcome: a failure text, or a script call, or key chords with a result text.
    QString error;
    QString script;
    EnvMap env;
    // Seconds the runner is given. It is 0 in rows that run no script, where it is never compared.
    int limit = 0;
    Chords chords;
    // A null result means the runner's own reply ("ran") must be returned untouched.
    QString result;
};

// Expects only the error text: no runner call and no key event.
Row refused(const char *tool, QJsonValue args, const char *error)
{
    return {tool, std::move(args), QString::fromUtf8(error), {}, {}, 0, {}, {}};
}

// Expects exactly one runner call with this script, environment and limit, and the default "ran"
// passed through.
Row runs(const char *tool, QJsonValue args, QString scriptText, EnvMap env, int limit)
{
    return {tool, std::move(args), {}, std::move(scriptText), std::move(env), limit, {}, {}};
}

// Expects no runner call, exactly these chords on the key sender, and the dispatcher's own result
// text.
Row keys(const char *tool, QJsonValue args, Chords chords, const char *result)
{
    return {tool, std::move(args), {}, {}, {}, 0, std::move(chords), QString::fromUtf8(result)};
}

// Environment for click and move_mouse rows. Button defaults to "left" and double to "0", matching
// rows where those arguments are absent, blank, non-string or non-boolean. Coordinates are
// compared as text: the rows expect 1e2 to become "100" and "1e-7" to become "0.0000001", never
// exponent form.
EnvMap pointerEnv(const char *x, const char *y, const char *act, const char *button = "left", const char *dbl = "0")
{
    return {{"OV_X", x}, {"OV_Y", y}, {"OV_ACT", act}, {"OV_BUTTON", button}, {"OV_DOUBLE", dbl}};
}

// Scroll rows without a pointer position expect no OV_X or OV_Y at all. OV_WHEEL is 120 per step,
// negative for down, with 5 steps when amount is absent, fractional or a string, and amount
// clamped to 1..30. Traces from the rows: down 3 gives -360, up 0 gives 120, down 100 gives -3600,
// up 2.5 gives 600.
EnvMap scrollEnv(const char *wheel)
{
    return {{"OV_ACT", "scroll"}, {"OV_WHEEL", wheel}, {"OV_BUTTON", "left"}, {"OV_DOUBLE", "0"}};
}

// One single-key chord per step. In the media_control rows, only volume_up and volume_down repeat:
// volume_up defaults to 5 (also for 2.5, "3" or -2), volume_down's times is clamped so 0 gives 1
// and 1000 gives 50, while mute and play_pause press once whatever times says.
Chords times(int n, std::uint8_t vk)
{
    return Chords(static_cast<std::size_t>(n), {vk});
}

// The catalogue table: one entry per rule. The rows cover exact name matching, argument trimming,
// type checks, ranges, defaults and clamps, the time limit per tool, and the exact error text. The
// limits traced from the rows are 90 for search_files and run_command, 20 for pointer actions,
// focus_window and type_text, 150 for code_preview, and 30 otherwise.
std::vector<Row> rows()
{
    // Non-Latin text checks that required text is trimmed at the ends but otherwise passed through
    // unchanged.
    const QString bangla = QStringLiteral("\u0995\u09CD\u09AF\u09BE\u09B2\u0995\u09C1\u09B2\u09C7\u099F\u09B0");
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so 30000 of them
    // make 60000 QString units. The faceContent row still runs, which pins the 30000 limit to
    // characters, not units.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Exactly 30000 characters run and 30001 are refused, so the limit is inclusive.
    const QJsonObject longContent {{"path", "n.txt"}, {"content", QString(30000, u'a')}};
    const QJsonObject tooLongContent {{"path", "n.txt"}, {"content", QString(30001, u'a')}};
    const QJsonObject faceContent {{"path", "n.txt"}, {"content", face.repeated(30000)}};
    // The same inclusive boundary for code_task: 8000 characters run, 8001 are refused with "task
    // too long".
    const QJsonObject longTask {{"task", QString(8000, u't')}};
    const QJsonObject tooLongTask {{"task", QString(8001, u't')}};
    // code_task rows expect the built-in "runner" script text handed over whole as OV_RUNNER, next
    // to the task fields.
    const QString runner = scriptText("runner");
    // The dispatcher is expected to use the clock value as the task id.
    const QString id = QString::number(kNow);

    // Case-sensitivity traces: "Mute", "Lock", "Up", "Right" and upper-case link schemes are all
    // refused. When several arguments are wrong, x is reported before y and before button (x 5000
    // with button "middle" names x). A scroll with only x, or with x null, is refused, so x and y
    // come as a pair. code_task_status takes only an ASCII-digit string: the number 12 reads as
    // missing, and Arabic-Indic digits are refused.
    return {
        // Names are exact.
        refused("Open", json(R"({"target":"calc"})"), "unknown action Open"),
        refused("OPEN_URL", json(R"({"url":"https://x"})"), "unknown action OPEN_URL"),
        refused("whatsapp_send", json(R"({"to":"017"})"), "unknown action whatsapp_send"),
        refused("", json("{}"), "unknown action "),
        // args that is not an object reads as an object without members.
        refused("open", json(R"(["target","calc"])"), "missing target"),
        refused("open", json(R"("calc")"), "missing target"),
        refused("open", json("null"), "missing target"),
        runs("screenshot", json(R"(["x"])"), script("screenshot", true), {}, 30),
        runs("screenshot", json(R"("x")"), script("screenshot", true), {}, 30),
        // Required text.
        runs("open", json(R"({"target":"  calc \n"})"), script("open"), {{"OV_NAME", "calc"}}, 30),
        runs("open", QJsonObject {{"target", bangla}}, script("open"), {{"OV_NAME", bangla}}, 30),
        refused("open", json(R"({"target":"   "})"), "missing target"),
        refused("open", json(R"({"target":5})"), "missing target"),
        refused("open", json(R"({"Target":"calc"})"), "missing target"),
        // Links.
        runs("open_url", json(R"({"url":" https://example.com/a?q=b c "})"), script("open_url"),
            {{"OV_URL", "https://example.com/a?q=b c"}}, 30),
        runs("open_url", json(R"({"url":"http://localhost:5173"})"), script("open_url"),
            {{"OV_URL", "http://localhost:5173"}}, 30),
        refused("open_url", json(R"({"url":"HTTPS://example.com"})"), "only http(s) links"),
        refused("open_url", json(R"({"url":"Http://example.com"})"), "only http(s) links"),
        refused("open_url", json(R"({"url":"file:///C:/x"})"), "only http(s) links"),
        refused("open_url", json(R"j({"url":"javascript:alert(1)"})j"), "only http(s) links"),
        refused("open_url", json("{}"), "missing url"),
        // Files.
        runs("search_files", json(R"({"query":".pdf"})"), script("search_files"),
            {{"OV_QUERY", ".pdf"}, {"OV_FOLDER", ""}}, 90),
        runs("search_files", json(R"({"query":"invoice","folder":" Downloads "})"), script("search_files"),
            {{"OV_QUERY", "invoice"}, {"OV_FOLDER", "Downloads"}}, 90),
        runs("search_files", json(R"({"query":"x","folder":7})"), script("search_files"),
            {{"OV_QUERY", "x"}, {"OV_FOLDER", ""}}, 90),
        refused("search_files", json(R"({"folder":"Desktop"})"), "missing query"),
        runs("list_folder", json(R"({"path":"Desktop"})"), script("list_folder"), {{"OV_FOLDER", "Desktop"}}, 30),
        refused("list_folder", json(R"({"folder":"Desktop"})"), "missing path"),
        runs("read_text_file", json(R"({"path":"C:\\notes.txt"})"), script("read_text_file"),
            {{"OV_PATH", "C:\\notes.txt"}}, 30),
        refused("read_text_file", json("{}"), "missing path"),
        runs("write_text_file", json(R"({"path":"Desktop\\n.txt","content":"\n\n  hello\n  world \n\n"})"),
            script("write_text_file"), {{"OV_PATH", "Desktop\\n.txt"}, {"OV_CONTENT", "hello\n  world"}}, 30),
        runs("write_text_file", json(R"({"path":"n.txt"})"), script("write_text_file"),
            {{"OV_PATH", "n.txt"}, {"OV_CONTENT", ""}}, 30),
        runs("write_text_file", longContent, script("write_text_file"),
            {{"OV_PATH", "n.txt"}, {"OV_CONTENT", QString(30000, u'a')}}, 30),
        runs("write_text_file", faceContent, script("write_text_file"),
            {{"OV_PATH", "n.txt"}, {"OV_CONTENT", face.repeated(30000)}}, 30),
        refused("write_text_file", tooLongContent, "text too long (30000 characters max)"),
        refused("write_text_file", json(R"({"content":"x"})"), "missing path"),
        // Typing: clipboard script, then ctrl+V from the host.
        {"type_text", QJsonObject {{"text", u' ' + bangla + u' '}}, {}, script("set_clipboard"), {{"OV_TEXT", bangla}},
            20, {{0x11, 0x56}}, "typed"},
        refused("type_text", json(R"({"text":""})"), "missing text"),
        // Keys.
        keys("press_keys", json(R"({"keys":" Ctrl + SHIFT + Esc "})"), {{0x11, 0x10, 0x1B}},
            "pressed Ctrl + SHIFT + Esc"),
        keys("press_keys", json(R"({"keys":"win+d"})"), {{0x5B, 0x44}}, "pressed win+d"),
        keys("press_keys", json(R"({"keys":"alt+shift+pgdn+del"})"), {{0x12, 0x10, 0x22, 0x2E}},
            "pressed alt+shift+pgdn+del"),
        keys("press_keys", json(R"({"keys":"f13"})"), {{0x7C}}, "pressed f13"),
        refused("press_keys", json(R"({"keys":"ctrl+alt+shift+win+x"})"), "give keys like ctrl+s or enter"),
        refused("press_keys", json(R"({"keys":"f25"})"), "unknown key: f25"),
        refused("press_keys", json(R"({"keys":"+"})"), "unknown key: "),
        refused("press_keys", json(R"({"keys":"ctrl++"})"), "unknown key: "),
        refused("press_keys", json(R"({"keys":"ctrl+ Bogus "})"), "unknown key: bogus"),
        refused("press_keys", json("{}"), "missing keys"),
        keys("media_control", json(R"({"action":"mute","times":9})"), times(1, 0xAD), "mute done"),
        keys("media_control", json(R"({"action":"play_pause","times":3})"), times(1, 0xB3), "play_pause done"),
        keys("media_control", json(R"({"action":"next"})"), times(1, 0xB0), "next done"),
        keys("media_control", json(R"({"action":"previous"})"), times(1, 0xB1), "previous done"),
        keys("media_control", json(R"({"action":"volume_up"})"), times(5, 0xAF), "volume_up done"),
        keys("media_control", json(R"({"action":"volume_down","times":0})"), times(1, 0xAE), "volume_down done"),
        keys("media_control", json(R"({"action":"volume_down","times":1000})"), times(50, 0xAE), "volume_down done"),
        keys("media_control", json(R"({"action":"volume_up","times":2.5})"), times(5, 0xAF), "volume_up done"),
        keys("media_control", json(R"({"action":"volume_up","times":"3"})"), times(5, 0xAF), "volume_up done"),
        keys("media_control", json(R"({"action":"volume_up","times":-2})"), times(5, 0xAF), "volume_up done"),
        refused("media_control", json(R"({"action":"Mute"})"),
            "action must be volume_up, volume_down, mute, play_pause, next or previous"),
        refused("media_control", json(R"({"times":3})"), "missing action"),
        // Pointer.
        runs("click", json(R"({"x":500,"y":500})"), script("mouse", true), pointerEnv("500", "500", "click"), 20),
        runs("click", json(R"({"x":"250","y":" 12.5 "})"), script("mouse", true), pointerEnv("250", "12.5", "click"),
            20),
        runs("click", json(R"({"x":0,"y":1000})"), script("mouse", true), pointerEnv("0", "1000", "click"), 20),
        runs("click", json(R"({"x":1e2,"y":"1e-7"})"), script("mouse", true), pointerEnv("100", "0.0000001", "click"),
            20),
        runs("click", json(R"({"x":1,"y":2,"button":"right","double":true})"), script("mouse", true),
            pointerEnv("1", "2", "click", "right", "1"), 20),
        runs("click", json(R"({"x":1,"y":2,"button":" ","double":"true"})"), script("mouse", true),
            pointerEnv("1", "2", "click"), 20),
        runs("click", json(R"({"x":1,"y":2,"button":5,"label":"'Save' button"})"), script("mouse", true),
            pointerEnv("1", "2", "click"), 20),
        refused("click", json(R"({"x":1000.5,"y":1})"), "x must be between 0 and 1000"),
        refused("click", json(R"({"x":1,"y":-0.5})"), "y must be between 0 and 1000"),
        refused("click", json(R"({"x":"2000","y":-5})"), "x must be between 0 and 1000"),
        refused("click", json(R"({"x":true,"y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"x":null,"y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"x":"left","y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"x":"inf","y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"x":"0x10","y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"y":1})"), "missing x (0-1000)"),
        refused("click", json(R"({"x":1})"), "missing y (0-1000)"),
        refused("click", json(R"({"x":1,"y":2,"button":"middle"})"), "button must be left or right"),
        refused("click", json(R"({"x":1,"y":2,"button":"Right"})"), "button must be left or right"),
        refused("click", json(R"({"x":5000,"y":2,"button":"middle"})"), "x must be between 0 and 1000"),
        runs("move_mouse", json(R"({"x":10,"y":20,"double":true})"), script("mouse", true),
            pointerEnv("10", "20", "move_mouse", "left", "1"), 20),
        refused("move_mouse", json(R"({"x":10,"y":20,"button":"up"})"), "button must be left or right"),
        runs("scroll", json(R"({"direction":"down","amount":3})"), script("mouse", true), scrollEnv("-360"), 20),
        runs("scroll", json(R"({"direction":" up "})"), script("mouse", true), scrollEnv("600"), 20),
        runs("scroll", json(R"({"direction":"up","amount":0})"), script("mouse", true), scrollEnv("120"), 20),
        runs("scroll", json(R"({"direction":"down","amount":100})"), script("mouse", true), scrollEnv("-3600"), 20),
        runs("scroll", json(R"({"direction":"up","amount":2.5})"), script("mouse", true), scrollEnv("600"), 20),
        runs("scroll", json(R"({"direction":"up","amount":"3"})"), script("mouse", true), scrollEnv("600"), 20),
        runs("scroll", json(R"({"direction":"up","y":300})"), script("mouse", true), scrollEnv("600"), 20),
        runs("scroll", json(R"({"direction":"up","x":5,"y":"6"})"), script("mouse", true),
            {{"OV_ACT", "scroll"}, {"OV_WHEEL", "600"}, {"OV_X", "5"}, {"OV_Y", "6"}, {"OV_BUTTON", "left"},
                {"OV_DOUBLE", "0"}},
            20),
        refused("scroll", json(R"({"direction":"up","x":5})"), "missing y (0-1000)"),
        refused("scroll", json(R"({"direction":"up","x":null,"y":5})"), "missing x (0-1000)"),
        refused("scroll", json(R"({"direction":"Up"})"), "direction must be up or down"),
        refused("scroll", json(R"({"amount":3})"), "direction must be up or down"),
        refused("scroll", json(R"({"direction":"up","button":"middle"})"), "button must be left or right"),
        // Windows and system.
        runs("focus_window", json(R"({"name":"chrome"})"), script("focus_window", true), {{"OV_NAME", "chrome"}}, 20),
        refused("focus_window", json("{}"), "missing name"),
        runs("list_windows", json("{}"), script("list_windows"), {}, 30),
        runs("close_app", json(R"({"name":"notepad"})"), script("close_app"), {{"OV_NAME", "notepad"}}, 30),
        refused("close_app", json(R"({"name":""})"), "missing name"),
        runs("system_info", json("{}"), script("system_info"), {}, 30),
        runs("power", json(R"({"action":"lock"})"), script("power_lock"), {}, 30),
        runs("power", json(R"({"action":"sleep"})"), script("power_sleep"), {}, 30),
        runs("power", json(R"({"action":"restart"})"), script("power_restart"), {}, 30),
        runs("power", json(R"({"action":"shutdown"})"), script("power_shutdown"), {}, 30),
        runs("power", json(R"({"action":"cancel"})"), script("power_cancel"), {}, 30),
        refused("power", json(R"({"action":"Lock"})"), "action must be lock, sleep, restart, shutdown or cancel"),
        refused("power", json(R"({"action":"hibernate"})"), "action must be lock, sleep, restart, shutdown or cancel"),
        refused("power", json("{}"), "missing action"),
        runs("run_command", json(R"({"command":" Get-Date; \"$x\" "})"), script("run_command"),
            {{"OV_CMD", "Get-Date; \"$x\""}}, 90),
        refused("run_command", json("{}"), "missing command"),
        // Code tasks.
        runs("code_task", json(R"({"task":"make a post"})"), script("code_task"),
            {{"OV_FOLDER", ""}, {"OV_TASK", "make a post"}, {"OV_PUSH", "0"}, {"OV_ID", id}, {"OV_RUNNER", runner}},
            30),
        runs("code_task", json(R"({"folder":" D:\\site ","task":"fix it","allow_push":true})"), script("code_task"),
            {{"OV_FOLDER", "D:\\site"}, {"OV_TASK", "fix it"}, {"OV_PUSH", "1"}, {"OV_ID", id}, {"OV_RUNNER", runner}},
            30),
        runs("code_task", json(R"({"task":"x","allow_push":"true"})"), script("code_task"),
            {{"OV_FOLDER", ""}, {"OV_TASK", "x"}, {"OV_PUSH", "0"}, {"OV_ID", id}, {"OV_RUNNER", runner}}, 30),
        runs("code_task", longTask, script("code_task"),
            {{"OV_FOLDER", ""}, {"OV_TASK", QString(8000, u't')}, {"OV_PUSH", "0"}, {"OV_ID", id},
                {"OV_RUNNER", runner}},
            30),
        refused("code_task", tooLongTask, "task too long"),
        refused("code_task", json(R"({"folder":"D:\\site"})"), "missing task"),
        runs("code_task_status", json(R"({"id":" 1700000000123 "})"), script("code_task_status"),
            {{"OV_ID", "1700000000123"}}, 30),
        refused("code_task_status", json(R"({"id":"12a"})"), "bad id"),
        refused("code_task_status", json(R"({"id":"-12"})"), "bad id"),
        refused("code_task_status", json(R"({"id":"1 2"})"), "bad id"),
        refused("code_task_status", QJsonObject {{"id", QStringLiteral("\u0661\u0662")}}, "bad id"),
        refused("code_task_status", json(R"({"id":12})"), "missing id"),
        runs(
            "code_preview", json(R"({"folder":"C:\\site"})"), script("code_preview"), {{"OV_FOLDER", "C:\\site"}}, 150),
        refused("code_preview", json("{}"), "missing folder"),
    };
}

// Each row gets a fresh runner, key sender and dispatcher, so nothing recorded by one row leaks
// into the next.
TEST(Dispatcher, EveryRuleOfTheCatalogue)
{
    for (const Row &row : rows()) {
        auto runner = std::make_shared<FakeRunner>();
        auto keySender = std::make_shared<FakeKeys>();
        Dispatcher dispatcher(runner, keySender, [] { return kNow; });
        // The label is the tool plus the compact args JSON, cut to 120 characters so the
        // 30000-character rows do not flood the failure output. The args are wrapped in an array
        // because QJsonDocument cannot hold a bare scalar or null.
        const QString label = QStringLiteral("%1 %2").arg(QString::fromLatin1(row.tool),
            QString::fromUtf8(QJsonDocument(QJsonArray {row.args}).toJson(QJsonDocument::Compact)).left(120));
        SCOPED_TRACE(label.toStdString());

        const auto result = dispatcher.run(QString::fromLatin1(row.tool), row.args);
        // A refusal must come before any side effect: the runner must not have been called and no
        // key sent.
        if (!row.error.isNull()) {
            EXPECT_EQ(result, RunResult(std::unexpected(row.error)));
            EXPECT_TRUE(runner->calls.empty()) << "nothing runs when a reader fails";
            EXPECT_TRUE(keySender->events.empty()) << "no key is pressed when a reader fails";
            continue;
        }
        if (!row.script.isNull()) {
            // An empty script text would compare equal on both sides and hide a missing built-in,
            // so this is checked first.
            ASSERT_FALSE(row.script.trimmed().isEmpty()) << "the script is built in";
            ASSERT_EQ(runner->calls.size(), 1u);
            EXPECT_EQ(runner->calls[0].script, row.script);
            EXPECT_EQ(runner->calls[0].env, row.env);
            EXPECT_EQ(runner->calls[0].limit, row.limit);
            // Every expected environment key must start with OV_ and be upper-case. After the
            // equality check above, this also holds for what the dispatcher sent.
            for (auto it = row.env.cbegin(); it != row.env.cend(); ++it)
                EXPECT_TRUE(it.key().startsWith(u"OV_") && it.key() == it.key().toUpper()) << it.key().toStdString();
        } else {
            EXPECT_TRUE(runner->calls.empty());
        }
        // For rows without chords, chordEvents returns an empty list, so this also asserts that
        // script-only rows press no key.
        EXPECT_EQ(keySender->events, chordEvents(row.chords));
        // Key-only rows expect the dispatcher's own text, such as "pressed win+d" or "mute done".
        // Script rows expect the runner's reply passed through.
        EXPECT_EQ(result, RunResult(row.result.isNull() ? QStringLiteral("ran") : row.result));
    }
}

// Tool arguments travel as environment variables, where U+0000 ends a value and, in a Windows
// environment block, would start a variable of the caller's choosing. Every reader refuses it
// with the message the catalogue has for that argument, before anything runs.
TEST(Dispatcher, NulInAnyArgumentIsRefusedWithThatArgumentsMessage)
{
    // The value is non-empty and not blank, so a blank check alone would not refuse it; for text
    // arguments only the NUL is left to reject.
    const QString nul = QStringLiteral("x") + QChar(0) + QStringLiteral("COR_ENABLE_PROFILING=1");
    // Each case pairs a call that runs with the member that then gets the NUL. Optional members
    // such as folder, content and button are included, so readers of optional arguments must
    // refuse it as well.
    const struct {
        const char *tool;
        QJsonObject valid; // a call that would run
        const char *argument; // the member that gets the NUL
        const char *error;
    } cases[] = {
        {"open", {{"target", "calc"}}, "target", "missing target"},
        {"open_url", {{"url", "https://x"}}, "url", "missing url"},
        {"search_files", {{"query", "q"}}, "query", "missing query"},
        {"search_files", {{"query", "q"}}, "folder", "missing folder"},
        {"list_folder", {{"path", "Desktop"}}, "path", "missing path"},
        {"read_text_file", {{"path", "a.txt"}}, "path", "missing path"},
        {"write_text_file", {{"path", "a.txt"}}, "path", "missing path"},
        {"write_text_file", {{"path", "a.txt"}}, "content", "missing content"},
        {"type_text", {{"text", "hi"}}, "text", "missing text"},
        {"press_keys", {{"keys", "enter"}}, "keys", "missing keys"},
        {"media_control", {{"action", "mute"}}, "action", "missing action"},
        {"click", {{"x", 1}, {"y", 2}}, "x", "missing x (0-1000)"},
        {"click", {{"x", 1}, {"y", 2}}, "button", "button must be left or right"},
        {"move_mouse", {{"x", 1}, {"y", 2}}, "y", "missing y (0-1000)"},
        {"scroll", {{"direction", "up"}}, "direction", "direction must be up or down"},
        {"focus_window", {{"name", "chrome"}}, "name", "missing name"},
        {"close_app", {{"name", "notepad"}}, "name", "missing name"},
        {"power", {{"action", "lock"}}, "action", "missing action"},
        {"run_command", {{"command", "Get-Date"}}, "command", "missing command"},
        {"code_task", {{"task", "t"}}, "folder", "missing folder"},
        {"code_task", {{"task", "t"}}, "task", "missing task"},
        {"code_task_status", {{"id", "12"}}, "id", "missing id"},
        {"code_preview", {{"folder", "C:\\site"}}, "folder", "missing folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.argument);
        auto runner = std::make_shared<FakeRunner>();
        auto keySender = std::make_shared<FakeKeys>();
        Dispatcher dispatcher(runner, keySender, [] { return kNow; });
        // Proving the plain call runs first shows that the later refusal comes from the NUL, not
        // from a missing member.
        ASSERT_TRUE(dispatcher.run(QString::fromLatin1(c.tool), c.valid)) << "the call without the NUL runs";
        // Clears what the valid call recorded, so the checks below see only the NUL call.
        runner->calls.clear();
        keySender->events.clear();
        QJsonObject args = c.valid;
        // insert replaces a member already in `valid`, such as target, and adds one that is
        // absent, such as folder, content or button.
        args.insert(QString::fromLatin1(c.argument), nul);
        EXPECT_EQ(dispatcher.run(QString::fromLatin1(c.tool), args),
            RunResult(std::unexpected(QString::fromLatin1(c.error))));
        EXPECT_TRUE(runner->calls.empty());
        EXPECT_TRUE(keySender->events.empty());
    }
}

// Checks that the catalogue's names and helper scripts are compiled in and not blank. The preamble
// is compared word for word, so any edit to it must be made here too.
TEST(Dispatcher, EveryCatalogueScriptIsBuiltIn)
{
    const QStringList names = toolNames();
    // Count of tool names in the catalogue. Adding or removing a tool must change this number.
    EXPECT_EQ(names.size(), 22);
    for (const char *name : {"one_shot_preamble", "path_functions", "worker_loop", "screen_prelude", "runner"})
        EXPECT_FALSE(scriptText(name).trimmed().isEmpty()) << name;
    EXPECT_EQ(scriptText("one_shot_preamble"),
        QStringLiteral("$ErrorActionPreference='Stop'; [Console]::OutputEncoding=[Text.Encoding]::UTF8; "
                       "$ProgressPreference='SilentlyContinue';\n"));
}

// Results and errors longer than 12000 characters are cut to 12000 and get `mark` appended;
// exactly 12000 passes untouched. A successful screenshot is exempt (50000 characters pass), but
// its error is cut like any other.
TEST(Dispatcher, ResultsPassTheCutExceptAScreenPicture)
{
    // The marker appended after a result has been cut.
    const QString mark = QString::fromUtf8("\n\xE2\x80\xA6(cut)");
    const struct {
        const char *tool;
        const char *args;
        RunResult reply;
        RunResult expected;
    } cases[] = {
        {"list_windows", "{}", QString(12000, u'w'), QString(12000, u'w')},
        {"list_windows", "{}", QString(12001, u'w'), QString(12000, u'w') + mark},
        {"read_text_file", R"({"path":"a"})", std::unexpected(QString(12001, u'e')),
            std::unexpected(QString(12000, u'e') + mark)},
        {"screenshot", "{}", QString(50000, u'p'), QString(50000, u'p')},
        {"screenshot", "{}", std::unexpected(QString(12001, u'e')), std::unexpected(QString(12000, u'e') + mark)},
    };
    for (const auto &c : cases) {
        auto runner = std::make_shared<FakeRunner>();
        runner->reply = c.reply;
        Dispatcher dispatcher(runner, std::make_shared<FakeKeys>(), [] { return kNow; });
        EXPECT_EQ(dispatcher.run(QString::fromLatin1(c.tool), json(c.args)), c.expected) << c.tool;
    }
    // This dispatcher is built without a clock argument. The unknown-action error for a
    // 13000-character name is also cut: "unknown action " plus the name, taken to 12000
    // characters, then the mark.
    Dispatcher dispatcher(std::make_shared<FakeRunner>(), std::make_shared<FakeKeys>());
    const QString longName = QString(13000, u'n');
    EXPECT_EQ(dispatcher.run(longName, json("{}")),
        RunResult(std::unexpected(("unknown action " + longName).left(12000) + mark)));
}

// When the clipboard script fails, its error is returned as is, after exactly one runner call, and
// ctrl+V is never sent.
TEST(Dispatcher, TypingPastesOnlyAfterTheClipboardIsSet)
{
    auto runner = std::make_shared<FakeRunner>();
    auto keySender = std::make_shared<FakeKeys>();
    runner->reply = std::unexpected(QStringLiteral("clipboard is busy"));
    Dispatcher dispatcher(runner, keySender);
    EXPECT_EQ(dispatcher.run(QStringLiteral("type_text"), json(R"({"text":"hello"})")),
        RunResult(std::unexpected(QStringLiteral("clipboard is busy"))));
    EXPECT_EQ(runner->calls.size(), 1u);
    EXPECT_TRUE(keySender->events.empty());
}

// OV_ID is the clock value in decimal. A negative clock (-5) gives "0", so the id never goes below
// zero.
TEST(Dispatcher, CodeTaskIdIsTheHostClock)
{
    for (const auto &[now, id] : {std::pair<qint64, const char *> {1754000000999, "1754000000999"}, {-5, "0"}}) {
        auto runner = std::make_shared<FakeRunner>();
        Dispatcher dispatcher(runner, std::make_shared<FakeKeys>(), [now] { return now; });
        ASSERT_TRUE(dispatcher.run(QStringLiteral("code_task"), json(R"({"task":"t"})")));
        EXPECT_EQ(runner->calls.at(0).env.value(QStringLiteral("OV_ID")), QString::fromLatin1(id));
    }
}

// Sixteen concurrent runs on one dispatcher. Each thread's path must reach the runner in its own
// environment.
TEST(Dispatcher, CallsFromSeveralThreadsAtOnce)
{
    auto runner = std::make_shared<FakeRunner>();
    Dispatcher dispatcher(runner, std::make_shared<FakeKeys>());
    std::vector<std::future<bool>> calls;
    for (int i = 0; i < 16; ++i) {
        // launch::async puts each call on its own thread. Capturing the dispatcher by reference is
        // sound because every future is waited on with get() before the test ends.
        calls.push_back(std::async(std::launch::async, [&dispatcher, i] {
            const auto args = QJsonObject {{"path", QStringLiteral("file%1").arg(i)}};
            return dispatcher.run(QStringLiteral("read_text_file"), args) == RunResult(QStringLiteral("ran"));
        }));
    }
    for (auto &c : calls)
        EXPECT_TRUE(c.get());
    // Sixteen recorded calls show that none was lost to a race in the runner's vector.
    ASSERT_EQ(runner->calls.size(), 16u);
    QStringList paths;
    for (const auto &call : runner->calls)
        paths << call.env.value(QStringLiteral("OV_PATH"));
    // Sorting and then removing duplicates leaves fewer than 16 paths if two calls ever shared or
    // overwrote an environment.
    paths.sort();
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 16) << "each call built its own environment";
}

} // namespace
