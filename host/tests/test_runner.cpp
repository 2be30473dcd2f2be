// The script runner against the stand-in shell (tests/stand_in_shell).
#include "core/clixml.h"
#include "core/script_runner.h"
#include "platform/child_process.h"

#include "pc_printers.h"
#include "process_table.h"
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/resource.h>
#include <thread>

using namespace orvo::pc;
using namespace std::chrono;

namespace {

QString standIn()
{
    return QStringLiteral(ORVO_TEST_BINARY_DIR "/test-bin/orvo_stand_in_shell");
}

// The stand-in under another file name, where it plays a broken shell.
class RenamedShell {
public:
    explicit RenamedShell(const QString &name)
    {
        m_path = m_dir.filePath(name);
        QFile::link(standIn(), m_path);
    }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

double secondsSince(steady_clock::time_point start)
{
    return duration<double>(steady_clock::now() - start).count();
}

struct Way {
    const char *label;
    int limit;
    bool commandVariable; // OV_CMD keeps a script out of the worker
    const char *mode; // what the stand-in reports
};

constexpr Way kWays[] = {
    {"worker", 5, false, "worker"},
    {"worker at its limit", 30, false, "worker"},
    {"one-shot by limit", 31, false, "oneshot"},
    {"one-shot by OV_CMD", 5, true, "oneshot"},
};

struct ScriptCase {
    const char *label;
    QString script;
    EnvMap env;
    RunResult expected;
};

const QString kAwkward = QStringLiteral("He said \"hi\" & 'bye' $env:PATH `n $(calc) ; | > x.txt "
                                        "\u09AC\u09BE\u0982\u09B2\u09BE \u099F\u09C7\u0995\u09CD\u09B8\u099F");

// Every control character but NUL travels unchanged (tab, escape, bell, DEL, a lone CR inside).
const QString kControl = QStringLiteral("a\x01b\tc\x1b[0md\x07e\rf\x7fg");

std::vector<ScriptCase> scriptCases()
{
    return {
        {"nothing printed", QString(), {}, RunResult(QStringLiteral("done"))},
        {"output", QStringLiteral("print hello\nprint world"), {}, RunResult(QStringLiteral("hello\nworld"))},
        {"output trimmed", QStringLiteral("print    padded   "), {}, RunResult(QStringLiteral("padded"))},
        {"thrown message", QStringLiteral("print partial\nthrow disk is full"), {},
            RunResult(std::unexpected(QStringLiteral("disk is full")))},
        {"markup in the message", QStringLiteral("throw a <b> & \"c\" 'd'"), {},
            RunResult(std::unexpected(QStringLiteral("a <b> & \"c\" 'd'")))},
        {"awkward argument", QStringLiteral("env OV_TEXT"), {{QStringLiteral("OV_TEXT"), kAwkward}},
            RunResult(kAwkward)},
        {"control characters", QStringLiteral("env OV_TEXT"), {{QStringLiteral("OV_TEXT"), kControl}},
            RunResult(kControl)},
        {"several arguments", QStringLiteral("env OV_X\nenv OV_Y"),
            {{QStringLiteral("OV_X"), QStringLiteral("12.5")}, {QStringLiteral("OV_Y"), QStringLiteral("1000")}},
            RunResult(QStringLiteral("12.5\n1000"))},
    };
}

class RunnerWays : public ::testing::TestWithParam<Way> { };

TEST_P(RunnerWays, SameResultsEitherWay)
{
    const Way way = GetParam();
    PowerShellRunner runner(standIn());
    for (const auto &c : scriptCases()) {
        EnvMap env = c.env;
        if (way.commandVariable)
            env.insert(QStringLiteral("OV_CMD"), QStringLiteral("unused"));
        EXPECT_EQ(runner.run(c.script, env, way.limit), c.expected) << c.label;
    }
    EXPECT_EQ(runner.run(QStringLiteral("mode"), way.commandVariable ? EnvMap {{"OV_CMD", "x"}} : EnvMap {}, way.limit),
        RunResult(QString::fromLatin1(way.mode)));
    EXPECT_EQ(runner.workerFailures(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerWays, ::testing::ValuesIn(kWays), [](const auto &info) {
    std::string name = info.param.label;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(Runner, WorkerIsReusedAndRequestVariablesDoNotLeak)
{
    PowerShellRunner runner(standIn());
    const auto first
        = runner.run(QStringLiteral("pid\nenv OV_NAME"), {{QStringLiteral("OV_NAME"), QStringLiteral("chrome")}}, 5);
    const auto second = runner.run(QStringLiteral("pid\nenv OV_NAME"), {}, 5);
    ASSERT_TRUE(first && second);
    const QStringList a = first->split(u'\n'), b = second->split(u'\n');
    EXPECT_EQ(a.at(0), b.at(0)) << "the same worker process";
    EXPECT_EQ(a.at(1), QStringLiteral("chrome"));
    EXPECT_EQ(b.at(1), QStringLiteral("<unset>"));
}

// Failures of a one-shot run: the first meaningful error line, else the output, else "failed".
TEST(Runner, OneShotFailureTexts)
{
    const struct {
        const char *script;
        RunResult expected;
    } cases[] = {
        {"stderr first line\nstderr second line\nexit 2", std::unexpected(QStringLiteral("first line"))},
        {"stderr   \nstderr Exception: Exception: deep cause\nexit 1", std::unexpected(QStringLiteral("deep cause"))},
        {"clixml Cannot find path 'C:\\x' because it does not exist.\nexit 1",
            std::unexpected(QStringLiteral("Cannot find path 'C:\\x' because it does not exist."))},
        {"print what it printed\nexit 1", std::unexpected(QStringLiteral("what it printed"))},
        {"exit 1", std::unexpected(QStringLiteral("failed"))},
        {"crash", std::unexpected(QStringLiteral("failed"))},
        {"stderr warning only\nprint fine", RunResult(QStringLiteral("fine"))},
        // A byte-order mark in front of either stream is not part of the text, nor are several, nor
        // white space before one.
        {"bom out\nprint data:image/jpeg;base64,AAAA", RunResult(QStringLiteral("data:image/jpeg;base64,AAAA"))},
        {"bom out\nbom out\nprint twice marked", RunResult(QStringLiteral("twice marked"))},
        {"print   \nbom out\nprint after blanks", RunResult(QStringLiteral("after blanks"))},
        {"bom err\nclixml Access is denied.\nexit 1", std::unexpected(QStringLiteral("Access is denied."))},
    };
    PowerShellRunner runner(standIn());
    for (const auto &c : cases)
        EXPECT_EQ(runner.run(QString::fromLatin1(c.script), {}, 60), c.expected) << c.script;
}

TEST(Runner, InvalidUtf8IsReplacedNotLost)
{
    PowerShellRunner runner(standIn());
    const auto result = runner.run(QStringLiteral("garbage"), {}, 60);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->contains(QChar(0xFFFD)));
    EXPECT_TRUE(result->contains(QStringLiteral("garbage")));
}

// Reply lines of the worker, as the runner reads them; a reply that is not JSON stops the worker.
TEST(Runner, WorkerReplies)
{
    const struct {
        const char *reply;
        RunResult expected;
        unsigned failures;
    } cases[] = {
        {"<BOM><BOM>  {\"ok\":true,\"out\":\"  hi  \"}  ", RunResult(QStringLiteral("hi")), 0},
        {"{\"ok\":true,\"out\":5}", RunResult(QStringLiteral("done")), 0},
        {"{\"ok\":\"true\",\"out\":\"no\"}", std::unexpected(QStringLiteral("no")), 0},
        {"{\"out\":\"\"}", std::unexpected(QStringLiteral("failed")), 0},
        {"[1]", std::unexpected(QStringLiteral("failed")), 0},
        // Not JSON: the worker is stopped and the script runs once more on its own, where the
        // stand-in ignores "rawreply" and prints nothing.
        {"{\"ok\":true", RunResult(QStringLiteral("done")), 1},
    };
    for (const auto &c : cases) {
        PowerShellRunner runner(standIn());
        EXPECT_EQ(runner.run(QStringLiteral("rawreply ") + QString::fromLatin1(c.reply), {}, 5), c.expected) << c.reply;
        EXPECT_EQ(runner.workerFailures(), c.failures) << c.reply;
    }
}

// Lines a script writes to the console itself come before its reply and are skipped; only the
// marked line answers, even when a stray line looks like a reply or has no line break.
TEST(Runner, WorkerOutputBeforeTheReplyIsSkipped)
{
    PowerShellRunner runner(standIn());
    const QString noisy = QStringLiteral("pid\nhost WARNING: careful\nhost {\"ok\":false,\"out\":\"not the reply\"}\n"
                                         "partial no line break\nprint result");
    const auto first = runner.run(noisy, {}, 5);
    const auto second = runner.run(noisy, {}, 5);
    ASSERT_TRUE(first && second) << (first ? second.error() : first.error()).toStdString();
    EXPECT_TRUE(first->endsWith(QStringLiteral("\nresult")));
    EXPECT_EQ(*first, *second) << "the same worker answered both";
    EXPECT_EQ(runner.workerFailures(), 0u);

    // Stray lines do not extend the wait: without a reply it still ends at the limit, once in the
    // worker and once on its own.
    const auto start = steady_clock::now();
    EXPECT_EQ(runner.run(QStringLiteral("host one\nhost two\nforever"), {}, 1),
        RunResult(std::unexpected(QStringLiteral("stopped after 1 seconds"))));
    EXPECT_LT(secondsSince(start), 2.8);
    EXPECT_EQ(runner.workerFailures(), 1u);
}

TEST(Runner, EndlessScriptIsStoppedInTheWorkerThenRunsOnceMoreOnItsOwn)
{
    PowerShellRunner runner(standIn());
    const auto start = steady_clock::now();
    EXPECT_EQ(runner.run(QStringLiteral("forever"), {}, 1),
        RunResult(std::unexpected(QStringLiteral("stopped after 1 seconds"))));
    const double took = secondsSince(start);
    EXPECT_GE(took, 2.0) << "one limit in the worker, one in the one-shot run";
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(runner.workerFailures(), 1u);
    // A fresh worker serves the next short script.
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("worker")));
}

// The worker's wait ends at the limit itself: 1 s, then the one-shot run (which skips the sleep).
TEST(Runner, WorkerOverrunEndsAtItsLimit)
{
    PowerShellRunner runner(standIn());
    const auto start = steady_clock::now();
    EXPECT_EQ(runner.run(QStringLiteral("inworker sleep 5000\nprint on its own"), {}, 1),
        RunResult(QStringLiteral("on its own")));
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 1.5);
    EXPECT_EQ(runner.workerFailures(), 1u);
}

TEST(Runner, FailuresAreCountedNotResetBySuccess)
{
    PowerShellRunner runner(standIn());
    const RunResult failed = std::unexpected(QStringLiteral("failed"));
    EXPECT_EQ(runner.run(QStringLiteral("crash"), {}, 5), failed);
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("worker")));
    EXPECT_EQ(runner.run(QStringLiteral("crash"), {}, 5), failed);
    EXPECT_EQ(runner.workerFailures(), 2u);
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("worker"))) << "below 3";
    EXPECT_EQ(runner.run(QStringLiteral("crash"), {}, 5), failed);
    EXPECT_EQ(runner.workerFailures(), 3u);
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("oneshot")));
}

