#pragma once
// Where this platform keeps the things the program refers to by fixed paths.
// Every fixed path of an outside tool or system folder is looked up here.

#include <QString>

namespace PlatformPaths {

QString SSHFS();          // the sshfs program
QString SSHPassDir();     // folder holding sshpass, with a final "/"
QString SSH();            // the ssh client
QString VolumesFolder();  // where the system mount service puts volumes by default
QString PreferencesFolder();        // the user's Preferences folder (XDG config home)
QString ApplicationSupportFolder(); // the user's Application Support folder (XDG data home)

} // namespace PlatformPaths
