#include "pc_tool_service.h"

namespace orvo {

PcToolHandler makePcToolHandler()
{
    return [](const PcToolRequest &request) -> std::expected<QString, QString> {
        return std::unexpected(QStringLiteral("unknown action ") + request.name);
    };
}

} // namespace orvo
