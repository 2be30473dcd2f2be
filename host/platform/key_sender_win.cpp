/*
 * Sends key events on Windows through keybd_event: the down and extended flags become its flag
 * bits, and the scan code comes from the virtual key through MapVirtualKeyW. No result is checked,
 * so sendKey always returns true.
 */
#include "platform/key_sender.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orvo::platform {
namespace {

class WinKeySender final : public KeySender {
public:
    bool sendKey(std::uint8_t virtualKey, bool down, bool extended) override
    {
        DWORD flags = 0;
        if (extended)
            flags |= KEYEVENTF_EXTENDEDKEY;
        if (!down)
            flags |= KEYEVENTF_KEYUP;
        const auto scan = static_cast<BYTE>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
        keybd_event(virtualKey, scan, flags, 0);
        return true;
    }
};

} // namespace

std::unique_ptr<KeySender> createNativeKeySender(const std::string &)
{
    return std::make_unique<WinKeySender>();
}

} // namespace orvo::platform
