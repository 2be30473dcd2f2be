#pragma once
// The PC tools behind pc_tool: which names exist, how each reads and checks its arguments, which
// OV_ variables carry them, which script runs with which time limit, or which keys are sent.
#include "core/worker_reply.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace orvo::pc {

inline constexpr int kShortLimitSeconds = 20;
inline constexpr int kStandardLimitSeconds = 30;
inline constexpr int kLongLimitSeconds = 90;
inline constexpr int kPreviewLimitSeconds = 150;
inline constexpr int kPasteDelayMs = 150;

struct ScriptCall {
    QString script;
    EnvMap env;
    int limitSeconds = 0;
};

// What one valid call does: run a script, send key chords, or (type_text) both in that order.
struct ToolPlan {
    std::optional<ScriptCall> script;
    std::vector<std::vector<std::uint8_t>> chords;
    int pauseBeforeKeysMs = 0;
    QString keysResult; // the result text when the plan sends keys
    bool screenPicture = false; // a successful result is returned whole, never cut
};

// Reads and checks the arguments; the failure text is the first validation message.
// `nowMs` is the host clock in milliseconds since 1970 (the id of a code task).
std::expected<ToolPlan, QString> planTool(const QString &name, const QJsonValue &args, qint64 nowMs);

// Every tool name the host runs.
QStringList toolNames();

} // namespace orvo::pc
