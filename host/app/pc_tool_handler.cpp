#include "pc_tool_service.h"

#include "core/dispatcher.h"

#include <memory>

namespace orvo {

PcToolHandler makePcToolHandler()
{
    // One dispatcher for the life of the process: it owns the PowerShell worker.
    std::shared_ptr<const pc::Dispatcher> dispatcher = pc::Dispatcher::createDefault();
    return [dispatcher](const PcToolRequest &request) { return dispatcher->run(request.name, request.args); };
}

} // namespace orvo
