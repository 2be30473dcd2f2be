#include "core/pc_scripts.h"

namespace orvo::pc {

QString scriptText(std::string_view name)
{
    for (const auto &s : embeddedScripts()) {
        if (s.name == name)
            return QString::fromUtf8(s.text.data(), static_cast<qsizetype>(s.text.size()));
    }
    return {};
}

} // namespace orvo::pc
