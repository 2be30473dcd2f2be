#include "pc_tool_service.h"

#include "core/dispatcher.h"
#include "platform/key_sender.h"

#include <QLoggingCategory>
#include <QStandardPaths>

#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcPcTools, "orvo.pc.tools")

namespace orvo {

namespace {

// What every PowerShell tool answers while there is no PowerShell to start, instead of the
// system's "No such file or directory".
inline constexpr auto kPowerShellMissingText
    = "PC-র কাজের জন্য PowerShell 7 (pwsh) দরকার, কিন্তু পাওয়া যায়নি: PowerShell 7 ইনস্টল করুন "
      "(অথবা scripts/setup.sh চালান)।";

// The runner of a PowerShell that may be missing. It is looked for at every call, so that one
// installed while the program runs serves the next request.
class PowerShellWhenPresent final : public pc::ScriptRunner {
public:
    explicit PowerShellWhenPresent(QString program)
        : m_program(std::move(program))
    { }

    pc::RunResult run(const QString &script, const pc::EnvMap &env, int limitSeconds) override
    {
        if (QStandardPaths::findExecutable(m_program).isEmpty())
            return std::unexpected(QString::fromUtf8(kPowerShellMissingText));
        std::shared_ptr<pc::PowerShellRunner> runner;
        {
            std::lock_guard lock(m_lock);
            if (!m_runner)
                m_runner = std::make_shared<pc::PowerShellRunner>(m_program);
            runner = m_runner;
        }
        return runner->run(script, env, limitSeconds);
    }

private:
    const QString m_program;
    std::mutex m_lock;
    std::shared_ptr<pc::PowerShellRunner> m_runner;
};

} // namespace

PcToolHandler makePcToolHandler()
{
    // One dispatcher for the life of the process: it owns the PowerShell worker.
    const QString program = pc::defaultPowerShellProgram();
    if (QStandardPaths::findExecutable(program).isEmpty())
        qCWarning(lcPcTools).noquote() << "no PowerShell at" << program << "-"
                                       << QString::fromUtf8(kPowerShellMissingText);
    else
        qCInfo(lcPcTools) << "PowerShell:" << program;
    auto dispatcher = std::make_shared<const pc::Dispatcher>(std::make_shared<PowerShellWhenPresent>(program),
        std::shared_ptr<platform::KeySender>(platform::createNativeKeySender()));
    return [dispatcher](const PcToolRequest &request) { return dispatcher->run(request.name, request.args); };
}

} // namespace orvo
