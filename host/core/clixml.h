#pragma once
// PowerShell's serialised error stream ("#< CLIXML" on standard error) and the one failure line
// that a one-shot run reports.
#include <QString>

namespace orvo::pc {

// True when the text is a serialised error stream.
bool isClixml(QStringView errorText);

// The error records of a serialised stream as plain text.
QString decodeClixmlErrors(QStringView clixml);

// The failure text of a one-shot run that ended with a non-zero exit code, from its decoded and
// trimmed outputs: the first meaningful error line without "Exception: " prefixes, else the
// output, else "failed".
QString oneShotFailureText(const QString &standardOutput, const QString &standardError);

} // namespace orvo::pc
