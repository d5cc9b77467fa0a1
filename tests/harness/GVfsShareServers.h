#pragma once
// One server of each network type GVfs mounts for a desktop user, run by root beside that
// user's session: SMB with a login and a guest share, WebDAV, FTP and NFS, each share with a
// file of its own so that a mount shows it reached its share.

#include <QString>

#include "harness/DesktopSession.h"
#include "harness/FtpServer.h"
#include "harness/NfsServer.h"
#include "harness/SambaServer.h"
#include "harness/WebDavServer.h"

struct GVfsShareServers
{
  // The NFS server listens in Network.
  explicit GVfsShareServers(const PrivateNetNamespace& Network);

  SambaServer Smb;
  WebDavServer Dav;
  FtpServer Ftp;
  NfsServer Nfs;
  DesktopSession Desktop;

  // Starts the servers and the session; empty when all run, else why one did not.
  QString Start();
  // Writes smb-login.txt ("1\n"), smb-guest.txt ("2\n"), dav.txt ("3\n"), ftp.txt in the FTP
  // user's folder "files" ("4\n") and nfs.txt ("5\n"); empty when written, else the one that
  // was not.
  QString WriteShareFiles();
};
