// Any bytes as a line of the PowerShell worker's output.
#include "core/worker_reply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView line(data, static_cast<qsizetype>(size));
    const auto reply = orvo::pc::markedReply(line);
    if (!reply)
        return 0;
    // The reply is the tail of the line, after the mark.
    const qsizetype markSize = QByteArrayView(orvo::pc::kReplyMark).size();
    if (reply->size() > line.size() - markSize || reply->data() + reply->size() != line.data() + line.size())
        std::abort();
    const auto result = orvo::pc::parseWorkerReply(*reply);
    if (result) {
        const QString &text = *result ? **result : result->error();
        // Never an empty text, always trimmed.
        if (text.isEmpty() || text.trimmed() != text)
            std::abort();
    }
    return 0;
}
