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
QString SystemPreferencesFolder();        // the Preferences folder shared by all users
QString SystemApplicationSupportFolder(); // the Application Support folder shared by all users
// The folder the system keeps for a Foundation search-path directory (14 = Application Support)
// in the first domain of DomainMask that has one (1 user, 2 local, 4 network, 8 system); empty when none.
QString StandardFolder(int Directory, int DomainMask);
QString DocumentOpener(); // opens documents, folders and web addresses
QString QuickLook();      // the preview tool; empty when the platform has none

} // namespace PlatformPaths
