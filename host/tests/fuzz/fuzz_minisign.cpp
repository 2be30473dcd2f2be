// Public keys and signatures arrive from the build config and the release manifest: no input may
// crash the parsers or the verifier.
#include "core/minisign.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto key = orvo::minisign::parsePublicKey(text);
    (void)orvo::minisign::parsePublicKeyBase64(text);
    const auto sig = orvo::minisign::parseSignatureText(text);
    if (sig) {
        orvo::minisign::PublicKey k = key.value_or(orvo::minisign::PublicKey {});
        k.keyId = sig->keyId; // reach the signature checks, not just the key id test
        (void)orvo::minisign::verify(k, *sig, {data, size});
        (void)orvo::minisign::keyIdHex(sig->keyId);
    }
    return 0;
}
