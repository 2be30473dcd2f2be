#include "pc_tool_service.h"

#include "core/dispatcher.h"
#include "platform/key_sender.h"
#include "powershell_when_present.h"

#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcPcHandler, "orvo.pctool.handler")

namespace orvo {

PcToolHandler makePcToolHandler()
{
    // One dispatcher for the life of the process: its runner owns the PowerShell worker.
    const QString program = pc::defaultPowerShellProgram();
    auto runner = std::make_shared<PowerShellWhenPresent>(program);
    if (runner->present())
        qCInfo(lcPcHandler) << "PowerShell:" << program;
    else
        qCWarning(lcPcHandler).noquote() << "no PowerShell at" << program << "-"
                                         << PowerShellWhenPresent::missingText();
    std::shared_ptr<const pc::Dispatcher> dispatcher = std::make_shared<pc::Dispatcher>(
        runner, std::shared_ptr<platform::KeySender>(platform::createNativeKeySender()));
    return [dispatcher](const PcToolRequest &request) { return dispatcher->run(request.name, request.args); };
}

} // namespace orvo
