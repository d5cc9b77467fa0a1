#pragma once
// The Linux form of the login items: an XDG autostart entry named for the program in
// the user's autostart folder ($XDG_CONFIG_HOME/autostart), whose Exec starts the
// running executable. The entry counts as the program's own only while it names this
// executable and is not switched off (Hidden=true, X-GNOME-Autostart-enabled=false).

#include <QString>

namespace qnh_linux {

// The autostart entry's file for Title.
QString AutostartFile(const QString& Title);
// The text of the entry that starts ExecutablePath.
QString AutostartEntryText(const QString& Title, const QString& ExecutablePath);
// Program as the first word of an Exec value: quoted and escaped as desktop entries want.
QString DesktopExecQuoted(const QString& Program);
// The program that an Exec value starts (its first word, unquoted); empty when it has none.
QString DesktopExecProgram(const QString& ExecValue);

bool IsLoginItem(const QString& Title, const QString& ExecutablePath);
bool AddLoginItem(const QString& Title, const QString& ExecutablePath);
bool RemoveLoginItem(const QString& Title, const QString& ExecutablePath);

} // namespace qnh_linux
