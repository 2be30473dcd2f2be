#include "core/key_table.h"

#include "platform/key_sender.h"

#include <QLoggingCategory>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcKeys, "orvo.pc.keys", QtInfoMsg)

namespace orvo::pc {
namespace {

inline constexpr auto kBadKeysText = "give keys like ctrl+s or enter";
inline constexpr auto kUnknownKeyText = "unknown key: %1";
inline constexpr auto kKeysNotSentText = "could not send the key events (no keyboard display)";

struct NamedKey {
    const char16_t *name;
    std::uint8_t vk;
};

constexpr std::array kNamedKeys {
    NamedKey {u"ctrl", 0x11},
    NamedKey {u"control", 0x11},
    NamedKey {u"shift", 0x10},
    NamedKey {u"alt", 0x12},
    NamedKey {u"win", 0x5B},
    NamedKey {u"windows", 0x5B},
    NamedKey {u"super", 0x5B},
    NamedKey {u"enter", 0x0D},
    NamedKey {u"return", 0x0D},
    NamedKey {u"esc", 0x1B},
    NamedKey {u"escape", 0x1B},
    NamedKey {u"tab", 0x09},
    NamedKey {u"space", 0x20},
    NamedKey {u"backspace", 0x08},
    NamedKey {u"del", 0x2E},
    NamedKey {u"delete", 0x2E},
    NamedKey {u"insert", 0x2D},
    NamedKey {u"home", 0x24},
    NamedKey {u"end", 0x23},
    NamedKey {u"pgup", 0x21},
    NamedKey {u"pageup", 0x21},
    NamedKey {u"pgdn", 0x22},
    NamedKey {u"pagedown", 0x22},
    NamedKey {u"left", 0x25},
    NamedKey {u"up", 0x26},
    NamedKey {u"right", 0x27},
    NamedKey {u"down", 0x28},
    NamedKey {u"capslock", 0x14},
    NamedKey {u"prtsc", 0x2C},
    NamedKey {u"printscreen", 0x2C},
    NamedKey {u"mute", 0xAD},
    NamedKey {u"volumemute", 0xAD},
    NamedKey {u"volumedown", 0xAE},
    NamedKey {u"volumeup", 0xAF},
    NamedKey {u"nexttrack", 0xB0},
    NamedKey {u"prevtrack", 0xB1},
    NamedKey {u"stop", 0xB2},
    NamedKey {u"playpause", 0xB3},
};

struct MediaKey {
    const char16_t *action;
    std::uint8_t vk;
};

constexpr std::array kMediaKeys {
    MediaKey {u"volume_up", 0xAF},
    MediaKey {u"volume_down", 0xAE},
    MediaKey {u"mute", 0xAD},
    MediaKey {u"play_pause", 0xB3},
    MediaKey {u"next", 0xB0},
    MediaKey {u"previous", 0xB1},
};

std::mutex &chordMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

std::optional<std::uint8_t> virtualKeyFor(QStringView name)
{
    if (name.size() == 1) {
        const char16_t c = name[0].unicode();
        if (c >= u'a' && c <= u'z')
            return static_cast<std::uint8_t>(0x41 + (c - u'a'));
        if (c >= u'0' && c <= u'9')
            return static_cast<std::uint8_t>(0x30 + (c - u'0'));
    }
    for (const auto &k : kNamedKeys) {
        if (name == QStringView(k.name))
            return k.vk;
    }
    // f1 .. f24
    if (name.size() >= 2 && name.size() <= 3 && name[0] == u'f') {
        int n = 0;
        for (QChar c : name.mid(1)) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n >= 1 && n <= 24)
            return static_cast<std::uint8_t>(111 + n);
    }
    return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, QString> parseKeys(const QString &keys)
{
    const QStringList parts = keys.split(u'+');
    if (parts.size() > kMaxChordKeys)
        return std::unexpected(QString::fromLatin1(kBadKeysText));
    std::vector<std::uint8_t> codes;
    for (const QString &part : parts) {
        const QString name = part.trimmed().toLower();
        const auto vk = virtualKeyFor(name);
        if (!vk)
            return std::unexpected(QString::fromLatin1(kUnknownKeyText).arg(name));
        codes.push_back(*vk);
    }
    return codes;
}

std::optional<std::uint8_t> mediaKeyFor(QStringView action)
{
    for (const auto &m : kMediaKeys) {
        if (action == QStringView(m.action))
            return m.vk;
    }
    return std::nullopt;
}

bool isExtendedKey(std::uint8_t vk)
{
    return vk == 0x5B || (vk >= 0x21 && vk <= 0x2E);
}

std::expected<void, QString> sendChord(platform::KeySender &sender, std::span<const std::uint8_t> keys)
{
    using namespace std::chrono_literals;
    std::lock_guard lock(chordMutex());
    std::size_t pressed = 0;
    bool ok = true;
    for (; pressed < keys.size(); ++pressed) {
        if (!sender.sendKey(keys[pressed], true, isExtendedKey(keys[pressed]))) {
            ok = false;
            break;
        }
    }
    if (ok)
        std::this_thread::sleep_for(std::chrono::milliseconds(kChordHoldMs));
    // Release what went down, even after a failure, so no key stays held.
    for (std::size_t i = pressed; i-- > 0;)
        sender.sendKey(keys[i], false, isExtendedKey(keys[i]));
    if (!ok) {
        qCWarning(lcKeys) << "key events could not be sent";
        return std::unexpected(QString::fromLatin1(kKeysNotSentText));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kChordAfterMs));
    return {};
}

} // namespace orvo::pc
