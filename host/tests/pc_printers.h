#pragma once
// Readable failure messages for the PC tool tests (found by argument-dependent lookup, since
// QString lives in the global namespace).
#include <QString>
#include <cstdint>
#include <expected>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.left(200).toStdString() << (text.size() > 200 ? "...\"" : "\"") << " (" << text.size() << ")";
}

inline void PrintTo(const std::expected<QString, QString> &r, std::ostream *os)
{
    *os << (r ? "ok " : "failure ");
    PrintTo(r ? *r : r.error(), os);
}

inline void PrintTo(const std::expected<std::vector<std::uint8_t>, QString> &r, std::ostream *os)
{
    if (!r) {
        *os << "failure ";
        PrintTo(r.error(), os);
        return;
    }
    *os << "keys";
    for (auto vk : *r)
        *os << " 0x" << std::hex << int(vk) << std::dec;
}
