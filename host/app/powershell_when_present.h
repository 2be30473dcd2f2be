#pragma once
// The script runner of the PC tools when the PowerShell may be missing: while it cannot be found,
// every script answers one Bangla line naming what to install instead of the system's error.
#include "core/script_runner.h"

#include <memory>

namespace orvo {

class PowerShellWhenPresent final : public pc::ScriptRunner {
public:
    explicit PowerShellWhenPresent(QString program);

    // The PowerShell is looked for at every call, so that one installed while the program runs
    // serves the next request.
    pc::RunResult run(const QString &script, const pc::EnvMap &env, int limitSeconds) override;
    // Quitting ends what the PowerShell runs now, as it does without this wrapper.
    void stopAll() override { m_runner->stopAll(); }

    // Whether the program can be found now (a full path that can run, or a name on the PATH).
    bool present() const;

    static QString missingText();

private:
    const QString m_program;
    const std::shared_ptr<pc::PowerShellRunner> m_runner; // starts nothing until its first call
};

} // namespace orvo
