/*
 * Wraps a PowerShell runner. Each script call first checks that the program can be found, and when
 * it cannot, it returns the fixed missing text as the error. The constructor logs which program
 * serves, or warns that none does.
 */
#include "powershell_when_present.h"

#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcPowerShell, "orvo.pc.powershell")

namespace orvo {

namespace {

inline constexpr auto kPowerShellMissingText
    = "PC-র কাজের জন্য PowerShell 7 (pwsh) দরকার, কিন্তু পাওয়া যায়নি: PowerShell 7 ইনস্টল করুন "
      "(অথবা scripts/setup.sh চালান)।";

} // namespace

PowerShellWhenPresent::PowerShellWhenPresent(QString program)
    : m_program(std::move(program))
    , m_runner(std::make_shared<pc::PowerShellRunner>(m_program))
{
    if (present())
        qCInfo(lcPowerShell) << "PowerShell:" << m_program;
    else
        qCWarning(lcPowerShell).noquote() << "no PowerShell at" << m_program << "-" << missingText();
}

pc::RunResult PowerShellWhenPresent::run(const QString &script, const pc::EnvMap &env, int limitSeconds)
{
    if (!present())
        return std::unexpected(missingText());
    return m_runner->run(script, env, limitSeconds);
}

bool PowerShellWhenPresent::present() const
{
    // Empty when the name is not on the PATH, or when a full path does not name something that can
    // run.
    return !QStandardPaths::findExecutable(m_program).isEmpty();
}

QString PowerShellWhenPresent::missingText()
{
    return QString::fromUtf8(kPowerShellMissingText);
}

} // namespace orvo
