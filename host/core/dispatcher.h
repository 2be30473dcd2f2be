#pragma once
// pc_tool: validates a tool call, runs its script or sends its keys, and returns one text.
#include "core/script_runner.h"

#include <QJsonValue>
#include <QString>
#include <expected>
#include <functional>
#include <memory>

namespace orvo::platform {
class KeySender;
}

namespace orvo::pc {

class Dispatcher {
public:
    using Clock = std::function<qint64()>; // milliseconds since 1970

    Dispatcher(
        std::shared_ptr<ScriptRunner> runner, std::shared_ptr<platform::KeySender> keys, Clock clock = systemClock());

    // The production instance: PowerShell from ORVO_POWERSHELL or the platform's default, and
    // the real key sender.
    static std::unique_ptr<Dispatcher> createDefault();

    // Runs one tool. Blocks; safe to call from several threads at once. Every text (except a
    // successful screen picture) passes the 12,000-character cut.
    std::expected<QString, QString> run(const QString &name, const QJsonValue &args) const;

    static Clock systemClock();

private:
    std::shared_ptr<ScriptRunner> m_runner;
    std::shared_ptr<platform::KeySender> m_keys;
    Clock m_clock;
};

} // namespace orvo::pc
