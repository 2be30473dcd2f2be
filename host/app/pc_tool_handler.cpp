#include "pc_tool_service.h"

#include "core/dispatcher.h"
#include "platform/key_sender.h"
#include "powershell_when_present.h"

#include <memory>

namespace orvo {

PcToolHandler makePcToolHandler()
{
    // One dispatcher for the life of the process: its runner owns the PowerShell worker.
    std::shared_ptr<const pc::Dispatcher> dispatcher
        = std::make_shared<pc::Dispatcher>(std::make_shared<PowerShellWhenPresent>(pc::defaultPowerShellProgram()),
            std::shared_ptr<platform::KeySender>(platform::createNativeKeySender()));
    return [dispatcher](const PcToolRequest &request) { return dispatcher->run(request.name, request.args); };
}

} // namespace orvo
