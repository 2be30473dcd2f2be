// The host's own share of a pc_tool call: Dispatcher::run against the bare shell, for both ways
// of running a script (read_text_file of a small file in the worker, run_command on its own). The bare figures speak to
// the shell directly with the same command line and the same request line the runner uses, so the difference is
// dispatch, catalogue, runner threads and (one-shot) the exit poll. Prints figures; it is not a timed test.
//
// Usage: orvo_bench_pc_tool [SHELL] [CALLS]
//   SHELL  the shell to run (default: ORVO_POWERSHELL, else test-bin/orvo_stand_in_shell next
//          to this program): the stand-in (ORVO_STAND_IN_SCRIPT defaults to "print ok") or a
//          real PowerShell 7
//   CALLS  measured calls per figure after the warm-up (default 50)
#include "core/catalogue.h"
#include "core/dispatcher.h"
#include "core/pc_scripts.h"
#include "core/script_runner.h"
#include "core/worker_reply.h"
#include "platform/child_process.h"
#include "platform/key_sender.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using orvo::pc::Dispatcher;
using orvo::pc::EnvMap;

inline constexpr int kWarmUpCalls = 5;

// None of the measured tools sends keys.
class NoKeys final : public orvo::platform::KeySender {
public:
    bool sendKey(std::uint8_t, bool, bool) override { return false; }
};

struct Figures {
    double median = 0;
    double p95 = 0;
    double mean = 0;
};

Figures summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(ms.size())));
    f.p95 = ms[std::max<std::size_t>(rank, 1) - 1];
    f.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    return f;
}

// Warm-up calls, then `calls` timed ones; a failed call ends the bench with its text.
Figures timeCalls(const char *what, int calls, const std::function<bool(std::string &)> &call)
{
    std::vector<double> ms;
    std::string error;
    for (int i = 0; i < kWarmUpCalls + calls; ++i) {
        const auto start = Clock::now();
        if (!call(error)) {
            std::fprintf(stderr, "%s failed: %s\n", what, error.c_str());
            std::exit(1);
        }
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        if (i >= kWarmUpCalls)
            ms.push_back(took.count());
    }
    return summarise(std::move(ms));
}

std::vector<std::string> shellArguments(const QString &text)
{
    return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-EncodedCommand",
        orvo::pc::encodeCommand(text).toStdString()};
}

orvo::pc::ScriptCall planOf(const QString &name, const QJsonObject &args)
{
    auto plan = orvo::pc::planTool(name, args, 0);
    if (!plan || !plan->script) {
        std::fprintf(stderr, "%s has no script\n", qPrintable(name));
        std::exit(1);
    }
    return *plan->script;
}

// The worker as the runner starts it, fed request lines and read in this thread.
class BareWorker {
public:
    explicit BareWorker(const std::string &shell)
    {
        orvo::platform::ChildOptions options;
        options.program = shell;
        options.arguments
            = shellArguments(orvo::pc::scriptText("path_functions") + u'\n' + orvo::pc::scriptText("worker_loop"));
        options.input = orvo::platform::Stdio::Pipe;
        options.output = orvo::platform::Stdio::Pipe;
        options.error = orvo::platform::Stdio::Null;
        auto child = orvo::platform::startChild(options);
        if (!child) {
            std::fprintf(stderr, "could not start %s: %s\n", shell.c_str(), child.error().c_str());
            std::exit(1);
        }
        m_process = std::move(*child);
        m_output = m_process->takeOutput();
    }
    ~BareWorker() { m_process->closeInput(); }

    bool request(const QByteArray &line, std::string &error)
    {
        if (!m_process->write(line.toStdString())) {
            error = "the worker's input is closed";
            return false;
        }
        // Lines without the reply mark are the script's own console output, skipped as the runner does.
        std::optional<orvo::pc::RunResult> reply;
        while (!reply) {
            qsizetype newline;
            while ((newline = m_pending.indexOf('\n')) < 0) {
                char buffer[4096];
                const long n = m_output->read(buffer, sizeof buffer);
                if (n <= 0) {
                    error = "the worker's output ended";
                    return false;
                }
                m_pending.append(buffer, n);
            }
            const QByteArray line = m_pending.left(newline);
            m_pending.remove(0, newline + 1);
            if (const auto marked = orvo::pc::markedReply(line)) {
                reply = orvo::pc::parseWorkerReply(*marked);
                if (!reply) {
                    error = "not a reply";
                    return false;
                }
            }
        }
        if (!*reply) {
            error = reply->error().toStdString();
            return false;
        }
        return true;
    }

private:
    std::unique_ptr<orvo::platform::ChildProcess> m_process;
    std::unique_ptr<orvo::platform::PipeReader> m_output;
    QByteArray m_pending;
};

