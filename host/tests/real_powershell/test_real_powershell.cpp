// The PC tool scripts run by a real PowerShell 7 (the .NET tool that scripts/setup.sh installs)
// through the real dispatcher and runner, in a home folder of their own: the worker protocol, the
// one-shot way, the path functions, the file tools, code tasks with a fake coding CLI, and the
// Windows-only tools, which must fail clearly instead of hanging.
#include "core/dispatcher.h"
#include "core/pc_scripts.h"
#include "core/script_runner.h"
#include "platform/key_sender.h"

#include "pc_printers.h"
#include "process_table.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvo::pc;
using namespace std::chrono;

namespace {

// The skip message that SetUp gives when realPowerShell finds no executable: these suites then
// skip instead of failing.
inline constexpr auto kAbsentText = "no PowerShell 7 here (scripts/setup.sh installs it where dotnet is present); "
                                    "the stand-in shell suites still run";
// 2024-05-06 07:08 UTC and the minutes after it, for the item lines' times.
inline constexpr time_t kBaseTime = 1714979280;

// ORVO_REAL_POWERSHELL overrides the path built in at compile time. An empty result, when the file
// is missing or not executable, makes every fixture skip.
QString realPowerShell()
{
    QString path = qEnvironmentVariable("ORVO_REAL_POWERSHELL");
    if (path.isEmpty())
        path = QStringLiteral(ORVO_INSTALLED_POWERSHELL);
    return QFileInfo(path).isExecutable() ? path : QString();
}

// Refuses every key, so no test here can send real keyboard input through the dispatcher.
class NoKeys final : public orvo::platform::KeySender {
public:
    bool sendKey(std::uint8_t, bool, bool) override { return false; }
};

// Elapsed wall time in seconds, used for the timing bounds and the printed durations.
double secondsSince(steady_clock::time_point start)
{
    return duration<double>(steady_clock::now() - start).count();
}

// Builds a failing RunResult, so expected errors read as failure(text) in the case tables.
RunResult failure(const QString &text)
{
    return std::unexpected(text);
}

// Builds a tool's argument object from name and value pairs; a repeated name keeps its last value,
// since insert replaces.
QJsonObject args(std::initializer_list<std::pair<const char *, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto &[name, value] : members)
        object.insert(QString::fromLatin1(name), value);
    return object;
}

// Gives each test a fresh temporary home with the four usual folders, points PowerShell at it
// through the environment, and starts a runner and dispatcher. The environment changes are
// process-wide, and SetUp makes them again for every test.
class RealPowerShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString pwsh = realPowerShell();
        // GTEST_SKIP here ends only SetUp and skips the body, which is why CodeTask's SetUp checks
        // IsSkipped itself.
        if (pwsh.isEmpty())
            GTEST_SKIP() << kAbsentText;
        ASSERT_TRUE(m_home.isValid());
        home = m_home.path();
        // PowerShell and .NET find the user's folders from these; nothing of the real user's leaks in.
        qputenv("HOME", home.toUtf8());
        // LC_ALL is removed so that LANG decides the locale, and TZ=UTC makes the listed times
        // match itemLine.
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "LOCALAPPDATA", "LC_ALL"})
            qunsetenv(name);
        qputenv("TZ", "UTC");
        qputenv("LANG", "en_US.UTF-8");
        qputenv("POWERSHELL_TELEMETRY_OPTOUT", "1");
        qputenv("POWERSHELL_UPDATECHECK", "Off");
        // startHost takes the PowerShell program from this variable, so it must be set before
        // startHost runs.
        qputenv("ORVO_POWERSHELL", pwsh.toUtf8());
        for (const char *folder : {"Desktop", "Documents", "Downloads", "Pictures"})
            QDir(home).mkpath(QString::fromLatin1(folder));
        startHost();
    }

    // A fresh runner and dispatcher, as the host makes them (PowerShell from ORVO_POWERSHELL).
    void startHost()
    {
        // The worker's first call includes PowerShell's start, which a busy machine can stretch
        // past a short tool's limit; the cases below start from a running worker with no failures.
        RunResult ready = failure(QStringLiteral("not tried"));
        // Up to three fresh runners are tried, stopping as soon as one answers ready with no
        // worker failures. On the first pass ready is a failure, so the && never calls
        // workerFailures on the still empty runner.
        for (int attempt = 0; attempt < 3 && !(ready && runner->workerFailures() == 0); ++attempt) {
            runner = std::make_shared<PowerShellRunner>(defaultPowerShellProgram());
            // Each call of the clock returns the next millisecond value. m_clock carries over when
            // startHost is called again in the same test, so the first code task of a test gets
            // 1700000000001.
            dispatcher = std::make_unique<Dispatcher>(runner, std::make_shared<NoKeys>(), [this] { return ++m_clock; });
            // The trivial script must come back as the text ready within the runner's own worker
            // limit.
            ready = runner->run(QStringLiteral("'ready'"), {}, PowerShellRunner::kWorkerLimitSeconds);
        }
        ASSERT_EQ(ready, RunResult(QStringLiteral("ready"))) << "the PowerShell worker did not start in time";
        ASSERT_EQ(runner->workerFailures(), 0u) << "the PowerShell worker did not start in time";
    }

    // Runs a tool by name through the dispatcher, as the host does for a request.
    RunResult tool(const char *name, const QJsonObject &a = {}) const
    {
        return dispatcher->run(QString::fromLatin1(name), a);
    }

    // Joins with a forward slash, and every expected path in these tests is built this way.
    QString path(const QString &relative) const { return home + u'/' + relative; }

    // A minute of -1 leaves the file's times as written; any other value moves them to that many
    // minutes past kBaseTime.
    void writeFile(const QString &relative, const QByteArray &bytes, int minute = -1) const
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        // An ASSERT in this void helper returns only from the helper, and the calling test goes
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (minute >= 0)
            setMinute(relative, minute);
    }

    void setMinute(const QString &relative, int minute) const
    {
        // Access and modification times both become kBaseTime + minute * 60, so minute 249 is
        // 14,940 s, or 4 h 9 min, past the base.
        const timespec when {kBaseTime + minute * 60, 0};
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, path(relative).toUtf8().constData(), times, 0), 0);
    }

    QByteArray readFile(const QString &relative) const
    {
        QFile file(path(relative));
        // A missing file reads as the text <missing>, so a comparison fails with a visible value
        // instead of matching an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // One item line as Format-OvItem writes it (times are UTC here).
    QString itemLine(const QString &relative, const QString &size, int minute) const
    {
        // Minute 5 gives the base time plus 5 minutes, formatted to the minute in UTC and joined
        // with tabs after the path and size.
        const QString when = QDateTime::fromSecsSinceEpoch(kBaseTime + minute * 60, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        return path(relative) + u'\t' + size + u'\t' + when;
    }

    QString home;
    std::shared_ptr<PowerShellRunner> runner;
    std::unique_ptr<Dispatcher> dispatcher;

private:
    // Deleted with its contents when the fixture ends; home holds its path.
    QTemporaryDir m_home;
    // The dispatcher clock's value in epoch milliseconds, shared by every dispatcher startHost
    // makes during one test.
    qint64 m_clock = 1700000000000;
};

const QString kBangla = QStringLiteral("বাংলা লেখা: আমার সোনার বাংলা");
// Mixes quotes, an ampersand, PowerShell variable and subexpression syntax, a backtick escape,
// separators and a redirection, then Bangla: all of it must arrive as plain text and never run.
const QString kAwkward = QStringLiteral("He said \"hi\" & 'bye' $env:PATH `n $(calc) ; | > x.txt ") + kBangla;

// ---- the worker's protocol ----

using WorkerProtocol = RealPowerShell;

// Each call returns the worker's process id and then its own line, so one id across all 200 calls
// shows the worker was reused. The time is printed and not checked.
TEST_F(WorkerProtocol, TwoHundredCallsInARowInOneWorker)
{
    const QString script = QStringLiteral("$PID; 'call ' + $env:OV_N");
    QString firstPid;
    const auto start = steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        // A 20 s limit keeps the call in the worker, since only limits above 30 s run on their
        // own.
        const auto result = runner->run(script, {{QStringLiteral("OV_N"), QString::number(i)}}, 20);
        ASSERT_TRUE(result) << i << ": " << result.error().toStdString();
        const QStringList lines = result->split(u'\n');
        ASSERT_EQ(lines.size(), 2) << result->toStdString();
        if (i == 0)
            firstPid = lines[0];
        EXPECT_EQ(lines[0], firstPid) << "call " << i << " ran in another process";
        EXPECT_EQ(lines[1], QStringLiteral("call %1").arg(i));
    }
    EXPECT_EQ(runner->workerFailures(), 0u);
    std::printf("200 worker calls took %.2f s\n", secondsSince(start));
}