// A variable the host itself has is replaced by the request's value, not kept beside it.
TEST(Runner, RequestValueReplacesAnInheritedVariable)
{
    qputenv("OV_INHERITED", "from the host");
    PowerShellRunner runner(standIn());
    for (const auto &way : kWays) {
        EnvMap env {{QStringLiteral("OV_INHERITED"), QStringLiteral("from the request")}};
        if (way.commandVariable)
            env.insert(QStringLiteral("OV_CMD"), QStringLiteral("x"));
        EXPECT_EQ(runner.run(QStringLiteral("env OV_INHERITED\nmode"), env, way.limit),
            RunResult(QStringLiteral("from the request\n") + QString::fromLatin1(way.mode)))
            << way.label;
    }
    qunsetenv("OV_INHERITED");
}

// A worker that no longer reads: a request larger than the pipe holds gives up at the limit,
// the worker is stopped, and the call runs on its own; the lock is free for the next call.
TEST(Runner, WriteToAWorkerThatStopsReadingCountsInTheLimit)
{
    PowerShellRunner runner(standIn());
    ASSERT_EQ(runner.run(QStringLiteral("deaf\nprint last words"), {}, 5), RunResult(QStringLiteral("last words")));
    const EnvMap big {{QStringLiteral("OV_CONTENT"), QString(100 * 1024, u'c')}};
    const auto start = steady_clock::now();
    auto call = std::async(std::launch::async, [&] { return runner.run(QStringLiteral("mode"), big, 1); });
    ASSERT_EQ(call.wait_for(seconds(10)), std::future_status::ready) << "the write never gave up";
    EXPECT_EQ(call.get(), RunResult(QStringLiteral("oneshot")));
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(runner.workerFailures(), 1u);
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("worker")));
}

long peakMemoryMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Bad input of the runner's own kind: each call fails clearly, the next works, nothing hangs.
TEST(Runner, BadInputFailsThatCallOnly)
{
    PowerShellRunner runner(standIn());
    const auto start = steady_clock::now();
    // Output without end: the worker line is given up at its cap (worker stopped), the one-shot
    // run keeps a bounded part and is stopped at its limit.
    EXPECT_EQ(runner.run(QStringLiteral("flood"), {}, 2),
        RunResult(std::unexpected(QStringLiteral("stopped after 2 seconds"))));
    EXPECT_LT(secondsSince(start), 8.0);
    EXPECT_LT(peakMemoryMiB(), 400) << "flooded output is not all kept";
    EXPECT_EQ(runner.workerFailures(), 1u);
    EXPECT_EQ(runner.run(QStringLiteral("print next"), {}, 5), RunResult(QStringLiteral("next")));

    // NUL in a variable: refused before anything starts, either way.
    for (const auto &way : kWays) {
        EnvMap env {{QStringLiteral("OV_TEXT"), QStringLiteral("a") + QChar(0) + QStringLiteral("EVIL=1")}};
        if (way.commandVariable)
            env.insert(QStringLiteral("OV_CMD"), QStringLiteral("x"));
        EXPECT_EQ(runner.run(QStringLiteral("env EVIL"), env, way.limit),
            RunResult(std::unexpected(QStringLiteral("invalid value for OV_TEXT"))))
            << way.label;
    }
    EXPECT_EQ(runner.workerFailures(), 1u);

    // An argument larger than the system takes for one variable: the one-shot run cannot start.
    const auto huge
        = runner.run(QStringLiteral("print never"), {{QStringLiteral("OV_CMD"), QString(4 * 1024 * 1024, u'h')}}, 5);
    ASSERT_FALSE(huge);
    EXPECT_TRUE(huge.error().startsWith(QStringLiteral("could not start PowerShell: "))) << huge.error().toStdString();
    // The same size goes to the worker as one request line and comes back whole.
    const auto viaWorker
        = runner.run(QStringLiteral("env OV_BIG"), {{QStringLiteral("OV_BIG"), QString(4 * 1024 * 1024, u'h')}}, 10);
    ASSERT_TRUE(viaWorker);
    EXPECT_EQ(viaWorker->size(), 4 * 1024 * 1024);
    EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("worker")));
}

