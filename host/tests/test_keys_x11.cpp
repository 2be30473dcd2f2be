// The native key sender under a private Xvfb display, observed by a small X client that records
// the key events its focused window receives. Skips when no X server can be started here.
#include "core/key_table.h"
#include "platform/child_process.h"
#include "platform/key_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono;
using orvo::platform::ChildOptions;
using orvo::platform::ChildProcess;
using orvo::platform::startChild;

namespace {

// Lines of one child's output, readable with a timeout.
class Lines {
public:
    explicit Lines(std::unique_ptr<orvo::platform::PipeReader> reader)
    {
        m_state = std::make_shared<State>();
        std::thread([state = m_state, r = std::move(reader)] {
            std::string pending;
            char buffer[4096];
            long n;
            while ((n = r->read(buffer, sizeof buffer)) > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    {
                        std::lock_guard lock(state->mutex);
                        state->lines.push_back(pending.substr(0, nl));
                    }
                    state->changed.notify_all();
                    pending.erase(0, nl + 1);
                }
            }
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->changed.notify_all();
        }).detach();
    }

    std::optional<std::string> next(milliseconds timeout)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait_for(lock, timeout, [this] { return !m_state->lines.empty() || m_state->ended; });
        if (m_state->lines.empty())
            return std::nullopt;
        std::string line = m_state->lines.front();
        m_state->lines.pop_front();
        return line;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<State> m_state;
};

struct Running {
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<Lines> output;
    ~Running()
    {
        if (process)
            process->terminate();
    }
};

std::unique_ptr<Running> start(const std::string &program, std::vector<std::string> args)
{
    ChildOptions options;
    options.program = program;
    options.arguments = std::move(args);
    options.error = orvo::platform::Stdio::Null;
    auto child = startChild(options);
    if (!child)
        return nullptr;
    auto r = std::make_unique<Running>();
    r->output = std::make_unique<Lines>((*child)->takeOutput());
    r->process = std::move(*child);
    return r;
}

class XKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string recorder = ORVO_TEST_BINARY_DIR "/test-bin/orvo_x_key_recorder";
        if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists(recorder))
            GTEST_SKIP() << "Xvfb or the key recorder is not available";
        // -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
        m_server = start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!m_server)
            GTEST_SKIP() << "Xvfb did not start";
        const auto number = m_server->output->next(seconds(15));
        if (!number || number->empty())
            GTEST_SKIP() << "Xvfb gave no display";
        m_display = ":" + *number;
        m_recorder = start(recorder, {m_display});
        ASSERT_TRUE(m_recorder);
        ASSERT_EQ(m_recorder->output->next(seconds(10)), std::optional<std::string>("ready"));
    }

    std::vector<std::string> received(std::size_t count)
    {
        std::vector<std::string> lines;
        while (lines.size() < count) {
            auto line = m_recorder->output->next(seconds(3));
            if (!line)
                break;
            lines.push_back(*line);
        }
        return lines;
    }

    std::unique_ptr<Running> m_server;
    std::unique_ptr<Running> m_recorder;
    std::string m_display;
};

TEST_F(XKeys, ChordReachesTheFocusedWindowInOrder)
{
    auto sender = orvo::platform::createNativeKeySender(m_display);
    const auto keys = orvo::pc::parseKeys(QStringLiteral("Ctrl + Shift + Esc"));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(orvo::pc::sendChord(*sender, *keys));
    EXPECT_EQ(received(6),
        (std::vector<std::string> {
            "down Control_L", "down Shift_L", "down Escape", "up Escape", "up Shift_L", "up Control_L"}));
}

TEST_F(XKeys, KeysOutsideTheUsualMapStillArrive)
{
    auto sender = orvo::platform::createNativeKeySender(m_display);
    for (const char *k : {"f13", "f24", "volumeup", "playpause", "win+pgdn"}) {
        const auto keys = orvo::pc::parseKeys(QString::fromLatin1(k));
        ASSERT_TRUE(keys) << k;
        ASSERT_TRUE(orvo::pc::sendChord(*sender, *keys)) << k;
    }
    EXPECT_EQ(received(12),
        (std::vector<std::string> {"down F13", "up F13", "down F24", "up F24", "down XF86AudioRaiseVolume",
            "up XF86AudioRaiseVolume", "down XF86AudioPlay", "up XF86AudioPlay", "down Super_L", "down Next", "up Next",
            "up Super_L"}));
}

// Every name of the key table reaches the window as its own X key symbol.
TEST_F(XKeys, EveryKeyNameArrivesAsItsKeySymbol)
{
    const std::pair<const char *, const char *> table[] = {
        {"ctrl", "Control_L"},
        {"control", "Control_L"},
        {"shift", "Shift_L"},
        {"alt", "Alt_L"},
        {"win", "Super_L"},
        {"windows", "Super_L"},
        {"super", "Super_L"},
        {"enter", "Return"},
        {"return", "Return"},
        {"esc", "Escape"},
        {"escape", "Escape"},
        {"tab", "Tab"},
        {"space", "space"},
        {"backspace", "BackSpace"},
        {"del", "Delete"},
        {"delete", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pgup", "Prior"},
        {"pageup", "Prior"},
        {"pgdn", "Next"},
        {"pagedown", "Next"},
        {"left", "Left"},
        {"up", "Up"},
        {"right", "Right"},
        {"down", "Down"},
        {"prtsc", "Print"},
        {"printscreen", "Print"},
        {"mute", "XF86AudioMute"},
        {"volumemute", "XF86AudioMute"},
        {"volumedown", "XF86AudioLowerVolume"},
        {"volumeup", "XF86AudioRaiseVolume"},
        {"nexttrack", "XF86AudioNext"},
        {"prevtrack", "XF86AudioPrev"},
        {"stop", "XF86AudioStop"},
        {"playpause", "XF86AudioPlay"},
        {"a", "a"},
        {"m", "m"},
        {"z", "z"},
        {"0", "0"},
        {"5", "5"},
        {"9", "9"},
        {"f1", "F1"},
        {"f12", "F12"},
        {"f13", "F13"},
        {"f24", "F24"},
        // Last: it switches the lock, which would change the letters above.
        {"capslock", "Caps_Lock"},
    };
    auto sender = orvo::platform::createNativeKeySender(m_display);
    std::vector<std::string> expected;
    for (const auto &[name, symbol] : table) {
        const auto keys = orvo::pc::parseKeys(QString::fromLatin1(name));
        ASSERT_TRUE(keys) << name;
        ASSERT_EQ(keys->size(), 1u) << name;
        ASSERT_TRUE(orvo::pc::sendChord(*sender, *keys)) << name;
        expected.push_back(std::string("down ") + symbol);
        expected.push_back(std::string("up ") + symbol);
    }
    EXPECT_EQ(received(expected.size()), expected);
}

TEST(NativeKeys, NoDisplayIsAFailureNotASilentSuccess)
{
    auto sender = orvo::platform::createNativeKeySender(":9731");
    const std::uint8_t keys[] = {0x11, 0x53};
    const auto result = orvo::pc::sendChord(*sender, keys);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().isEmpty());
}

} // namespace