// Host output, warnings, information, verbose text and output without a line break all reach the
// worker's console before the reply; only the result answers, and the worker lives on.
TEST_F(WorkerProtocol, ConsoleOutputBeforeTheResultIsSkipped)
{
    // The second Write-Host line looks like a JSON reply, and it must not be taken for one.
    const QString noisy
        = QStringLiteral("Write-Host 'host line'; Write-Host '{\"ok\":false,\"out\":\"not the reply\"}'\n"
                         "Write-Warning 'careful'; Write-Information 'fyi' -InformationAction Continue\n"
                         "Write-Verbose 'detail' -Verbose; [Console]::Write('no line break')\n"
                         "$PID; 'result'");
    const auto first = runner->run(noisy, {}, 20);
    const auto second = runner->run(noisy, {}, 20);
    ASSERT_TRUE(first && second) << (first ? second.error() : first.error()).toStdString();
    EXPECT_TRUE(first->endsWith(QStringLiteral("\nresult"))) << first->toStdString();
    // Both results begin with $PID, so equal texts mean the same worker answered.
    EXPECT_EQ(*first, *second) << "the same worker answered both";
    EXPECT_EQ(runner->workerFailures(), 0u);
}

TEST_F(WorkerProtocol, FailuresAnswerTheCallAndKeepTheWorker)
{
    const auto pid = runner->run(QStringLiteral("$PID"), {}, 20);
    ASSERT_TRUE(pid);
    const struct {
        const char *script;
        RunResult expected;
    } cases[] = {
        {"throw 'disk <is> full & \"x\"'", failure(QStringLiteral("disk <is> full & \"x\""))},
        {"Write-Host 'before'; throw 'after host output'", failure(QStringLiteral("after host output"))},
        // Errors are terminating in the worker too.
        {"Get-Item -LiteralPath '/nowhere/x y'; 'not reached'",
            failure(QStringLiteral("Cannot find path '/nowhere/x y' because it does not exist."))},
        {"Write-Error 'written error'; 'not reached'", failure(QStringLiteral("written error"))},
        {"", RunResult(QStringLiteral("done"))},
        // Objects other than text are rendered as the console shows them.
        {"[pscustomobject]@{ Name = 'x'; Size = 5 }", RunResult(QStringLiteral("Name Size\n---- ----\nx       5"))},
    };
    // All cases run in one worker. An empty script answers done, and a custom object comes back in
    // the console's table layout, with the Size column right-aligned.
    for (const auto &c : cases)
        EXPECT_EQ(runner->run(QString::fromUtf8(c.script), {}, 20), c.expected) << c.script;
    EXPECT_EQ(runner->run(QStringLiteral("$PID"), {}, 20), pid) << "still the first worker";
    EXPECT_EQ(runner->workerFailures(), 0u);
}

// A 1 s limit on a 30 s sleep stops the worker call, and the script then runs again in its own
// process, stopped at 1 s as well. The call therefore lasts at least 2 s and counts one worker
// failure.
TEST_F(WorkerProtocol, OverrunStopsTheWorkerAndRunsOnceMoreOnItsOwn)
{
    const auto pid = runner->run(QStringLiteral("$PID"), {}, 20);
    ASSERT_TRUE(pid);
    const auto start = steady_clock::now();
    EXPECT_EQ(runner->run(QStringLiteral("Start-Sleep -Seconds 30"), {}, 1),
        failure(QStringLiteral("stopped after 1 seconds")));
    const double took = secondsSince(start);
    EXPECT_GE(took, 2.0) << "one limit in the worker, one on its own";
    EXPECT_LT(took, 6.0);
    EXPECT_EQ(runner->workerFailures(), 1u);
    const auto next = runner->run(QStringLiteral("$PID"), {}, 20);
    ASSERT_TRUE(next);
    // The stopped worker was replaced, so the next call reports another process id.
    EXPECT_NE(*next, *pid) << "a fresh worker";
}

// ---- both ways ----

struct Way {
    const char *label;
    int limit;
};
// Any limit above 30 s runs on its own; a generous one keeps a busy machine from failing the case.
inline constexpr int kOneShotLimit = 90;
// 20 s keeps a call in the worker, and kOneShotLimit, above 30, runs it in its own PowerShell, so
// each case covers both ways.
constexpr Way kWays[] = {{"worker", 20}, {"one-shot", kOneShotLimit}};

TEST_F(RealPowerShell, BanglaAndAwkwardTextTravelBothWays)
{
    for (const auto &way : kWays) {
        // .NET's Length counts UTF-16 units, the same unit as QString::size, so the expected count
        // comes from kBangla.size().
        const auto result = runner->run(QStringLiteral("$env:OV_TEXT; 'উত্তর: ' + $env:OV_NAME.Length"),
            {{QStringLiteral("OV_TEXT"), kAwkward}, {QStringLiteral("OV_NAME"), kBangla}}, way.limit);
        EXPECT_EQ(result, RunResult(kAwkward + QStringLiteral("\nউত্তর: ") + QString::number(kBangla.size())))
            << way.label;
        // A request's variables are gone afterwards.
        EXPECT_EQ(runner->run(QStringLiteral("if ($env:OV_TEXT) { 'left over' } else { 'gone' }"), {}, way.limit),
            RunResult(QStringLiteral("gone")))
            << way.label;
    }
    EXPECT_EQ(runner->workerFailures(), 0u);
}

// ---- the one-shot way ----

using OneShot = RealPowerShell;

