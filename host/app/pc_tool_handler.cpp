#include "pc_tool_service.h"

#include "core/dispatcher.h"
#include "core/script_runner.h"
#include "platform/key_sender.h"
#include "powershell_when_present.h"

#include <memory>
#include <mutex>

namespace orvo {

namespace {

// The runner of the handler below, for stopPcTools() at quit.
std::mutex g_runnerLock;
std::weak_ptr<pc::ScriptRunner> g_runner;

} // namespace

PcToolHandler makePcToolHandler()
{
    // One dispatcher for the life of the process: its runner owns the PowerShell worker.
    // The runner logs which PowerShell it uses, or that none was found.
    auto runner = std::make_shared<PowerShellWhenPresent>(pc::defaultPowerShellProgram());
    {
        std::lock_guard lock(g_runnerLock);
        g_runner = runner;
    }
    std::shared_ptr<const pc::Dispatcher> dispatcher = std::make_shared<pc::Dispatcher>(
        runner, std::shared_ptr<platform::KeySender>(platform::createNativeKeySender()));
    return [dispatcher](const PcToolRequest &request) { return dispatcher->run(request.name, request.args); };
}

void stopPcTools()
{
    std::shared_ptr<pc::ScriptRunner> runner;
    {
        std::lock_guard lock(g_runnerLock);
        runner = g_runner.lock();
    }
    if (runner)
        runner->stopAll();
}

} // namespace orvo
