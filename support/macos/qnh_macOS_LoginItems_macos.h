#pragma once
// The macOS form of the login items: one AppleScript line to "System Events" through
// osascript, then the list of login-item paths read back.

#include <QString>

namespace qnh_macos {

inline const QString OSAScript = QStringLiteral("/usr/bin/osascript");
inline const QString ListLoginItemsScript =
    QStringLiteral("tell application \"System Events\" to get the path of every login item");

// The application bundle that holds ExecutablePath (up to and including the first
// ".app" followed by "/"); the executable itself when it lies in no bundle.
QString LoginItemBundlePath(const QString& ExecutablePath);
// Text put inside an AppleScript string literal: backslashes and double quotes escaped.
QString AppleScriptQuoted(const QString& Text);

// Title is the application's name, ExecutablePath the path of its executable.
bool IsLoginItem(const QString& Title, const QString& ExecutablePath);
bool AddLoginItem(const QString& Title, const QString& ExecutablePath);
bool RemoveLoginItem(const QString& Title, const QString& ExecutablePath);

} // namespace qnh_macos
