/*
 * Checks LinuxDiskArbitration without real disks, once against a small sysfs tree built in a
 * temporary folder and once against fixed error names and numbers. FakeSysfs lays the tree out,
 * and its two paths go to the class under test, which answers by disk name. The second test needs
 * no object, since the functions it calls are static.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/linux/DiskArbitrationLinux.h"

namespace {

// A sysfs tree with a removable stick sdb (partition sdb1) and a fixed nvme0n1 (partition nvme0n1p1).
class FakeSysfs
{
public:
  FakeSysfs()
  {
    const QString Root = Dir.path();
    Disk("devices/pci0/usb1/block/sdb", "8:16", "1");
    Part("devices/pci0/usb1/block/sdb/sdb1", "8:17");
    Disk("devices/pci0/nvme/block/nvme0n1", "259:0", "0");
    Part("devices/pci0/nvme/block/nvme0n1/nvme0n1p1", "259:1");
    QDir().mkpath(Root + "/class/block");
    QDir().mkpath(Root + "/dev/block");
    // As in the real sysfs, class/block holds links into the devices tree, where the folder of
    // sdb1 lies inside that of sdb. The part after the last slash names the link: ".../sdb/sdb1"
    // gives class/block/sdb1.
    for (const QString& L :
         {QString("devices/pci0/usb1/block/sdb"), QString("devices/pci0/usb1/block/sdb/sdb1"),
          QString("devices/pci0/nvme/block/nvme0n1"), QString("devices/pci0/nvme/block/nvme0n1/nvme0n1p1")})
      QFile::link(Root + "/" + L, Root + "/class/block/" + L.section('/', -1));
    QDir().mkpath(Root + "/devnodes");
  }
  QString Sys() const { return Dir.path(); }
  QString Dev() const { return Dir.path() + "/devnodes"; }

private:
  void Write(const QString& Path, const QByteArray& Text)
  {
    QFile F(Dir.path() + "/" + Path);
    F.open(QIODevice::WriteOnly);
    // The kernel ends such files with a newline, so the reader has to cope with "8:16\n".
    F.write(Text + "\n");
  }
  void Disk(const QString& P, const QByteArray& Dev, const QByteArray& Removable)
  {
    QDir().mkpath(Dir.path() + "/" + P);
    Write(P + "/dev", Dev);
    Write(P + "/removable", Removable);
  }
  // A partition gets a partition file but no removable file, so the expected 1 for sdb1 can only
  // come from its parent sdb.
  void Part(const QString& P, const QByteArray& Dev)
  {
    QDir().mkpath(Dir.path() + "/" + P);
    Write(P + "/dev", Dev);
    Write(P + "/partition", "1");
  }
  QTemporaryDir Dir;
};

} // namespace

TEST(DiskArbitration_Linux, DiskNamesWholeDisksAndRemovableMedia)
{
  // Declared before DA and so destroyed after it: the folder goes away with this object.
  FakeSysfs Sys;
  LinuxDiskArbitration DA(QDBusConnection(QString()), Sys.Sys(), Sys.Dev());
  const struct
  {
    const char* Name;
    const char* Disk; // empty: no disk object
    const char* Whole;
    int Removable; // -1: cannot be described
  } Cases[] = {
      {"sdb1", "sdb1", "sdb", 1},
      {"sdb", "sdb", "sdb", 1},
      {"nvme0n1p1", "nvme0n1p1", "nvme0n1", 0},
      {"nvme0n1", "nvme0n1", "nvme0n1", 0},
      {"sdz", "", "", -1},
      {"../block/sdb", "", "", -1}, // never a path out of the disk folder
      {"", "", "", -1},
      {"share", "", "", -1},
  };
  for (const auto& C : Cases) {
    // A missing answer becomes an empty string here, or -1 below, so one table can hold both found
    // and unknown names.
    const std::optional<QString> D = DA.DiskFromBSDName(C.Name);
    EXPECT_EQ(D.value_or(QString()), QString(C.Disk)) << C.Name;
    EXPECT_EQ(DA.WholeDisk(C.Name).value_or(QString()), QString(C.Whole)) << C.Name;
    const std::optional<bool> R = DA.MediaRemovable(C.Name);
    EXPECT_EQ(R ? int(*R) : -1, C.Removable) << C.Name;
  }
}

TEST(DiskArbitration_Linux, StatusOfRefusals)
{
  const struct
  {
    const char* Error;
    quint32 Status;
  } Cases[] = {
      {"org.freedesktop.UDisks2.Error.DeviceBusy", DAReturn::Busy},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", DAReturn::NotPrivileged},
      {"org.freedesktop.UDisks2.Error.NotAuthorized", DAReturn::NotPrivileged},
      {"org.freedesktop.UDisks2.Error.NotMounted", DAReturn::NotMounted},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", DAReturn::NotPrivileged},
      {"org.freedesktop.UDisks2.Error.AlreadyUnmounting", DAReturn::Busy},
      {"org.freedesktop.UDisks2.Error.MountedByOtherUser", DAReturn::NotPermitted},
      {"org.freedesktop.UDisks2.Error.OptionNotPermitted", DAReturn::NotPermitted},
      {"org.freedesktop.UDisks2.Error.NotSupported", DAReturn::Unsupported},
      {"org.freedesktop.UDisks2.Error.Failed", DAReturn::Error},
      {"org.freedesktop.DBus.Error.UnknownObject", DAReturn::BadArgument},
      {"org.freedesktop.DBus.Error.ServiceUnknown", DAReturn::Unsupported},
      {"org.freedesktop.DBus.Error.Spawn.ChildExited", DAReturn::Unsupported},
      {"org.freedesktop.DBus.Error.NoReply", DAReturn::Error},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(LinuxDiskArbitration::StatusFromDBusError(C.Error), C.Status) << C.Error;
  EXPECT_EQ(LinuxDiskArbitration::StatusFromErrno(EBUSY), DAReturn::Busy);
  EXPECT_EQ(LinuxDiskArbitration::StatusFromErrno(EPERM), DAReturn::NotPrivileged);
  // A D-Bus path allows only letters, digits and underscores between its slashes, so the hyphen,
  // hex 2d, is written as _2d; sdb1 passes unchanged.
  EXPECT_EQ(LinuxDiskArbitration::UDisksBlockPath("dm-0"), "/org/freedesktop/UDisks2/block_devices/dm_2d0");
  EXPECT_EQ(LinuxDiskArbitration::UDisksBlockPath("sdb1"), "/org/freedesktop/UDisks2/block_devices/sdb1");
}
