#pragma once
// Runs one PowerShell script with its arguments in OV_ environment variables and a time limit.
// Short scripts go to one long-lived PowerShell worker; long ones, run_command and everything
// once the worker has failed three times run in a PowerShell process of their own.
#include "core/worker_reply.h"

#include <QString>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

    unsigned workerFailures() const;

private:
    struct Worker;
    enum class Mode { Worker, OneShot };

    std::optional<RunResult> runInWorker(const QString &script, const EnvMap &env, int limitSeconds);
    RunResult runOneShot(const QString &script, const EnvMap &env, int limitSeconds);
    void countWorkerFailure();
    // The one place where PowerShell processes are started.
    std::expected<std::unique_ptr<platform::ChildProcess>, std::string> startPowerShell(
        const QString &text, Mode mode, const EnvMap &env);

    const QString m_program;
    std::mutex m_workerLock; // held across a whole worker request
    std::unique_ptr<Worker> m_worker;
    mutable std::mutex m_failureLock;
    unsigned m_workerFailures = 0;
};

} // namespace orvo::pc
