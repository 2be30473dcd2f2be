// Any bytes as a reply line of the PowerShell worker.
#include "core/worker_reply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto result = orvo::pc::parseWorkerReply(QByteArrayView(data, static_cast<qsizetype>(size)));
    if (result) {
        const QString &text = *result ? **result : result->error();
        // Never an empty text, always trimmed.
        if (text.isEmpty() || text.trimmed() != text)
            std::abort();
    }
    return 0;
}