// Only the one-shot limit is used, since the preamble belongs to a separately started PowerShell.
// The four lines show its settings and that Bangla output arrives intact.
TEST_F(OneShot, PreambleMakesErrorsTerminatingAndOutputUtf8)
{
    EXPECT_EQ(runner->run(QStringLiteral("$ErrorActionPreference; [Console]::OutputEncoding.WebName; "
                                         "$ProgressPreference; 'বাংলা'"),
                  {}, kOneShotLimit),
        RunResult(QStringLiteral("Stop\nutf-8\nSilentlyContinue\nবাংলা")));
}

// Output with exit 3 fails with that output, and exit 4 with no output fails with the bare word
// failed. The one-shot Get-Item error keeps its "Get-Item : " prefix, which the worker's form in
// FailuresAnswerTheCallAndKeepTheWorker lacks.
TEST_F(OneShot, ExitCodesAndErrorStream)
{
    const struct {
        const char *script;
        RunResult expected;
    } cases[] = {
        {"'fine'; exit 0", RunResult(QStringLiteral("fine"))},
        {"exit 0", RunResult(QStringLiteral("done"))},
        {"'what it printed'; exit 3", failure(QStringLiteral("what it printed"))},
        {"exit 4", failure(QStringLiteral("failed"))},
        // PowerShell's serialised error stream (CLIXML) comes down to its first meaningful line.
        {"'out'; throw 'disk <is> full & \"x\"'", failure(QStringLiteral("disk <is> full & \"x\""))},
        {"throw 'ফাইলটি পাওয়া যায়নি'", failure(QStringLiteral("ফাইলটি পাওয়া যায়নি"))},
        {"throw \"line one`nline two\"", failure(QStringLiteral("line one"))},
        {"Write-Warning 'only a warning'; 'still fine'", RunResult(QStringLiteral("still fine"))},
        {"Get-Item -LiteralPath '/nowhere/x y'; 'not reached'",
            failure(QStringLiteral("Get-Item : Cannot find path '/nowhere/x y' because it does not exist."))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runner->run(QString::fromUtf8(c.script), {}, kOneShotLimit), c.expected) << c.script;
}

// ---- the path functions ----

TEST_F(RealPowerShell, ResolveOvPath)
{
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {QStringLiteral("Downloads\\report.pdf"), path(QStringLiteral("Downloads/report.pdf"))},
        {QStringLiteral("~/Desktop"), path(QStringLiteral("Desktop"))},
        {QStringLiteral("~"), home},
        {QStringLiteral("  documents  "), path(QStringLiteral("Documents"))},
        {QStringLiteral("DESKTOP\\\\sub dir/ফাইল.txt"), path(QStringLiteral("Desktop/sub dir/ফাইল.txt"))},
        {QStringLiteral("\"C:\\Users\\me\\a b.txt\""), QStringLiteral("C:\\Users\\me\\a b.txt")},
        {QStringLiteral("\\\\server\\share\\f.txt"), QStringLiteral("\\\\server\\share\\f.txt")},
        {QStringLiteral("notes.txt"), path(QStringLiteral("notes.txt"))},
        // A drive path with a forward slash is not absolute: it joins the profile folder.
        {QStringLiteral("C:/x/y.txt"), path(QStringLiteral("C:/x/y.txt"))},
        // Off Windows a full path starts with a slash; it is kept as it is (quotes stripped).
        {QStringLiteral("\"/srv/a b/ফাইল.txt\""), QStringLiteral("/srv/a b/ফাইল.txt")},
        {QString(), QString()},
    };
    // All cases in one script per way: every one-shot run starts a PowerShell.
    EnvMap env;
    QStringList expected;
    for (const auto &c : cases) {
        // Each case becomes OV_P0, OV_P1 and so on, numbered by the map's size before the insert;
        // the brackets make empty results and kept spaces visible.
        env.insert(QStringLiteral("OV_P%1").arg(env.size()), c.given);
        expected << u'[' + c.expected + u']';
    }
    // %1 is the last index, env.size() - 1, which is 10 for the 11 cases.
    const QString script = QStringLiteral("foreach ($i in 0..%1) { '[' + (Resolve-OvPath "
                                          "([Environment]::GetEnvironmentVariable(\"OV_P$i\"))) + ']' }")
                               .arg(env.size() - 1);
    for (const auto &way : kWays) {
        const auto result = runner->run(script, env, way.limit);
        ASSERT_TRUE(result) << way.label << ": " << result.error().toStdString();
        const QStringList lines = result->split(u'\n');
        // The line count is asserted first, because a missing or extra line would shift every
        // comparison after it.
        ASSERT_EQ(lines.size(), qsizetype(std::size(cases))) << way.label << ": " << result->toStdString();
        for (qsizetype k = 0; k < lines.size(); ++k)
            EXPECT_EQ(lines[k], expected[k]) << way.label << ": " << cases[k].given.toStdString();
    }
}

// Sizes round up to whole kilobytes with a thousands separator: 0 bytes is 0 KB, 1 byte and 1024
// bytes are 1 KB, 1025 bytes are 2 KB, and 2,000,000 / 1024 = 1953.1 gives 1,954 KB. A folder
// shows the word folder.
TEST_F(RealPowerShell, FormatOvItem)
{
    writeFile(QStringLiteral("Desktop/empty.txt"), {}, 0);
    writeFile(QStringLiteral("Desktop/one byte.txt"), "x", 1);
    writeFile(QStringLiteral("Desktop/কিলো.bin"), QByteArray(1024, 'k'), 2);
    writeFile(QStringLiteral("Desktop/just over.bin"), QByteArray(1025, 'k'), 3);
    writeFile(QStringLiteral("Desktop/big.bin"), QByteArray(2000000, 'b'), 4);
    QDir(home).mkpath(QStringLiteral("Desktop/sub dir"));
    // The folder's time is set after it is made, because adding entries to it later would change
    // its time again.
    setMinute(QStringLiteral("Desktop/sub dir"), 5);
    const struct {
        const char *name;
        const char *size;
        int minute;
    } cases[] = {
        {"empty.txt", "0 KB", 0},
        {"one byte.txt", "1 KB", 1},
        {"কিলো.bin", "1 KB", 2},
        {"just over.bin", "2 KB", 3},
        {"big.bin", "1,954 KB", 4},
        {"sub dir", "folder", 5},
    };
    // Each item is formatted in the worker, from Get-Item on the full path passed in OV_PATH.
    for (const auto &c : cases) {
        const QString relative = QStringLiteral("Desktop/") + QString::fromUtf8(c.name);
        EXPECT_EQ(runner->run(QStringLiteral("Format-OvItem (Get-Item -LiteralPath $env:OV_PATH)"),
                      {{QStringLiteral("OV_PATH"), path(relative)}}, 20),
            RunResult(itemLine(relative, QString::fromLatin1(c.size), c.minute)))
            << c.name;
    }
}

// ---- the file tools ----

using FileTools = RealPowerShell;

