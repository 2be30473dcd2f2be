#pragma once
// Runs one PowerShell script with its arguments in OV_ environment variables and a time limit.
// Short scripts go to one long-lived PowerShell worker; long ones, run_command and everything
// once the worker has failed three times run in a PowerShell process of their own.
#include "core/worker_reply.h"

#include <QString>
#include <atomic>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvo::platform {
class ChildProcess;
}

namespace orvo::pc {

inline constexpr qsizetype kResultCutScalars = 12000;

// At most 12,000 Unicode scalar values; a longer text is cut and marked "\n…(cut)".
QString cutResult(const QString &text);

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // Blocks the calling thread until the result is known. Safe to call from several threads.
    virtual RunResult run(const QString &script, const EnvMap &env, int limitSeconds) = 0;
    // Ends every script that runs now, with what it started, and runs no more (the program quits).
    virtual void stopAll() { }
};

// The executable named by ORVO_POWERSHELL, else the platform's own PowerShell.
QString defaultPowerShellProgram();

// The base64 of the text's UTF-16LE bytes, as PowerShell's -EncodedCommand wants it.
QByteArray encodeCommand(const QString &text);

class PowerShellRunner final : public ScriptRunner {
public:
    static constexpr unsigned kMaxWorkerFailures = 3;
    static constexpr int kWorkerLimitSeconds = 30;
    static constexpr int kPollMs = 50;

    explicit PowerShellRunner(QString program = defaultPowerShellProgram());
    ~PowerShellRunner() override;
    PowerShellRunner(const PowerShellRunner &) = delete;
    PowerShellRunner &operator=(const PowerShellRunner &) = delete;

    RunResult run(const QString &script, const EnvMap &env, int limitSeconds) override;
    // The calls that run now answer "stopped" at once; later calls start nothing and answer the
    // same. Their processes are ended with everything they started; an idle worker is left to end
    // when its input closes, so what earlier tools started on purpose stays.
    void stopAll() override;

    unsigned workerFailures() const;

private:
    struct Worker;
    struct Running;
    enum class Mode { Worker, OneShot };

    std::optional<RunResult> runInWorker(const QString &script, const EnvMap &env, int limitSeconds);
    RunResult runOneShot(const QString &script, const EnvMap &env, int limitSeconds);
    void countWorkerFailure();
    // Registers a process that runs a script now so that stopAll() can end it; false (and the
    // process is already ended) when the runner has been stopped.
    bool track(const Running &running);
    void untrack(const platform::ChildProcess *process);
    // The one place where PowerShell processes are started.
    std::expected<std::unique_ptr<platform::ChildProcess>, std::string> startPowerShell(
        const QString &text, Mode mode, const EnvMap &env);

    const QString m_program;
    std::mutex m_workerLock; // held across a whole worker request
    std::unique_ptr<Worker> m_worker;
    mutable std::mutex m_failureLock;
    unsigned m_workerFailures = 0;
    std::mutex m_runningLock; // never held while waiting on PowerShell
    std::vector<Running> m_running;
    std::atomic<bool> m_stopped {false};
};

} // namespace orvo::pc
