#pragma once
// Key names for press_keys and media_control, and the key chord that the host sends itself.
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace orvo::platform {
class KeySender;
}

namespace orvo::pc {

inline constexpr int kMaxChordKeys = 4;
inline constexpr int kChordHoldMs = 30;
inline constexpr int kChordAfterMs = 40;

inline constexpr std::uint8_t kVkControl = 0x11;
inline constexpr std::uint8_t kVkV = 0x56;

// Windows virtual-key code of one key name (already trimmed and lower-cased).
std::optional<std::uint8_t> virtualKeyFor(QStringView name);

// "ctrl+shift+esc" -> codes in order. Fails with "give keys like ctrl+s or enter" (more than four
// keys) or "unknown key: {part}".
std::expected<std::vector<std::uint8_t>, QString> parseKeys(const QString &keys);

// The media key of a media_control action name, exact.
std::optional<std::uint8_t> mediaKeyFor(QStringView action);

// Windows wants the extended-key flag for these.
bool isExtendedKey(std::uint8_t vk);

// Presses the keys in order, holds them 30 ms, releases them in reverse order and waits 40 ms.
// Chords from several threads never interleave. Fails only when the platform could not send the
// events at all.
std::expected<void, QString> sendChord(platform::KeySender &sender, std::span<const std::uint8_t> keys);

} // namespace orvo::pc
