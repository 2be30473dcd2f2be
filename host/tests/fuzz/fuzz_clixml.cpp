// Any bytes as the error stream (and output) of a failed one-shot run.
#include "core/clixml.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype half = all.size() / 2;
    const QString out = all.left(half).trimmed();
    const QString err = all.mid(half).trimmed();

    const QString decoded = orvo::pc::decodeClixmlErrors(err);
    if (decoded.size() > err.size())
        std::abort(); // decoding only ever removes or shortens markup

    const QString failure = orvo::pc::oneShotFailureText(out, err);
    if (failure.isEmpty() || failure.trimmed() != failure)
        std::abort();
    return 0;
}