// One process per script with the one-shot command text, read to its end, then its exit code.
bool bareOneShot(const std::string &shell, const orvo::pc::ScriptCall &call, std::string &error)
{
    orvo::platform::ChildOptions options;
    options.program = shell;
    options.arguments = shellArguments(
        orvo::pc::scriptText("one_shot_preamble") + orvo::pc::scriptText("path_functions") + u'\n' + call.script);
    for (auto it = call.env.cbegin(); it != call.env.cend(); ++it)
        options.environment.emplace_back(it.key().toStdString(), it.value().toStdString());
    options.error = orvo::platform::Stdio::Null;
    auto child = orvo::platform::startChild(options);
    if (!child) {
        error = child.error();
        return false;
    }
    auto output = (*child)->takeOutput();
    char buffer[4096];
    while (output->read(buffer, sizeof buffer) > 0) { }
    std::optional<int> code;
    while (!(code = (*child)->exitCode()))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (*code != 0)
        error = "exit code " + std::to_string(*code);
    return *code == 0;
}

void printRow(const char *label, const Figures &f)
{
    std::printf("  %-40s %8.3f %8.3f %8.3f\n", label, f.median, f.p95, f.mean);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("orvo.*.warning=true\norvo.*.info=false\norvo.*.debug=false"));

    QString shell = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("ORVO_POWERSHELL");
    if (shell.isEmpty())
        shell = QCoreApplication::applicationDirPath() + QStringLiteral("/test-bin/orvo_stand_in_shell");
    const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    if (!QFileInfo(shell).isExecutable()) {
        std::fprintf(stderr, "no shell at %s\n", qPrintable(shell));
        return 1;
    }
    // The shell inherits this, so the runner's processes and the bare ones do the same work.
    const bool standIn = QFileInfo(shell).fileName() == u"orvo_stand_in_shell";
    if (standIn && !qEnvironmentVariableIsSet("ORVO_STAND_IN_SCRIPT"))
        qputenv("ORVO_STAND_IN_SCRIPT", "print ok");
    const std::string shellPath = shell.toStdString();

    // A real PowerShell reads this file; the stand-in prints "ok" for every script.
    QTemporaryDir folder;
    QFile small(folder.filePath(QStringLiteral("ok.txt")));
    if (!folder.isValid() || !small.open(QIODevice::WriteOnly) || small.write("ok\n") != 3) {
        std::fprintf(stderr, "could not write a file to read\n");
        return 1;
    }
    small.close();
    const QJsonObject readArgs {{QStringLiteral("path"), small.fileName()}};
    const QJsonObject commandArgs {{QStringLiteral("command"), QStringLiteral("'ok'")}};
    const auto workerCall = planOf(QStringLiteral("read_text_file"), readArgs);
    const auto oneShotCall = planOf(QStringLiteral("run_command"), commandArgs);

    // Separate runners so that neither way's history (worker failures) touches the other.
    QString lastReply;
    auto dispatchCall = [&lastReply](const Dispatcher &dispatcher, const QString &name, const QJsonObject &args) {
        return [&dispatcher, &lastReply, name, args](std::string &error) {
            auto r = dispatcher.run(name, args);
            if (!r)
                error = r.error().toStdString();
            else
                lastReply = *r;
            return r.has_value();
        };
    };
    const Dispatcher dispatcher(std::make_shared<orvo::pc::PowerShellRunner>(shell), std::make_shared<NoKeys>());
    const Figures hostWorker
        = timeCalls("read_text_file", calls, dispatchCall(dispatcher, QStringLiteral("read_text_file"), readArgs));
    const Figures hostOneShot
        = timeCalls("run_command", calls, dispatchCall(dispatcher, QStringLiteral("run_command"), commandArgs));

    BareWorker worker(shellPath);
    const QByteArray requestLine = orvo::pc::workerRequestLine(workerCall.script, workerCall.env);
    const Figures bareWorker = timeCalls(
        "bare worker request", calls, [&](std::string &error) { return worker.request(requestLine, error); });
    const Figures bareOneShotRun = timeCalls(
        "bare one-shot run", calls, [&](std::string &error) { return bareOneShot(shellPath, oneShotCall, error); });

    std::printf("pc_tool inside the host (%d calls after %d warm-up calls; ms; shell %s%s, reply \"%s\")\n", calls,
        kWarmUpCalls, qPrintable(QFileInfo(shell).fileName()),
        standIn ? qPrintable(QStringLiteral(", script \"%1\"").arg(qEnvironmentVariable("ORVO_STAND_IN_SCRIPT"))) : "",
        qPrintable(lastReply.left(60)));
    std::printf("  %-40s %8s %8s %8s\n", "", "median", "p95", "mean");
    printRow("worker:   Dispatcher::run(read_text_file)", hostWorker);
    printRow("worker:   bare request line to the shell", bareWorker);
    printRow("worker:   host share (difference)",
        {hostWorker.median - bareWorker.median, hostWorker.p95 - bareWorker.p95, hostWorker.mean - bareWorker.mean});
    printRow("one-shot: Dispatcher::run(run_command)", hostOneShot);
    printRow("one-shot: bare process start to exit", bareOneShotRun);
    printRow("one-shot: host share (difference)",
        {hostOneShot.median - bareOneShotRun.median, hostOneShot.p95 - bareOneShotRun.p95,
            hostOneShot.mean - bareOneShotRun.mean});
    return 0;
}
