/*
 * Supplies the fixed and environment-dependent Linux paths of programs and folders. Nothing is
 * cached and no path is checked for existence, so callers see the environment as it is at each
 * call.
 */
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QtGlobal>

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
QString XdgFolder(const char* Variable, const QString& Default)
{
  const QString Value = qEnvironmentVariable(Variable);
  if (!Value.isEmpty() && QDir::isAbsolutePath(Value))
    return QDir::cleanPath(Value);
  // Default has to begin with a slash, as it is glued to the home path: "/home/u" and "/.config"
  // give "/home/u/.config".
  return QDir::homePath() + Default;
}

} // namespace

namespace PlatformPaths {

QString SSHFS() { return QStringLiteral("/usr/bin/sshfs"); }
// The closing slash is part of the value, unlike in the other folders here.
QString SSHPassDir() { return QStringLiteral("/usr/bin/"); }
QString SSH() { return QStringLiteral("/usr/bin/ssh"); }
QString VolumesFolder()
{
  const QString User = qEnvironmentVariable("USER");
  return User.isEmpty() ? QStringLiteral("/media") : QStringLiteral("/media/") + User;
}
QString PreferencesFolder() { return XdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString ApplicationSupportFolder() { return XdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString SystemPreferencesFolder() { return QStringLiteral("/etc/xdg"); }
QString SystemApplicationSupportFolder() { return QStringLiteral("/usr/local/share"); }

QString StandardFolder(int Directory, int DomainMask)
{
  const int ApplicationSupportDirectory = 14;
  if (Directory != ApplicationSupportDirectory)
    return QString();
  // The lowest matching bit wins: mask 3 gives the user's folder, 10 gives /usr/local/share, and 4
  // alone gives an empty string.
  if (DomainMask & 1)
    return ApplicationSupportFolder();
  if (DomainMask & 2)
    return SystemApplicationSupportFolder();
  if (DomainMask & 8)
    return QStringLiteral("/usr/share");
  return QString();
}

QString DocumentOpener() { return QStringLiteral("/usr/bin/xdg-open"); }
QString QuickLook() { return QString(); }

} // namespace PlatformPaths
