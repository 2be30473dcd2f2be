// Key names, the chord's order, flags and timing, with a recording key sender.
#include "core/key_table.h"
#include "platform/key_sender.h"

#include "pc_printers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace orvo::pc;
using Codes = std::vector<std::uint8_t>;
using KeysResult = std::expected<Codes, QString>;

namespace {

TEST(KeyTable, Parsing)
{
    const struct {
        const char *keys;
        KeysResult expected;
    } cases[] = {
        {" Ctrl + Shift + ESC ", Codes {0x11, 0x10, 0x1B}},
        {"control+windows+super+win", Codes {0x11, 0x5B, 0x5B, 0x5B}},
        {"enter", Codes {0x0D}},
        {"RETURN", Codes {0x0D}},
        {"escape+tab+space+backspace", Codes {0x1B, 0x09, 0x20, 0x08}},
        {"del+delete+insert+home", Codes {0x2E, 0x2E, 0x2D, 0x24}},
        {"end+pgup+pageup+pgdn", Codes {0x23, 0x21, 0x21, 0x22}},
        {"pagedown+left+up+right", Codes {0x22, 0x25, 0x26, 0x27}},
        {"down+capslock+prtsc+printscreen", Codes {0x28, 0x14, 0x2C, 0x2C}},
        {"mute+volumemute+volumedown+volumeup", Codes {0xAD, 0xAD, 0xAE, 0xAF}},
        {"nexttrack+prevtrack+stop+playpause", Codes {0xB0, 0xB1, 0xB2, 0xB3}},
        {"a+z+0+9", Codes {0x41, 0x5A, 0x30, 0x39}},
        {"ctrl+S", Codes {0x11, 0x53}},
        {"f1+f12+f13+f24", Codes {0x70, 0x7B, 0x7C, 0x87}},
        {"a+b+c+d+e", std::unexpected(QStringLiteral("give keys like ctrl+s or enter"))},
        {"++++", std::unexpected(QStringLiteral("give keys like ctrl+s or enter"))},
        {"f25", std::unexpected(QStringLiteral("unknown key: f25"))},
        {"f0", std::unexpected(QStringLiteral("unknown key: f0"))},
        {"F", Codes {0x46}},
        {"+", std::unexpected(QStringLiteral("unknown key: "))},
        {"ctrl++", std::unexpected(QStringLiteral("unknown key: "))},
        {"ctrl+ Page Up ", std::unexpected(QStringLiteral("unknown key: page up"))},
        {"ctrl+aa", std::unexpected(QStringLiteral("unknown key: aa"))},
        {"ctrl+\u0995", std::unexpected(QStringLiteral("unknown key: \u0995"))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseKeys(QString::fromUtf8(c.keys)), c.expected) << c.keys;
}

TEST(KeyTable, MediaKeysAndExtendedFlag)
{
    EXPECT_EQ(mediaKeyFor(u"volume_up"), 0xAF);
    EXPECT_EQ(mediaKeyFor(u"volume_down"), 0xAE);
    EXPECT_EQ(mediaKeyFor(u"mute"), 0xAD);
    EXPECT_EQ(mediaKeyFor(u"play_pause"), 0xB3);
    EXPECT_EQ(mediaKeyFor(u"next"), 0xB0);
    EXPECT_EQ(mediaKeyFor(u"previous"), 0xB1);
    EXPECT_EQ(mediaKeyFor(u"Next"), std::nullopt);
    EXPECT_EQ(mediaKeyFor(u"playpause"), std::nullopt);

    for (int vk = 0; vk < 256; ++vk) {
        const bool expected = vk == 0x5B || (vk >= 0x21 && vk <= 0x2E);
        EXPECT_EQ(isExtendedKey(static_cast<std::uint8_t>(vk)), expected) << vk;
    }
}

struct Event {
    std::uint8_t vk;
    bool down;
    bool extended;
    std::chrono::steady_clock::time_point at;
};

class RecordingSender final : public orvo::platform::KeySender {
public:
    explicit RecordingSender(int failAfter = -1)
        : m_failAfter(failAfter)
    { }
    bool sendKey(std::uint8_t vk, bool down, bool extended) override
    {
        if (down && m_failAfter >= 0 && m_downs++ >= m_failAfter)
            return false;
        events.push_back({vk, down, extended, std::chrono::steady_clock::now()});
        return true;
    }
    std::vector<Event> events;

private:
    int m_failAfter;
    int m_downs = 0;
};

TEST(KeyChord, PressesInOrderAndReleasesInReverse)
{
    RecordingSender sender;
    const Codes keys {0x11, 0x10, 0x2E, 0x5B};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sendChord(sender, keys));
    const auto took = std::chrono::steady_clock::now() - start;

    const struct {
        std::uint8_t vk;
        bool down;
        bool extended;
    } expected[] = {{0x11, true, false}, {0x10, true, false}, {0x2E, true, true}, {0x5B, true, true},
        {0x5B, false, true}, {0x2E, false, true}, {0x10, false, false}, {0x11, false, false}};
    ASSERT_EQ(sender.events.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(sender.events[i].vk, expected[i].vk) << i;
        EXPECT_EQ(sender.events[i].down, expected[i].down) << i;
        EXPECT_EQ(sender.events[i].extended, expected[i].extended) << i;
    }
    EXPECT_GE(sender.events[4].at - sender.events[3].at, std::chrono::milliseconds(30)) << "keys are held 30 ms";
    EXPECT_GE(took, std::chrono::milliseconds(70)) << "and the chord ends 40 ms after the release";
}

TEST(KeyChord, AFailedPressReleasesWhatWentDown)
{
    RecordingSender sender(2);
    const auto result = sendChord(sender, Codes {0x11, 0x12, 0x2E});
    EXPECT_FALSE(result);
    ASSERT_EQ(sender.events.size(), 4u);
    EXPECT_TRUE(sender.events[0].down && sender.events[1].down);
    EXPECT_EQ(sender.events[2].vk, 0x12);
    EXPECT_FALSE(sender.events[2].down);
    EXPECT_EQ(sender.events[3].vk, 0x11);
    EXPECT_FALSE(sender.events[3].down);
}

} // namespace
