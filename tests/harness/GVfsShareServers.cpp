/*
 * Starts the servers and the desktop session together and puts a file in each share, with an empty
 * string meaning success. Start must come before WriteShareFiles, since the FTP file needs the
 * account made while Ftp starts.
 */
#include "harness/GVfsShareServers.h"

#include <QFile>

#include "harness/ServerProcess.h"

GVfsShareServers::GVfsShareServers(const PrivateNetNamespace& Network)
    : Dav(QStringLiteral("dav user"), QStringLiteral("pa$$ \"w@rd#?/%;x")), Nfs(Network)
{
  Smb.UseStandardPort();
  Smb.AddGuestShare();
}

// Stops at the first failure; what already runs stays up until the struct goes. Members are
// destroyed in reverse order, so Desktop, with its processes and mounts, goes before the servers
// it uses.
QString GVfsShareServers::Start()
{
  if (!Smb.Start())
    return Smb.Error();
  if (!Dav.Start())
    return Dav.Error();
  if (!Ftp.Start())
    return Ftp.Error();
  if (!Nfs.Start())
    return Nfs.Error();
  if (!Desktop.Start())
    return Desktop.Error();
  return {};
}

QString GVfsShareServers::WriteShareFiles()
{
  const QFile::Permissions Readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  const std::pair<QString, QByteArray> Served[] = {{Smb.Folder() + QStringLiteral("/team/smb-login.txt"), "1\n"},
                                                   {Smb.GuestFolder() + QStringLiteral("/smb-guest.txt"), "2\n"},
                                                   {Dav.DocumentRoot() + QStringLiteral("/dav.txt"), "3\n"},
                                                   {Nfs.ExportPath() + QStringLiteral("/nfs.txt"), "5\n"}};
  for (const auto& [Path, Content] : Served)
    if (!WriteHarnessFile(Path, Content, Readable))
      return Path;
  if (!Ftp.WriteUserFile(QStringLiteral("files/ftp.txt"), "4\n"))
    return QStringLiteral("ftp.txt");
  return {};
}