// The environment builder itself refuses what would split or bend an entry.
TEST(ChildProcess, EnvironmentWithNulOrBadNamesIsRefused)
{
    using orvo::platform::ChildOptions;
    const std::pair<std::string, std::string> bad[] = {
        {"OV_TEXT", std::string("a\0EVIL=1", 8)},
        {std::string("OV\0X", 4), "v"},
        {"OV=X", "v"},
        {"", "v"},
    };
    for (const auto &entry : bad) {
        ChildOptions options;
        options.program = standIn().toStdString();
        options.environment = {entry};
        const auto child = orvo::platform::startChild(options);
        ASSERT_FALSE(child) << entry.first;
        EXPECT_TRUE(child.error().starts_with("invalid environment variable")) << child.error();
    }
    ChildOptions fine;
    fine.program = standIn().toStdString();
    fine.environment = {{"OV_TEXT", "a\x01b"}};
    EXPECT_TRUE(orvo::platform::startChild(fine).has_value());
}

TEST(Runner, OneShotLimitIsStrictlyMoreThanTheLimit)
{
    PowerShellRunner runner(standIn());
    // Well inside the limit, with room for a slow process start on a loaded machine.
    EXPECT_EQ(
        runner.run(QStringLiteral("sleep 400\nprint made it"), {{QStringLiteral("OV_CMD"), QStringLiteral("x")}}, 1),
        RunResult(QStringLiteral("made it")));
    const auto start = steady_clock::now();
    EXPECT_EQ(runner.run(QStringLiteral("sleep 5000"), {{QStringLiteral("OV_CMD"), QStringLiteral("x")}}, 1),
        RunResult(std::unexpected(QStringLiteral("stopped after 1 seconds"))));
    EXPECT_LT(secondsSince(start), 1.5);
}

