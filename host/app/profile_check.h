#pragma once
// The web profile keeps the owner's settings and sign-in. A folder that cannot be written loses
// them in silence (the owner looks signed out at every start), so the program says so at start.
#include <QString>

#include <optional>

namespace orvo {

// "Orvo cannot save in {folder}: …", in the owner's language.
inline constexpr const char *kProfileUnwritableText
    = "Orvo তার সেটিংস রাখার ফোল্ডারে লিখতে পারছে না: %1\n"
      "এভাবে চললে সেটিংস আর লগইন পরের বার থাকবে না। ফোল্ডারটি লেখার উপযোগী করে Orvo আবার চালু করুন।";

// Nothing when files can be made in `folder` (made first when missing); else the reason.
std::optional<QString> profileFolderProblem(const QString &folder);

// Checks the folder and, when it cannot be written, logs it and shows the owner the message
// (a window that does not stop the start).
void warnIfProfileUnwritable(const QString &folder);

} // namespace orvo
