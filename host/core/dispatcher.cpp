#include "core/dispatcher.h"

#include "core/catalogue.h"
#include "core/key_table.h"
#include "platform/key_sender.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <chrono>
#include <thread>

Q_LOGGING_CATEGORY(lcDispatcher, "orvo.pc.dispatcher", QtInfoMsg)

namespace orvo::pc {
namespace {

std::expected<QString, QString> cut(std::expected<QString, QString> result)
{
    if (result)
        return cutResult(*result);
    return std::unexpected(cutResult(result.error()));
}

} // namespace

Dispatcher::Dispatcher(std::shared_ptr<ScriptRunner> runner, std::shared_ptr<platform::KeySender> keys, Clock clock)
    : m_runner(std::move(runner))
    , m_keys(std::move(keys))
    , m_clock(std::move(clock))
{ }

std::unique_ptr<Dispatcher> Dispatcher::createDefault()
{
    const QString program = defaultPowerShellProgram();
    qCInfo(lcDispatcher) << "PowerShell:" << program;
    return std::make_unique<Dispatcher>(std::make_shared<PowerShellRunner>(program),
        std::shared_ptr<platform::KeySender>(platform::createNativeKeySender()));
}

Dispatcher::Clock Dispatcher::systemClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

std::expected<QString, QString> Dispatcher::run(const QString &name, const QJsonValue &args) const
{
    QElapsedTimer timer;
    timer.start();
    auto plan = planTool(name, args, m_clock());
    if (!plan) {
        qCDebug(lcDispatcher) << "refused" << name.left(80);
        return std::unexpected(cutResult(plan.error()));
    }

    if (plan->script) {
        auto result = m_runner->run(plan->script->script, plan->script->env, plan->script->limitSeconds);
        qCDebug(lcDispatcher) << name << (result ? "succeeded" : "failed") << "in" << timer.elapsed() << "ms";
        if (plan->chords.empty()) {
            if (result && plan->screenPicture)
                return result;
            return cut(std::move(result));
        }
        if (!result)
            return std::unexpected(cutResult(result.error()));
    }

    if (plan->pauseBeforeKeysMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(plan->pauseBeforeKeysMs));
    for (const auto &chord : plan->chords) {
        if (auto sent = sendChord(*m_keys, chord); !sent)
            return std::unexpected(cutResult(sent.error()));
    }
    qCDebug(lcDispatcher) << name << "sent its keys in" << timer.elapsed() << "ms";
    return cutResult(plan->keysResult);
}

} // namespace orvo::pc