TEST(Runner, ThreeWorkerFailuresSwitchToOneShotForGood)
{
    PowerShellRunner runner(standIn());
    for (unsigned i = 1; i <= 3; ++i) {
        const auto start = steady_clock::now();
        // The worker dies without a reply; the one-shot re-run dies too.
        EXPECT_EQ(runner.run(QStringLiteral("crash"), {}, 20), RunResult(std::unexpected(QStringLiteral("failed"))));
        EXPECT_LT(secondsSince(start), 5.0) << "a dead worker is noticed at once, not after the limit";
        EXPECT_EQ(runner.workerFailures(), i);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(runner.run(QStringLiteral("mode"), {}, 5), RunResult(QStringLiteral("oneshot")));
    EXPECT_EQ(runner.workerFailures(), 3u);
}

TEST(Runner, ShortCallsAtOnceRunOneAfterTheOtherInTheSameWorker)
{
    PowerShellRunner runner(standIn());
    const QString script = QStringLiteral("pid\nnow\nsleep 300\nnow");
    auto a = std::async(std::launch::async, [&] { return runner.run(script, {}, 5); });
    auto b = std::async(std::launch::async, [&] { return runner.run(script, {}, 5); });
    const auto ra = a.get(), rb = b.get();
    ASSERT_TRUE(ra && rb);
    const QStringList x = ra->split(u'\n'), y = rb->split(u'\n');
    ASSERT_EQ(x.size(), 3);
    ASSERT_EQ(y.size(), 3);
    EXPECT_EQ(x[0], y[0]) << "same worker process";
    const qint64 xStart = x[1].toLongLong(), xEnd = x[2].toLongLong();
    const qint64 yStart = y[1].toLongLong(), yEnd = y[2].toLongLong();
    EXPECT_TRUE(xEnd <= yStart || yEnd <= xStart) << "the two scripts overlapped in time";
}

TEST(Runner, OneShotRunsDoNotWaitForEachOther)
{
    PowerShellRunner runner(standIn());
    const EnvMap env {{QStringLiteral("OV_CMD"), QStringLiteral("x")}};
    const auto start = steady_clock::now();
    auto a = std::async(std::launch::async, [&] { return runner.run(QStringLiteral("sleep 600"), env, 10); });
    auto b = std::async(std::launch::async, [&] { return runner.run(QStringLiteral("sleep 600"), env, 10); });
    EXPECT_TRUE(a.get() && b.get());
    EXPECT_LT(secondsSince(start), 1.1);
}

// A hanging script whose work has a child process of its own: stopped by its limit or by stopAll(),
// nothing of it is left in the process table and its late work never happens, either way.
TEST(Runner, StoppingEndsTheWholeTree)
{
    const struct {
        const char *label;
        bool oneShot;
        bool byStop; // stopAll() after a second instead of the limit
        RunResult expected;
    } cases[] = {
        {"one-shot at its limit", true, false, std::unexpected(QStringLiteral("stopped after 1 seconds"))},
        {"worker at its limit, then on its own", false, false,
            std::unexpected(QStringLiteral("stopped after 1 seconds"))},
        {"one-shot stopped", true, true, std::unexpected(QStringLiteral("stopped"))},
        {"worker stopped", false, true, std::unexpected(QStringLiteral("stopped"))},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString pids = dir.filePath(QStringLiteral("shell.pids"));
        const QString late = dir.filePath(QStringLiteral("late.txt"));
        const QByteArray mark = QByteArray("orvo-tree-") + c.label;
        EnvMap env {{QStringLiteral("OV_MARK"), QString::fromLatin1(mark)}};
        if (c.oneShot)
            env.insert(QStringLiteral("OV_CMD"), QStringLiteral("x"));
        PowerShellRunner runner(standIn());
        const QString script = QStringLiteral("pidto %1\nchild 1500 %2\nforever").arg(pids, late);
        auto call = std::async(std::launch::async, [&] { return runner.run(script, env, c.byStop ? 20 : 1); });
        if (c.byStop) {
            std::this_thread::sleep_for(milliseconds(1000));
            runner.stopAll();
        }
        ASSERT_EQ(call.wait_for(seconds(5)), std::future_status::ready) << c.label;
        EXPECT_EQ(call.get(), c.expected) << c.label;
        ASSERT_TRUE(QFile::exists(late + QStringLiteral(".pids"))) << c.label << ": the child never started";
        EXPECT_EQ(orvo::test::runningAfter(
                      milliseconds(1000), QByteArray("OV_MARK=") + mark, {pids, late + QStringLiteral(".pids")}),
            QList<long>())
            << c.label;
        std::this_thread::sleep_for(milliseconds(1500));
        EXPECT_FALSE(QFile::exists(late)) << c.label << ": the child's work went on";
        if (c.byStop) {
            EXPECT_EQ(
                runner.run(QStringLiteral("print after"), {}, 5), RunResult(std::unexpected(QStringLiteral("stopped"))))
                << "nothing starts after a stop";
            EXPECT_EQ(runner.workerFailures(), 0u) << "a stop is no failure of the worker";
        }
    }
}

// What a tool that finished started on purpose (an opened app, a job runner) is not part of a
// later stop: neither a one-shot run's nor the worker's, even when the worker itself is ended.
TEST(Runner, WhatFinishedToolsStartedStays)
{
    QTemporaryDir dir;
    const QString fromWorker = dir.filePath(QStringLiteral("worker.txt"));
    const QString fromOneShot = dir.filePath(QStringLiteral("oneshot.txt"));
    const QString hung = dir.filePath(QStringLiteral("hung.txt"));
    PowerShellRunner runner(standIn());
    ASSERT_EQ(runner.run(QStringLiteral("child 2500 %1\nprint started").arg(fromWorker), {}, 5),
        RunResult(QStringLiteral("started")));
    ASSERT_EQ(runner.run(QStringLiteral("child 2500 %1\nprint started").arg(fromOneShot),
                  {{QStringLiteral("OV_CMD"), QStringLiteral("x")}}, 5),
        RunResult(QStringLiteral("started")));
    // The worker hangs with work of its own: it is ended with that work, not with the earlier child.
    EXPECT_EQ(runner.run(QStringLiteral("inworker child 1000 %1\ninworker forever").arg(hung), {}, 1),
        RunResult(QStringLiteral("done")));
    runner.stopAll();
    EXPECT_EQ(orvo::test::runningAfter(milliseconds(1000), {}, {hung + QStringLiteral(".pids")}), QList<long>());
    std::this_thread::sleep_for(milliseconds(3000));
    EXPECT_FALSE(QFile::exists(hung));
    EXPECT_TRUE(QFile::exists(fromWorker)) << "started by a finished worker request";
    EXPECT_TRUE(QFile::exists(fromOneShot)) << "started by a finished one-shot run";
}

TEST(Runner, ShellThatCannotStart)
{
    PowerShellRunner runner(QStringLiteral("/nonexistent/folder/pwsh"));
    const auto result = runner.run(QStringLiteral("print x"), {}, 5);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().startsWith(QStringLiteral("could not start PowerShell: ")))
        << result.error().toStdString();
    EXPECT_GT(result.error().size(), QStringLiteral("could not start PowerShell: ").size());
    EXPECT_EQ(runner.workerFailures(), 0u) << "a worker that cannot start is not a worker failure";
}

