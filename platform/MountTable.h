#pragma once
// The table of mounted file systems, as the kernel reports it.

#include <QByteArrayView>
#include <QList>
#include <QString>

struct MountEntry
{
  QString MountPoint;   // where it is mounted, escapes decoded
  QString From;         // the mounted-from name (device, "//user@server/share", "user@host:/path"), decoded
  QString FSType;       // the type under the names the program knows ("smbfs", "nfs", "sshfs", "webdav",
                        // "ftp", "afpfs"); other types keep the kernel's own name
  QString KernelFSType; // the kernel's name, such as "fuse.sshfs" or "cifs"
  QString DeviceNumber; // "major:minor" of the mounted device, as the kernel numbers it
  QString Options;      // the mount's own options ("rw,nosuid,nodev,relatime")
  quint64 Flags = 0;    // the mount flags as statvfs reports them (read-only 1, nosuid 2, nodev 4, ...)
  bool Local = true;    // not a network file system
  qint64 MountID = -1;  // the kernel's id of the mount; a mount made again gets a new one
};

class MountTable
{
public:
  virtual ~MountTable() = default;
  // One fresh read of the whole table. Safe to call from several threads at once.
  virtual QList<MountEntry> Read() = 0;
  // The same, where a table that follows the kernel's notices of change answers from its
  // last read while none came. The one thing that changes without a notice is the path
  // shown for a mount point below a folder that was renamed: a caller that must see that
  // at once reads afresh.
  virtual QList<MountEntry> Current() { return Read(); }
};

MountTable& Mounts();
void SetMountTable(MountTable* Table);

// Parsing of the kernel's mountinfo text; exposed for tests and for other tables.
QList<MountEntry> ParseMountInfo(const QByteArray& Text);
// Undoes the kernel's octal escapes ("\040" for a blank).
QString DecodeMountEscapes(QByteArrayView Field);
// The program's type name and network-ness of a kernel type.
QString ProgramFSTypeName(const QString& KernelType);
bool IsNetworkFSType(const QString& KernelType);
// Whether a file manager would show the entry as a volume of its own: network file
// systems, FUSE mounts (not the desktop's own plumbing such as gvfsd-fuse's folder),
// removable media and what is mounted in the desktop's media folders. Bind mounts,
// tmpfs, container overlays and the system's own file systems are not.
bool IsVolumeEntry(const MountEntry& Entry);
// The same, with the removable-media test of a device ("/dev/sdb1") given.
bool IsVolumeEntry(const MountEntry& Entry, bool (*Removable)(const QString& Device));
// Whether the block device (or the disk it is a partition of) has removable media.
bool BlockDeviceRemovable(const QString& Device);
// Reads mountinfo text from Path (default: this process's own table).
QList<MountEntry> ReadMountInfoFile(const QString& Path = QStringLiteral("/proc/self/mountinfo"));