// The dot file is the newest (minute 40), yet it is neither listed nor counted, so the header says
// 3 items. Entries sort newest first with the folder among the files, and the spaces around the
// given path must be trimmed.
TEST_F(FileTools, ListFolderNewestFirstWithoutHiddenEntries)
{
    writeFile(QStringLiteral("Desktop/বাংলা নোট.txt"), "নোট", 30);
    writeFile(QStringLiteral("Desktop/old file.txt"), "old", 10);
    writeFile(QStringLiteral("Desktop/.hidden"), "secret", 40);
    QDir(home).mkpath(QStringLiteral("Desktop/sub dir"));
    setMinute(QStringLiteral("Desktop/sub dir"), 20);
    const QString folder = path(QStringLiteral("Desktop"));
    EXPECT_EQ(tool("list_folder", args({{"path", QStringLiteral(" Desktop ")}})),
        RunResult(QStringList {folder + QStringLiteral(" (3 items)"),
            itemLine(QStringLiteral("Desktop/বাংলা নোট.txt"), QStringLiteral("1 KB"), 30),
            itemLine(QStringLiteral("Desktop/sub dir"), QStringLiteral("folder"), 20),
            itemLine(QStringLiteral("Desktop/old file.txt"), QStringLiteral("1 KB"), 10)}
                      .join(u'\n')));
    // The backslash in the given path becomes a slash in the error's resolved path.
    EXPECT_EQ(tool("list_folder", args({{"path", QStringLiteral("Desktop\\nothing here")}})),
        failure(QStringLiteral("folder not found: ") + path(QStringLiteral("Desktop/nothing here"))));
}