TEST(Runner, BrokenShellsNeverHangTheCaller)
{
    const struct {
        const char *name;
        RunResult expected;
        double maxSeconds;
    } cases[] = {
        {"hang-shell", std::unexpected(QStringLiteral("stopped after 1 seconds")), 3.5},
        {"crash-shell", std::unexpected(QStringLiteral("failed")), 1.5},
        {"garbage-shell", RunResult(QString::fromUtf8("\x01\x02 not a reply \xef\xbf\xbd")), 1.5},
    };
    for (const auto &c : cases) {
        RenamedShell shell(QString::fromLatin1(c.name));
        PowerShellRunner runner(shell.path());
        const auto start = steady_clock::now();
        EXPECT_EQ(runner.run(QStringLiteral("print x"), {}, 1), c.expected) << c.name;
        EXPECT_LT(secondsSince(start), c.maxSeconds) << c.name;
        EXPECT_EQ(runner.workerFailures(), 1u) << c.name;
    }
}

TEST(Runner, ProgramComesFromTheEnvironmentWhenSet)
{
    const QByteArray saved = qgetenv("ORVO_POWERSHELL");
    qputenv("ORVO_POWERSHELL", "/opt/ps/pwsh-test");
    EXPECT_EQ(defaultPowerShellProgram(), QStringLiteral("/opt/ps/pwsh-test"));
    qunsetenv("ORVO_POWERSHELL");
    EXPECT_FALSE(defaultPowerShellProgram().isEmpty());
    if (!saved.isNull())
        qputenv("ORVO_POWERSHELL", saved);
}

