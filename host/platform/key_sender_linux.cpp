/*
 * Sends synthesized key presses to an X display through the XTest extension. createNativeKeySender
 * makes an XTestKeySender that opens its display on the first sendKey and keeps it open until it
 * is destroyed. Each sendKey runs under one mutex, so one thread at a time uses the connection and
 * the code cache. A virtual-key code becomes a key symbol through keySymFor, then a key code of
 * the current keyboard map, and that code is cached per virtual key. A symbol the map lacks is
 * first bound to an empty key code, and the extended flag is ignored.
 */
#include "platform/key_sender.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <mutex>
#include <vector>

namespace orvo::platform {
namespace {

// Windows virtual-key code -> X key symbol, for every key the key table can name.
KeySym keySymFor(std::uint8_t vk)
{
    // Letters map to lower-case symbols, so 0x43 gives XK_a + 2, which is c; the symbol only picks
    // the key, and upper case comes from a Shift event sent around it.
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + (vk - 0x30);
    // 0x70..0x87 is 24 codes for F1..F24, so 0x7C gives XK_F1 + 12, which is F13.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    // Any code not listed here yields NoSymbol, and sendKey then returns false without sending
    // anything.
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0D:
        return XK_Return;
    case 0x10:
        return XK_Shift_L;
    case 0x11:
        return XK_Control_L;
    case 0x12:
        return XK_Alt_L;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2C:
        return XK_Print;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x5B:
        return XK_Super_L;
    case 0xAD:
        return XF86XK_AudioMute;
    case 0xAE:
        return XF86XK_AudioLowerVolume;
    case 0xAF:
        return XF86XK_AudioRaiseVolume;
    case 0xB0:
        return XF86XK_AudioNext;
    case 0xB1:
        return XF86XK_AudioPrev;
    case 0xB2:
        return XF86XK_AudioStop;
    case 0xB3:
        return XF86XK_AudioPlay;
    default:
        return NoSymbol;
    }
}

// Installed only around XChangeKeyboardMapping, so a rejected mapping change does not reach Xlib's
// default handler, which ends the process.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

class XTestKeySender final : public KeySender {
public:
    explicit XTestKeySender(std::string display)
        : m_displayName(std::move(display))
    { }
    ~XTestKeySender() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The lock covers open, lookup and send, so the lazily opened display and m_codes stay
    // consistent across threads. It returns false for no display, no XTest or an unmapped key, and
    // the flush pushes the event out at once instead of leaving it in Xlib's buffer.
    bool sendKey(std::uint8_t virtualKey, bool down, bool) override
    {
        std::lock_guard lock(m_mutex);
        if (!open())
            return false;
        const KeyCode code = keyCodeFor(virtualKey);
        if (code == 0)
            return false;
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        XFlush(m_display);
        return true;
    }

private:
    // An open display is reused; on failure m_display stays null, so the next sendKey tries to
    // open it again.
    bool open()
    {
        if (m_display)
            return true;
        // An empty name passes nullptr, which makes Xlib use $DISPLAY.
        m_display = XOpenDisplay(m_displayName.empty() ? nullptr : m_displayName.c_str());
        if (!m_display)
            return false;
        int event = 0, error = 0, major = 0, minor = 0;
        // A display without XTest is closed at once, since no fake event could go through it.
        if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
            return false;
        }
        return true;
    }

    // Only successful lookups are cached, so a key with no symbol or no bindable code is looked up
    // again on every call.
    KeyCode keyCodeFor(std::uint8_t vk)
    {
        if (auto it = m_codes.find(vk); it != m_codes.end())
            return it->second;
        const KeySym sym = keySymFor(vk);
        if (sym == NoSymbol)
            return 0;
        KeyCode code = XKeysymToKeycode(m_display, sym);
        // XKeysymToKeycode gives 0 when no key of the current map produces the symbol.
        if (code == 0)
            code = bindSpareKeyCode(sym);
        if (code != 0)
            m_codes[vk] = code;
        return code;
    }

    // Keys the current keyboard map lacks (F13..F24 or media keys on some maps) are bound to an
    // unused key code, so the event still carries the right key symbol.
    KeyCode bindSpareKeyCode(KeySym sym)
    {
        int minCode = 0, maxCode = 0;
        XDisplayKeycodes(m_display, &minCode, &maxCode);
        int perCode = 0;
        // The map is one flat array of (maxCode - minCode + 1) * perCode symbols, and key code c's
        // symbols start at (c - minCode) * perCode.
        KeySym *map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        if (!map)
            return 0;
        KeyCode spare = 0;
        // The scan runs from the highest code downward and stops at the first code whose every
        // column is NoSymbol.
        for (int code = maxCode; code >= minCode && spare == 0; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
            if (empty)
                spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (spare == 0)
            return 0;
        // Every column gets the same symbol, so the key gives it whatever modifiers are held.
        std::vector<KeySym> syms(static_cast<std::size_t>(perCode), sym);
        auto previous = XSetErrorHandler(ignoreXErrors);
        // XSync waits for the server's answer while ignoreXErrors is installed, so any error is
        // handled here and not by the previous handler later; the spare code is returned in either
        // case.
        XChangeKeyboardMapping(m_display, spare, perCode, syms.data(), 1);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return spare;
    }

    // m_mutex guards m_display and m_codes; m_codes maps a virtual key to the key code found or
    // bound for it on this display.
    std::mutex m_mutex;
    std::string m_displayName;
    Display *m_display = nullptr;
    std::map<std::uint8_t, KeyCode> m_codes;
};

} // namespace

std::unique_ptr<KeySender> createNativeKeySender(const std::string &display)
{
    return std::make_unique<XTestKeySender>(display);
}

} // namespace orvo::platform