TEST_F(FileTools, ListFolderOfTwoHundredFiftyShowsTheCountAndAHundred)
{
    // Names are padded to three digits (f000..f249), and file i gets minute i, so the newest is
    // f249.
    for (int i = 0; i < 250; ++i)
        writeFile(QStringLiteral("Documents/many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x", i);
    // Of 250 items only the newest hundred follow the header: f249 down to f150, 101 lines in all.
    const auto result = tool("list_folder", args({{"path", QStringLiteral("Documents/many")}}));
    ASSERT_TRUE(result) << result.error().toStdString();
    const QStringList lines = result->split(u'\n');
    ASSERT_EQ(lines.size(), 101);
    EXPECT_EQ(lines[0], path(QStringLiteral("Documents/many")) + QStringLiteral(" (250 items)"));
    EXPECT_EQ(lines[1], itemLine(QStringLiteral("Documents/many/f249.txt"), QStringLiteral("1 KB"), 249));
    EXPECT_EQ(lines[100], itemLine(QStringLiteral("Documents/many/f150.txt"), QStringLiteral("1 KB"), 150));
}

// A trailing line break is dropped, and an empty file answers done. 2,097,152 bytes is still read
// but one byte more is refused, and text over 12,000 characters keeps its first 12,000 followed by
// cutMark.
TEST_F(FileTools, ReadTextFile)
{
    writeFile(QStringLiteral("Desktop/বাংলা নোট.txt"), QStringLiteral("হ্যালো দুনিয়া\nline two\n").toUtf8());
    writeFile(QStringLiteral(".env"), "KEY=value\n");
    writeFile(QStringLiteral("Documents/empty.txt"), {});
    writeFile(QStringLiteral("Documents/exactly 2 MB.txt"), QByteArray(2097152, 'a'));
    writeFile(QStringLiteral("Documents/over 2 MB.txt"), QByteArray(2097153, 'a'));
    writeFile(QStringLiteral("Documents/12000.txt"), QByteArray(12000, 'c'));
    writeFile(QStringLiteral("Documents/12001.txt"), QByteArray(12001, 'c'));
    const QString cutMark = QString::fromUtf8("\n\xE2\x80\xA6(cut)");
    const struct {
        QString path;
        RunResult expected;
    } cases[] = {
        {QStringLiteral("Desktop\\বাংলা নোট.txt"), RunResult(QStringLiteral("হ্যালো দুনিয়া\nline two"))},
        {QStringLiteral("\"") + path(QStringLiteral("Desktop/বাংলা নোট.txt")) + u'"',
            RunResult(QStringLiteral("হ্যালো দুনিয়া\nline two"))},
        {QStringLiteral("~/.env"), RunResult(QStringLiteral("KEY=value"))},
        {QStringLiteral("Documents/empty.txt"), RunResult(QStringLiteral("done"))},
        {QStringLiteral("Desktop"), failure(QStringLiteral("this is a folder"))},
        {QStringLiteral("Documents/exactly 2 MB.txt"), RunResult(QString(12000, u'a') + cutMark)},
        {QStringLiteral("Documents/over 2 MB.txt"), failure(QStringLiteral("file is larger than 2 MB"))},
        {QStringLiteral("Documents/12000.txt"), RunResult(QString(12000, u'c'))},
        {QStringLiteral("Documents/12001.txt"), RunResult(QString(12000, u'c') + cutMark)},
        {QStringLiteral("Documents/missing.txt"),
            failure(QStringLiteral("Cannot find path '%1' because it does not exist.")
                        .arg(path(QStringLiteral("Documents/missing.txt"))))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tool("read_text_file", args({{"path", c.path}})), c.expected) << c.path.toStdString();
    EXPECT_EQ(runner->workerFailures(), 0u) << "a 2 MB reply is still a reply";
}

// The limit holds for what a path leads to, and what has no size is not read: each answers at
// once in the same worker, and none counts against it.
TEST_F(FileTools, ReadTextFileThroughLinksDevicesAndPipes)
{
    // A 3 MB and a 50 MB target check that the size limit applies to the file a link leads to, and
    // a refusal is timed below.
    writeFile(QStringLiteral("Documents/3 MB.txt"), QByteArray(3 * 1024 * 1024, 't'));
    writeFile(QStringLiteral("Documents/50 MB.txt"), QByteArray(50 * 1024 * 1024, 'f'));
    writeFile(QStringLiteral("Documents/exactly 2 MB.txt"), QByteArray(2097152, 'a'));
    writeFile(QStringLiteral("Documents/small.txt"), "small\n");
    const struct {
        const char *link;
        QString target;
    } links[] = {
        {"Desktop/to 3 MB", path(QStringLiteral("Documents/3 MB.txt"))},
        {"Desktop/to 50 MB", path(QStringLiteral("Documents/50 MB.txt"))},
        {"Desktop/to zero", QStringLiteral("/dev/zero")},
        {"Desktop/to a link to 3 MB", path(QStringLiteral("Desktop/to 3 MB"))},
        {"Desktop/to exactly 2 MB", path(QStringLiteral("Documents/exactly 2 MB.txt"))},
        {"Desktop/to small", path(QStringLiteral("Documents/small.txt"))},
        {"Desktop/to a folder", path(QStringLiteral("Documents"))},
    };
    // Links are made before any call. One chain goes link to link, and one points at /dev/zero,
    // which has no size to check.
    for (const auto &l : links)
        ASSERT_TRUE(QFile::link(l.target, path(QString::fromLatin1(l.link)))) << l.link;
    // A FIFO with no writer: opening it for reading would block, so it must be refused without
    // being opened.
    ASSERT_EQ(::mkfifo(path(QStringLiteral("Desktop/pipe")).toUtf8().constData(), 0600), 0);

    const RunResult tooLarge = failure(QStringLiteral("file is larger than 2 MB"));
    const RunResult notRegular = failure(QStringLiteral("this is not a regular file"));
    const QString cutMark = QString::fromUtf8("\n\xE2\x80\xA6(cut)");
    const struct {
        QString path;
        RunResult expected;
    } cases[] = {
        // The readable ones first: the worker compiles the script's steps on their first use.
        {QStringLiteral("Desktop/to small"), RunResult(QStringLiteral("small"))},
        {QStringLiteral("Desktop/to exactly 2 MB"), RunResult(QString(12000, u'a') + cutMark)},
        {QStringLiteral("Desktop/to a folder"), failure(QStringLiteral("this is a folder"))},
        {QStringLiteral("Desktop/to 3 MB"), tooLarge},
        {QStringLiteral("Desktop/to 50 MB"), tooLarge},
        {QStringLiteral("Desktop/to a link to 3 MB"), tooLarge},
        {QStringLiteral("/dev/zero"), notRegular},
        {QStringLiteral("Desktop/to zero"), notRegular},
        {QStringLiteral("Desktop/pipe"), notRegular},
    };
    const auto pid = runner->run(QStringLiteral("$PID"), {}, 20);
    ASSERT_TRUE(pid);
    for (const auto &c : cases) {
        // A refusal comes within a second, without reading (a 2 MB text takes its time to travel);
        // the second is counted beyond what any call of the worker takes on this machine just now.
        auto start = steady_clock::now();
        ASSERT_TRUE(runner->run(QStringLiteral("$PID"), {}, 20));
        const double call = secondsSince(start);
        start = steady_clock::now();
        EXPECT_EQ(tool("read_text_file", args({{"path", c.path}})), c.expected) << c.path.toStdString();
        // Only refusals are timed; a successful read of 2 MB may take longer to carry its text.
        if (!c.expected) {
            EXPECT_LT(secondsSince(start), 1.0 + call) << c.path.toStdString();
        }
    }
    // The same process id after every case shows no refusal cost the worker.
    EXPECT_EQ(runner->run(QStringLiteral("$PID"), {}, 20), pid) << "still the first worker";
    EXPECT_EQ(runner->workerFailures(), 0u);
}

// A folder that exists but cannot be read says why instead of counting nothing.
TEST_F(FileTools, ListFolderThatCannotBeRead)
{
    QDir(home).mkpath(QStringLiteral("Documents/locked/inside"));
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("Documents/locked")), QFileDevice::Permissions()));
    // Root would still read the locked folder, so PowerShell is started through setpriv with the
    // file-permission override capabilities dropped, and the host is restarted to use it.
    if (::geteuid() == 0) {
        // Root reads any folder: PowerShell runs without that right here, as an owner's would.
        writeFile(QStringLiteral("bin/pwsh-without-override"),
            QStringLiteral("#!/bin/sh\nexec setpriv --inh-caps=-dac_override,-dac_read_search "
                           "--bounding-set=-dac_override,-dac_read_search '%1' \"$@\"\n")
                .arg(realPowerShell())
                .toUtf8());
        QFile::setPermissions(path(QStringLiteral("bin/pwsh-without-override")), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("ORVO_POWERSHELL", path(QStringLiteral("bin/pwsh-without-override")).toUtf8());
        startHost();
    }
    const QString locked = path(QStringLiteral("Documents/locked"));
    // The message is .NET's access error for the full path, not an empty listing.
    EXPECT_EQ(tool("list_folder", args({{"path", QStringLiteral("Documents/locked")}})),
        failure(QStringLiteral("Access to the path '%1' is denied.").arg(locked)));
    // Permissions are restored so the temporary home can be removed; a failed EXPECT above still
    // reaches this line.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(FileTools, WriteTextFile)
{
    // Two missing parent folders are made. The backslashes given become slashes in the saved path,
    // and the leading blank lines and trailing spaces of the content are dropped.
    const QString target = path(QStringLiteral("Desktop/নতুন ফোল্ডার/deeper/নোট ১.txt"));
    EXPECT_EQ(tool("write_text_file",
                  args({{"path", QStringLiteral("Desktop\\নতুন ফোল্ডার\\deeper\\নোট ১.txt")},
                      {"content", QStringLiteral("\n\n  ") + kAwkward + QStringLiteral("\nশেষ লাইন  \n\n")}})),
        RunResult(QStringLiteral("saved ") + target));
    // Blank lines around the content are not written; PowerShell 7 ends the text with a line break
    // (and writes no byte-order mark, unlike Windows PowerShell).
    EXPECT_EQ(readFile(QStringLiteral("Desktop/নতুন ফোল্ডার/deeper/নোট ১.txt")),
        (kAwkward + QStringLiteral("\nশেষ লাইন\n")).toUtf8());

    // Exactly 30,000 characters go through the environment and back; one more is refused.
    const QString longest = QStringLiteral("অ").repeated(29999) + u'z';
    // 29,999 copies of a one-unit Bangla letter plus z make exactly 30,000 characters. The refused
    // write that follows leaves the file as the first write left it, with its line break.
    EXPECT_EQ(tool("write_text_file", args({{"path", QStringLiteral("Documents/long.txt")}, {"content", longest}})),
        RunResult(QStringLiteral("saved ") + path(QStringLiteral("Documents/long.txt"))));
    EXPECT_EQ(readFile(QStringLiteral("Documents/long.txt")), (longest + u'\n').toUtf8());
    EXPECT_EQ(
        tool("write_text_file", args({{"path", QStringLiteral("Documents/long.txt")}, {"content", longest + u'!'}})),
        failure(QStringLiteral("text too long (30000 characters max)")));
    EXPECT_EQ(readFile(QStringLiteral("Documents/long.txt")), (longest + u'\n').toUtf8()) << "left as it was";

    // An existing file is replaced, not appended to; the file reads back through read_text_file.
    EXPECT_TRUE(tool("write_text_file", args({{"path", QStringLiteral("Documents/long.txt")}, {"content", kBangla}})));
    // The write added a line break, and the read returns kBangla without it, so read_text_file
    // drops the trailing break.
    EXPECT_EQ(tool("read_text_file", args({{"path", QStringLiteral("Documents/long.txt")}})), RunResult(kBangla));
}

TEST_F(FileTools, SearchFiles)
{
    writeFile(QStringLiteral("Downloads/report.pdf"), "d");
    writeFile(QStringLiteral("Desktop/Annual REPORT.PDF"), "d");
    writeFile(QStringLiteral("Documents/a/b/c/বাংলা রিপোর্ট.pdf"), "d", 7);
    writeFile(QStringLiteral("Documents/.hidden report.pdf"), "d");
    // 45 scans plus the three visible PDFs make 48 hits, more than the cap, so the count check
    // below proves the cap.
    for (int i = 0; i < 45; ++i)
        writeFile(QStringLiteral("Pictures/scan %1.pdf").arg(i), "p");

    const auto all = tool("search_files", args({{"query", QStringLiteral(".pdf")}}));
    ASSERT_TRUE(all) << all.error().toStdString();
    const QStringList lines = all->split(u'\n');
    // Hits come in the order of the asserts: Desktop, then Documents (found three levels down),
    // Downloads, then Pictures. The .PDF name shows that matching ignores case.
    ASSERT_EQ(lines.size(), 40) << "at most 40 hits";
    EXPECT_TRUE(lines[0].startsWith(path(QStringLiteral("Desktop/Annual REPORT.PDF")) + u'\t')) << "Desktop first";
    EXPECT_TRUE(lines[1].startsWith(path(QStringLiteral("Documents/a/b/c/বাংলা রিপোর্ট.pdf")) + u'\t'));
    EXPECT_TRUE(lines[2].startsWith(path(QStringLiteral("Downloads/report.pdf")) + u'\t'));
    EXPECT_TRUE(lines[3].startsWith(path(QStringLiteral("Pictures/scan "))));
    EXPECT_FALSE(all->contains(QStringLiteral(".hidden")));

    const auto reports = tool("search_files", args({{"query", QStringLiteral("report")}}));
    ASSERT_TRUE(reports) << reports.error().toStdString();
    // One line break means two hits, report.pdf and Annual REPORT.PDF; the hidden file is not
    // among them.
    EXPECT_EQ(reports->count(u'\n'), 1) << "both cases of REPORT, nothing hidden: " << reports->toStdString();

    // With folder given, only that tree is searched, and the Bangla query matches the Bangla file
    // name.
    EXPECT_EQ(
        tool("search_files", args({{"query", QStringLiteral("রিপোর্ট")}, {"folder", QStringLiteral("Documents")}})),
        RunResult(itemLine(QStringLiteral("Documents/a/b/c/বাংলা রিপোর্ট.pdf"), QStringLiteral("1 KB"), 7)));
    EXPECT_EQ(tool("search_files", args({{"query", QStringLiteral("nothing like it")}})),
        RunResult(QStringLiteral("nothing found for 'nothing like it'")));
}

TEST_F(RealPowerShell, RunCommandRunsOnItsOwn)
{
    const auto pid = runner->run(QStringLiteral("$PID"), {}, 20);
    ASSERT_TRUE(pid);
    // The first line, $PID, must differ from the worker's id, because run_command runs in a
    // process of its own.
    const auto result = tool("run_command", args({{"command", QStringLiteral("$PID; 'বাংলা'; 1 + 1")}}));
    ASSERT_TRUE(result) << result.error().toStdString();
    const QStringList lines = result->split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_NE(lines[0], *pid) << "not in the worker";
    EXPECT_EQ(lines.mid(1), (QStringList {QStringLiteral("বাংলা"), QStringLiteral("2")}));
    // A failure answers with the error record's message, however the command failed.
    const struct {
        const char *command;
        QString expected;
    } failures[] = {
        {"throw 'কমান্ড ব্যর্থ'", QStringLiteral("কমান্ড ব্যর্থ")},
        {"Write-Error 'the command failed here'", QStringLiteral("the command failed here")},
        {"'first'; Write-Error -Message 'লেখা ত্রুটি' -Category InvalidData", QStringLiteral("লেখা ত্রুটি")},
        {"Get-Item -LiteralPath '/nowhere/x y'",
            QStringLiteral("Cannot find path '/nowhere/x y' because it does not exist.")},
    };
    // Thrown errors, Write-Error records and failed cmdlets all answer with the record's message
    // alone. The output before a failure, 'first', is not part of the answer.
    for (const auto &f : failures) {
        EXPECT_EQ(tool("run_command", args({{"command", QString::fromUtf8(f.command)}})), failure(f.expected))
            << f.command;
    }
    // $null prints nothing, and the answer is done.
    EXPECT_EQ(tool("run_command", args({{"command", QStringLiteral("$null")}})), RunResult(QStringLiteral("done")));
}

// A hanging command that started a process of its own, as run_command runs it: stopped by its
// limit or by a stop of the runner, no process of it is left (PowerShell's launcher, PowerShell in
// dotnet, the command's child) and neither PowerShell nor the child does its late work.
TEST_F(RealPowerShell, StoppedCommandLeavesNothingRunning)
{
    // Each case has its own folder and the mark orvo-tree-<folder>. Processes are found afterwards
    // by that OV_MARK entry in their environment, or by the child's id written to child.pid.
    const struct {
        const char *label;
        const char *folder; // the shell's text names it unquoted
        bool byStop;
        RunResult expected;
    } cases[] = {
        {"at its limit", "limit", false, failure(QStringLiteral("stopped after 25 seconds"))},
        {"stopped", "stop", true, failure(QStringLiteral("stopped"))},
    };
    for (const auto &c : cases) {
        const QString dir = path(QString::fromLatin1(c.folder));
        QDir().mkpath(dir);
        // The mark goes to the script as OV_MARK, so processes started by the command inherit it
        // and runningProcesses can find them in /proc.
        const QByteArray mark = QByteArray("orvo-tree-") + c.folder;
        // Start-Process joins its arguments with spaces: the shell's text goes in double quotes.
        const QString command = QStringLiteral("Start-Process sh -ArgumentList '-c', '\"echo $$ > %1/child.pid; "
                                               "sleep 30; echo late > %1/child-late.txt\"'; "
                                               "Start-Sleep 30; Set-Content %1/powershell-late.txt late")
                                    .arg(dir);
        // A runner of its own, so stopAll here cannot reach the fixture's runner.
        PowerShellRunner own(defaultPowerShellProgram());
        // The run blocks until its limit or a stop, so it runs on another thread while this one
        // waits for the child and calls stopAll.
        auto call = std::async(std::launch::async, [&] {
            // The stop case gets 90 s, so within the 40 s wait below only stopAll can end it; the
            // other case's 25 s limit is what its expected message names.
            return own.run(scriptText("run_command"),
                {{QStringLiteral("OV_CMD"), command}, {QStringLiteral("OV_MARK"), QString::fromLatin1(mark)}},
                c.byStop ? kOneShotLimit : 25);
        });
        // The wait polls up to 600 × 50 ms = 30 s for child.pid before stopping.
        if (c.byStop) {
            // Until the command has its child (PowerShell's start takes seconds here).
            for (int i = 0; i < 600 && !QFile::exists(dir + QStringLiteral("/child.pid")); ++i)
                std::this_thread::sleep_for(milliseconds(50));
            own.stopAll();
        }
        // A run that neither its limit nor the stop ended fails here instead of hanging the suite.
        ASSERT_EQ(call.wait_for(seconds(40)), std::future_status::ready) << c.label;
        EXPECT_EQ(call.get(), c.expected) << c.label;
        ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/child.pid"))) << c.label << ": the command never got going";
        // The 1000 ms grace lets killed processes leave the process table before the check.
        EXPECT_EQ(orvo::test::runningAfter(
                      milliseconds(1000), QByteArray("OV_MARK=") + mark, {dir + QStringLiteral("/child.pid")}),
            QList<long>())
            << c.label;
        // Past the moment of the late work: 30 s after the child started.
        const qint64 sinceChild = QDateTime::currentMSecsSinceEpoch()
            - QFileInfo(dir + QStringLiteral("/child.pid")).lastModified().toMSecsSinceEpoch();
        // Sleeps until 30.5 s after child.pid was written, past the child's 30 s sleep, so a
        // surviving process would have written its late file by then.
        std::this_thread::sleep_for(milliseconds(std::max<qint64>(0, 30500 - sinceChild)));
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/child-late.txt"))) << c.label;
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/powershell-late.txt"))) << c.label;
    }
}

// ---- code tasks with a fake coding CLI ----

// Records how it was called in its working folder, waits there for a file "go", then prints the
// file "reply.txt" as its report (and "stderr.txt", when there is one, on standard error).
constexpr auto kFakeCli = R"(#!/bin/sh
printf '%s\n' "$@" > cli-args.txt
cat > cli-stdin.txt
i=0
while [ ! -e go ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
cat reply.txt
[ -e stderr.txt ] && cat stderr.txt >&2
exit 0
)";

// The --allowedTools value without allow_push; kPushTools is appended when allow_push is true.
inline constexpr auto kAllowedTools
    = "Read,Edit,Write,Glob,Grep,WebSearch,WebFetch,Bash(git status:*),Bash(git diff:*),Bash(git log:*),"
      "Bash(git branch:*),Bash(npm:*),Bash(npx:*),Bash(node:*),Bash(pnpm:*),Bash(python:*),Bash(py:*),Bash(pip:*),"
      "Bash(ffmpeg:*),Bash(ffprobe:*),Bash(magick:*),Bash(curl:*),Bash(ls:*),Bash(dir:*)";
inline constexpr auto kPushTools = ",Bash(git add:*),Bash(git commit:*),Bash(git push:*),Bash(git pull:*)";

// Adds the fake CLI as bin/claude at the front of PATH, the path that the job file's claude entry
// is checked against.
class CodeTask : public RealPowerShell {
protected:
    void SetUp() override
    {
        RealPowerShell::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so this one must stop by
        // itself.
        if (IsSkipped())
            return;
        writeFile(QStringLiteral("bin/claude"), kFakeCli);
        QFile::setPermissions(path(QStringLiteral("bin/claude")), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", (path(QStringLiteral("bin")) + u':' + qEnvironmentVariable("PATH")).toUtf8());
        startHost(); // the worker takes PATH when it starts
    }

    // Relative to home, for use with path() and readFile(); job ids name the files inside it.
    QString jobs() const { return QStringLiteral(".local/share/OrvoAgent/code/"); }

    // The id from "started id {id} in {folder}".
    QString start(const QJsonObject &a, const QString &folder)
    {
        // A start that fails, or names another folder, is recorded as a test failure and gives an
        // empty id, which callers assert against.
        const auto started = tool("code_task", a);
        const QString prefix = QStringLiteral("started id ");
        if (!started || !started->startsWith(prefix) || !started->endsWith(QStringLiteral(" in ") + folder)) {
            ADD_FAILURE() << (started ? *started : started.error()).toStdString();
            return {};
        }
        // From "started id 1700000000001 in …", the text after the prefix begins with
        // "1700000000001 in", and its first space-separated section is the id.
        return started->mid(prefix.size()).section(u' ', 0, 0);
    }

    // Polls every 200 ms for up to 90 s. It returns the first answer other than running, or the
    // last running one when time runs out.
    RunResult waitForDone(const QString &id)
    {
        RunResult status = failure(QStringLiteral("never asked"));
        for (const auto began = steady_clock::now(); secondsSince(began) < 90;
             std::this_thread::sleep_for(milliseconds(200))) {
            // Each poll is a real code_task_status call through the dispatcher.
            status = tool("code_task_status", args({{"id", id}}));
            if (!status || *status != u"running")
                break;
        }
        return status;
    }
};

// The fake CLI waits for the file go, so the job is seen running first. Writing go lets it print
// reply.txt, whose JSON result becomes the "done: …" answer.
TEST_F(CodeTask, JobFilesRunningThenDone)
{
    writeFile(QStringLiteral("Documents/site/reply.txt"),
        QStringLiteral("{\"result\":\"তৈরি হয়েছে: post.md\",\"is_error\":false}").toUtf8());
    const QString task = QStringLiteral("তিনটি পোস্ট লেখো \"quotes\" & $dollars");
    const QString id = start(
        args({{"folder", QStringLiteral("Documents\\site")}, {"task", task}}), path(QStringLiteral("Documents/site")));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(id, QStringLiteral("1700000000001")) << "the host clock";

    // The job file holds the folder as a full path, push as the text 0, and the CLI path found on
    // PATH.
    const QJsonObject job = QJsonDocument::fromJson(readFile(jobs() + id + QStringLiteral(".job.json"))).object();
    EXPECT_EQ(job.value(QStringLiteral("folder")).toString(), path(QStringLiteral("Documents/site")));
    EXPECT_EQ(job.value(QStringLiteral("push")).toString(), QStringLiteral("0"));
    EXPECT_EQ(job.value(QStringLiteral("claude")).toString(), path(QStringLiteral("bin/claude")));
    EXPECT_EQ(QString::fromUtf8(readFile(jobs() + id + QStringLiteral(".task.txt"))).trimmed(), task);
    // The job runner script is written next to the jobs and must match scriptText("runner"),
    // ignoring whitespace at either end.
    EXPECT_EQ(
        QString::fromUtf8(readFile(jobs() + QStringLiteral("runner.ps1"))).trimmed(), scriptText("runner").trimmed());

    EXPECT_EQ(tool("code_task_status", args({{"id", id}})), RunResult(QStringLiteral("running")));
    EXPECT_FALSE(QFile::exists(path(jobs() + id + QStringLiteral(".done"))));
    writeFile(QStringLiteral("Documents/site/go"), {});
    EXPECT_EQ(waitForDone(id), RunResult(QStringLiteral("done: তৈরি হয়েছে: post.md")));

    // The CLI ran in the job's folder with the task and the note on its input and the allowed tools
    // without git's writing commands.
    const QString stdinText = QString::fromUtf8(readFile(QStringLiteral("Documents/site/cli-stdin.txt")));
    // The CLI's input is the task text followed by an added note.
    EXPECT_TRUE(stdinText.startsWith(task)) << stdinText.toStdString();
    EXPECT_TRUE(stdinText.contains(QStringLiteral("\n\n(Asked by voice through Orvo Agent, usually for automation")));
    EXPECT_TRUE(stdinText.trimmed().endsWith(QStringLiteral("and what the owner should check.)")));
    // printf puts each argument on its own line, so the file ends with a line break and split
    // gives a final empty string.
    EXPECT_EQ(QString::fromUtf8(readFile(QStringLiteral("Documents/site/cli-args.txt"))).split(u'\n'),
        (QStringList {QStringLiteral("-p"), QStringLiteral("--output-format"), QStringLiteral("json"),
            QStringLiteral("--permission-mode"), QStringLiteral("acceptEdits"), QStringLiteral("--allowedTools"),
            QString::fromLatin1(kAllowedTools), QString()}));
    EXPECT_EQ(runner->workerFailures(), 0u) << "the job runner never took the worker's input or output";
}

// With is_error true the report gets (error) appended and allow_push adds the push tools. A reply
// that is not JSON is reported as it is, along with the standard error text.
TEST_F(CodeTask, PushErrorsAndReportsThatAreNotJson)
{
    const struct {
        const char *reply;
        bool push;
        QString expected;
    } cases[] = {
        {"{\"result\":\"could not finish\",\"is_error\":true}", true, QStringLiteral("done: could not finish (error)")},
        {"plain words, not JSON", false, QStringLiteral("done: plain words, not JSON")},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString folder = QStringLiteral("Documents/job%1").arg(++n);
        writeFile(folder + QStringLiteral("/reply.txt"), c.reply);
        if (!c.push)
            writeFile(folder + QStringLiteral("/stderr.txt"), "a note on standard error");
        // go is written before the start, so the CLI answers at once.
        writeFile(folder + QStringLiteral("/go"), {});
        const QString id = start(
            args({{"folder", path(folder)}, {"task", QStringLiteral("x")}, {"allow_push", c.push}}), path(folder));
        ASSERT_FALSE(id.isEmpty());
        const auto done = waitForDone(id);
        ASSERT_TRUE(done) << done.error().toStdString();
        if (c.push) {
            EXPECT_EQ(*done, c.expected);
        } else {
            // Error output is part of the report; its place among the lines is the CLI's.
            EXPECT_TRUE(done->startsWith(QStringLiteral("done: "))) << done->toStdString();
            EXPECT_TRUE(done->contains(c.expected.mid(6)));
            EXPECT_TRUE(done->contains(QStringLiteral("a note on standard error")));
        }
        const QStringList cliArgs = QString::fromUtf8(readFile(folder + QStringLiteral("/cli-args.txt"))).split(u'\n');
        // cliArgs[6] is the value after --allowedTools, as the full list in
        // JobFilesRunningThenDone shows.
        ASSERT_GE(cliArgs.size(), 7);
        EXPECT_EQ(
            cliArgs[6], QString::fromLatin1(kAllowedTools) + (c.push ? QString::fromLatin1(kPushTools) : QString()));
    }
}

TEST_F(CodeTask, DefaultFolderMissingFolderAndUnknownJobs)
{
    writeFile(QStringLiteral("Documents/Orvo Work/go"), {});
    writeFile(QStringLiteral("Documents/Orvo Work/reply.txt"), "{\"result\":\"ok\"}");
    QDir(path(QStringLiteral("Documents/Orvo Work"))).removeRecursively();
    // The folder was just removed with all it held, so the default Documents/Orvo Work is missing
    // when the task starts and the task must make it. The job is never waited for.
    const QString id = start(args({{"task", QStringLiteral("x")}}), path(QStringLiteral("Documents/Orvo Work")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Documents/Orvo Work"))).isDir()) << "made when missing";
    // A folder that is given must already exist; only the default folder is made.
    EXPECT_EQ(tool("code_task", args({{"folder", QStringLiteral("Documents/nowhere")}, {"task", QStringLiteral("x")}})),
        failure(QStringLiteral("folder not found: ") + path(QStringLiteral("Documents/nowhere"))));

    EXPECT_EQ(
        tool("code_task_status", args({{"id", QStringLiteral("42")}})), failure(QStringLiteral("no such code task")));
    // 42 is a well-formed id with no job, while 12a is refused as a bad id.
    EXPECT_EQ(tool("code_task_status", args({{"id", QStringLiteral("12a")}})), failure(QStringLiteral("bad id")));
    ASSERT_FALSE(id.isEmpty());
    // With only its .job.json removed, a started job becomes unknown to code_task_status.
    ASSERT_TRUE(QFile::remove(path(jobs() + id + QStringLiteral(".job.json"))));
    EXPECT_EQ(tool("code_task_status", args({{"id", id}})), failure(QStringLiteral("no such code task")));
}

TEST_F(CodeTask, WithoutTheCliNothingIsWritten)
{
    // The CLI is removed after the host started, so the check happens when the task is asked for.
    QFile::remove(path(QStringLiteral("bin/claude")));
    EXPECT_EQ(tool("code_task", args({{"folder", QStringLiteral("Documents")}, {"task", QStringLiteral("x")}})),
        failure(
            QStringLiteral("Claude Code is not installed on this PC (see Orvo's help: install it and sign in once)")));
    // The jobs folder must not exist, so the CLI check comes before any job file is written.
    EXPECT_FALSE(QFileInfo::exists(path(jobs()))) << "no job files before the check";
}

// code_preview checks the project before it starts anything (the start itself needs Windows).
TEST_F(RealPowerShell, CodePreviewChecksTheProjectFirst)
{
    writeFile(QStringLiteral("Documents/no dev/package.json"), "{\"scripts\":{\"build\":\"vite build\"}}");
    QDir(home).mkpath(QStringLiteral("Documents/empty project"));
    // The empty project has no package.json, and the other has one whose scripts lack dev.
    EXPECT_EQ(tool("code_preview", args({{"folder", QStringLiteral("Documents\\empty project")}})),
        failure(QStringLiteral("no web project (package.json) in ") + path(QStringLiteral("Documents/empty project"))));
    EXPECT_EQ(tool("code_preview", args({{"folder", QStringLiteral("Documents/no dev")}})),
        failure(QStringLiteral("this project has no dev script")));
}

// ---- tools that need Windows ----

// Off Windows they fail at once with PowerShell's reason; none may hang or report success.
TEST_F(RealPowerShell, WindowsOnlyToolsFailClearly)
{
    // Its dev script lets code_preview pass the project check and reach the part that needs
    // Windows.
    writeFile(QStringLiteral("Documents/web/package.json"), "{\"scripts\":{\"dev\":\"vite\"}}");
    const struct {
        const char *name;
        QJsonObject input;
    } cases[] = {
        {"screenshot", {}},
        {"click", args({{"x", 500}, {"y", 500}})},
        {"move_mouse", args({{"x", 1}, {"y", 2}})},
        {"scroll", args({{"direction", QStringLiteral("down")}})},
        {"focus_window", args({{"name", QStringLiteral("chrome")}})},
        {"close_app", args({{"name", QStringLiteral("chrome")}})},
        {"system_info", {}},
        {"power", args({{"action", QStringLiteral("lock")}})},
        {"power", args({{"action", QStringLiteral("sleep")}})},
        {"power", args({{"action", QStringLiteral("restart")}})},
        {"power", args({{"action", QStringLiteral("shutdown")}})},
        {"power", args({{"action", QStringLiteral("cancel")}})},
        {"code_preview", args({{"folder", QStringLiteral("Documents/web")}})},
    };
    // Each case must fail within 30 s with a reason other than the bare word failed; the reasons
    // are printed for reading, not compared.
    for (const auto &c : cases) {
        const auto start = steady_clock::now();
        const auto result = tool(c.name, c.input);
        const double took = secondsSince(start);
        const std::string label
            = std::string(c.name) + ' ' + QJsonDocument(c.input).toJson(QJsonDocument::Compact).toStdString();
        // A success here would mean a Windows-only tool reported work it could not have done.
        ASSERT_FALSE(result) << label << " succeeded: " << result->toStdString();
        EXPECT_NE(result.error(), QStringLiteral("failed")) << label << ": a failure says why";
        EXPECT_LT(took, 30.0) << label;
        std::printf("%s -> %s (%.1f s)\n", label.c_str(), qPrintable(result.error().left(160)), took);
    }
    // close_app finds no window to close, and the screen and input tools refuse with one shared
    // text off Windows.
    EXPECT_EQ(tool("close_app", args({{"name", QStringLiteral("chrome")}})),
        failure(QStringLiteral("no open window for chrome")));
    // screenshot is also given x and y, which it must not mind; both tools fail with the same
    // text.
    for (const char *name : {"screenshot", "move_mouse"}) {
        EXPECT_EQ(
            tool(name, args({{"x", 1}, {"y", 1}})), failure(QStringLiteral("the screen and input tools need Windows")))
            << name;
    }
    // No process has a main window here: nothing to list.
    EXPECT_EQ(tool("list_windows"), RunResult(QStringLiteral("done")));
}

} // namespace