TEST(Runner, EncodedCommandIsUtf16LittleEndianBase64)
{
    // "a€" is 61 00 AC 20; an astral character goes as its surrogate pair.
    EXPECT_EQ(encodeCommand(QStringLiteral("a\u20AC")), QByteArray("YQCsIA=="));
    EXPECT_EQ(QByteArray::fromBase64(encodeCommand(QString::fromUtf8("\xF0\x9F\x98\x80"))),
        QByteArray("\x3D\xD8\x00\xDE", 4));
}

// Entities are decoded once: an escaped entity in the message stays an entity.
TEST(Clixml, EntitiesDecodeOnce)
{
    EXPECT_EQ(decodeClixmlErrors(u"#< CLIXML\r\n<Objs><S S=\"Error\">a &amp;lt; b &amp;amp; &lt;c&gt; "
                                 u"&quot;d&quot; &apos;e&apos;_x000D__x000A_</S></Objs>"),
        QStringLiteral("a &lt; b &amp; <c> \"d\" 'e'\n"));
    PowerShellRunner runner(standIn());
    EXPECT_EQ(
        runner.run(QStringLiteral("throw x &lt; y &amp; z"), {{QStringLiteral("OV_CMD"), QStringLiteral("x")}}, 5),
        RunResult(std::unexpected(QStringLiteral("x &lt; y &amp; z"))));
}

TEST(ResultCut, KeepsTwelveThousandScalarValues)
{
    const QString mark = QString::fromUtf8("\n\xE2\x80\xA6(cut)");
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, one scalar value
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QString(12000, u'x'), QString(12000, u'x')},
        {QString(12001, u'x'), QString(12000, u'x') + mark},
        {face.repeated(12000), face.repeated(12000)},
        {face.repeated(12001), face.repeated(12000) + mark},
        {QString(11999, u'x') + face + u'y', QString(11999, u'x') + face + mark},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cutResult(c.text), c.expected) << c.text.size();
}

} // namespace
