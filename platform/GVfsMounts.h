#pragma once
// The mounts of the session's GVfs daemon (mounted through GIO, by this program or by a
// file manager). They are not lines of the kernel's mount table: gvfsd-fuse shows them
// all under one FUSE mount of its own, one folder per mount.

#include <QHash>
#include <QList>
#include <QString>

struct GVfsMount
{
  QString DisplayName;          // "team on 127.0.0.1"
  QString StableName;           // "smb-share:port=4455,server=127.0.0.1,share=team"
  QString Type;                 // the mount's kind: "smb-share", "dav", "ftp", "sftp", "nfs", "afp-volume", ...
  QHash<QString, QString> Keys; // what names the mount ("server", "host", "share", "user", "port", ...), with "type"
  QString Prefix;               // the path on the server that the mount begins at ("/" for most kinds)
  QString FusePath;             // gvfsd-fuse's folder for the mount; empty without gvfsd-fuse
  bool UserVisible = true;      // a mount the user made and sees, not one made for the daemon's own use
};

class GVfsMountList
{
public:
  virtual ~GVfsMountList() = default;
  // The session's user-visible mounts, with at most one call to the daemon; empty when
  // the session has no GVfs daemon running. Safe to call from any thread.
  virtual QList<GVfsMount> Read() = 0;
  // The same list, where a list that follows the daemon's announcements answers from its
  // last read while the daemon announced no mount or unmount and did not go or come.
  virtual QList<GVfsMount> Current() { return Read(); }
};

GVfsMountList& GVfsMounts();
// Installs List (not owned); nullptr restores the session's.
void SetGVfsMounts(GVfsMountList* List);
