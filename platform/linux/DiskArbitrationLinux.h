#pragma once
// The disk service of this platform: sysfs for disk names and removable media, and the
// UDisks2 service on the system bus for unmounts and ejects. Where UDisks2 does not run
// (or does not know the disk), unmounts use umount2 (fusermount3 for FUSE mounts of a
// normal user).

#include <QDBusConnection>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "platform/DiskArbitration.h"

class LinuxDiskArbitration : public DiskArbitration
{
public:
  // SysRoot and DevRoot exist for tests; the system's are "/sys" and "/dev".
  explicit LinuxDiskArbitration(const QDBusConnection& SystemBus, const QString& SysRoot = QStringLiteral("/sys"),
                                const QString& DevRoot = QStringLiteral("/dev"));
  std::optional<QString> DiskFromBSDName(const QString& BSDName) override;
  std::optional<QString> WholeDisk(const QString& Disk) override;
  std::optional<bool> MediaRemovable(const QString& Disk) override;
  void Unmount(const QString& Disk, DAUnmountOption Options, Completion Done) override;
  void Eject(const QString& Disk, Completion Done) override;

  // The UDisks2 object path of a block device, with the service's escaping.
  static QString UDisksBlockPath(const QString& Disk);
  // A D-Bus error name of UDisks2 (or of the bus) as a disk arbitration status.
  static quint32 StatusFromDBusError(const QString& ErrorName);
  // An errno of umount2 as a disk arbitration status.
  static quint32 StatusFromErrno(int Error);
  // From the service's GetManagedObjects reply: the objects of the mounted file systems of
  // Disk (with Whole, of every volume of its whole disk); nothing when the service does not
  // know Disk.
  static std::optional<QStringList> MountedFilesystems(const QVariant& ManagedObjects, const QString& Disk, bool Whole);

  class CompletionPoster;

private:
  static void UnmountThroughService(QDBusConnection Bus, const QString& Disk, QStringList Paths, bool Force,
                                    Completion Done, const std::shared_ptr<CompletionPoster>& Poster);
  void UnmountDirectly(const QString& Disk, DAUnmountOption Options, Completion Done,
                       const std::shared_ptr<CompletionPoster>& Poster);
  QString BlockDir(const QString& Disk) const;
  QStringList DeviceNumbersOf(const QString& Disk, bool Whole);

  QDBusConnection FBus;
  QString FSys;
  QString FDev;
};
