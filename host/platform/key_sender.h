#pragma once
// Synthesized keyboard events. Key codes are Windows virtual-key codes on every platform; the
// Linux sender maps them to X key symbols.
#include <cstdint>
#include <memory>
#include <string>

namespace orvo::platform {

class KeySender {
public:
    virtual ~KeySender() = default;
    // One key press (down) or release. `extended` is the Windows extended-key flag. Returns false
    // when the event could not be sent at all (for example no X display).
    virtual bool sendKey(std::uint8_t virtualKey, bool down, bool extended) = 0;
};

// The real sender of this platform. `display` names the X display on Linux (empty: $DISPLAY);
// Windows ignores it.
std::unique_ptr<KeySender> createNativeKeySender(const std::string &display = {});

} // namespace orvo::platform
