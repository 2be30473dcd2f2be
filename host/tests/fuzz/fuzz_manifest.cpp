// Release manifests and version texts come from the network: no input may crash the parser.
#include "core/semver.h"
#include "core/update_manifest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Every input is parsed for both platform keys. A manifest that parses goes through decide
    // against a fixed current version, and a chosen release is serialised too, so the whole path
    // is exercised.
    for (const char *platform : {orvo::update::kPlatformWindows, orvo::update::kPlatformLinux}) {
        const auto manifest = orvo::update::parseManifest(json, QString::fromLatin1(platform));
        if (manifest) {
            const auto decision = orvo::update::decide(*manifest, QStringLiteral("0.1.58"));
            if (decision && *decision)
                (void)orvo::update::toJson(**decision);
        }
    }
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto a = orvo::semver::parse(text);
    // The first half of the same text gives a second version, so compare gets two related inputs
    // whenever both parse.
    const auto b = orvo::semver::parse(text.substr(0, size / 2));
    if (a && b)
        (void)orvo::semver::compare(*a, *b);
    return 0;
}
