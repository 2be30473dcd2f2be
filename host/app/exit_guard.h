#pragma once
// Qt ends the process itself with exit() when it loses the display (on Linux, "The X11 connection
// broke", which is how a logout often reaches the program: the X server ends with or before the
// SIGTERM). The orderly end must run then too, or the last writes of local storage are lost.
#include <functional>

namespace orvo {

// While the guard lives, an exit() from anywhere in the process runs `endInOrder` first.
class ExitGuard {
public:
    explicit ExitGuard(std::function<void()> endInOrder);
    ~ExitGuard();
    ExitGuard(const ExitGuard &) = delete;
    ExitGuard &operator=(const ExitGuard &) = delete;
};

} // namespace orvo
