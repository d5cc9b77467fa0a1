#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "harness/DesktopSession.h"
#include "harness/MountNamespace.h"
#include "harness/PrivateBus.h"
#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/DiskArbitrationLinux.h"
#include "support/qnh_macOS_DiskUtilities.h"

namespace {

// A disk image attached as a loop device. (Partition scanning is not available on every
// machine; the partition-to-disk mapping is covered with a sysfs tree of our own.)
class LoopDisk
{
public:
  explicit LoopDisk(const QString& Image)
  {
    QFile F(Image);
    if (!F.open(QIODevice::WriteOnly) || !F.resize(8 * 1024 * 1024))
      return;
    F.close();
    const ProcessResult R = Processes().Run("losetup", {"--find", "--show", Image}, 10000);
    if (!R.Success())
      return;
    Device = R.Output.trimmed();
    Name = QFileInfo(Device).fileName();
  }
  ~LoopDisk()
  {
    if (!Device.isEmpty())
      Processes().Run("losetup", {"-d", Device}, 10000);
  }
  QString Device; // /dev/loopN
  QString Name;   // loopN
};

struct Outcome
{
  QString Disk;
  QString Message;
};

class RecordedOutcomes
{
public:
  RecordedOutcomes()
  {
    SetUnMountEjectCallback([this](const QString& D, const QString& M) { Got << Outcome{D, M}; });
  }
  ~RecordedOutcomes() { SetUnMountEjectCallback(nullptr); }
  // The next outcome, or an empty one after a time-out.
  Outcome Next()
  {
    QElapsedTimer T;
    T.start();
    while (Got.isEmpty() && T.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Got.isEmpty() ? Outcome{} : Got.takeFirst();
  }
  QList<Outcome> Got;
};

class InstalledDisks
{
public:
  explicit InstalledDisks(DiskArbitration* D) { SetDiskArbitration(D); }
  ~InstalledDisks() { SetDiskArbitration(nullptr); }
};

bool IsMounted(const QString& MountPoint)
{
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint == MountPoint)
      return true;
  return false;
}

// An ext2 disk on a loop device and a folder to mount it at, in a mount namespace of the
// test's own.
class qnh_macOS_DiskUtilities_E2E : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VELKARO_REQUIRE_ROOT();
    if (!QFileInfo::exists("/dev/loop-control"))
      VELKARO_E2E_SKIP("no loop devices on this machine");
    Disk.emplace(Dir.filePath("disk.img"));
    if (Disk->Device.isEmpty())
      VELKARO_E2E_SKIP("losetup cannot attach a loop device");
    ASSERT_TRUE(Processes().Run("mkfs.ext2", {"-q", "-F", Disk->Device}, 30000).Success());
    Ns.emplace();
    ASSERT_TRUE(Ns->Active() && Ns->Error().isEmpty()) << qPrintable(Ns->Error());
    ASSERT_TRUE(QDir().mkpath(Mnt));
  }

  bool MountIt() const
  {
    return ::mount(QFile::encodeName(Disk->Device).constData(), QFile::encodeName(Mnt).constData(), "ext2", 0,
                   nullptr) == 0;
  }

  QTemporaryDir Dir;
  const QString Mnt = Dir.filePath("stick");
  std::optional<LoopDisk> Disk;
  std::optional<PrivateMountNamespace> Ns;
};

class qnh_macOS_DiskUtilities_E2E_User : public qnh_macOS_DiskUtilities_E2E
{
};

} // namespace

// A real partition on a loop device, real unmounts, and the eject through a disk service on a bus of our own.
TEST_F(qnh_macOS_DiskUtilities_E2E, UnmountAndEjectALoopDisk)
{
  const LoopDisk& Loop = *Disk;
  ASSERT_TRUE(MountIt());

  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  const QString Conn = "disks-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  LinuxDiskArbitration DA(QDBusConnection::connectToBus(Bus.Address(), Conn));
  InstalledDisks Use(&DA);
  RecordedOutcomes Out;

  // The platform's own view of the disk: a whole disk, not a partition of "/dev/loop".
  QString Whole;
  GetWholeDiskName(Whole, Loop.Device);
  EXPECT_EQ(Whole, Loop.Device);
  EXPECT_FALSE(IsRemovable(Loop.Name)); // loop devices say they are fixed
  TMacVolumes Volumes;
  GetMountedVolumes(Volumes, false, true);
  bool Listed = false;
  for (const TMacVolume& V : Volumes)
    if (V.MountPoint == Mnt) {
      Listed = true;
      EXPECT_EQ(V.FileSystem, "ext2");
      EXPECT_EQ(V.Device, Loop.Device);
    }
  EXPECT_TRUE(Listed);

  {
    // Nobody offers ejects on this bus yet: the mount comes off, the eject is refused.
    EjectDisk(Loop.Device);
    const Outcome O = Out.Next();
    EXPECT_EQ(O.Disk, Loop.Device);
    EXPECT_EQ(O.Message, "Eject Failed (Unsupported)");
    EXPECT_FALSE(IsMounted(Mnt));
  }

  ASSERT_TRUE(MountIt());
  {
    DBusMock UDisks(Bus, "org.freedesktop.UDisks2",
                    {"-t", FixturePath("dbus/udisks2.py"), "-p",
                     QString("{\"disk\": \"%1\", \"mount_point\": \"%2\"}").arg(Loop.Name, Mnt)});
    ASSERT_TRUE(UDisks.Running()) << qPrintable(UDisks.Error());
    {
      // A file held open keeps the volume busy.
      QFile Open(Mnt + "/held open");
      ASSERT_TRUE(Open.open(QIODevice::WriteOnly));
      EjectDisk(Loop.Device);
      const Outcome O = Out.Next();
      EXPECT_EQ(O.Disk, Loop.Device);
      EXPECT_EQ(O.Message, "Unmount for Eject Failed (Device Busy)");
      EXPECT_TRUE(IsMounted(Mnt));
      EXPECT_TRUE(UDisks.CallLog().contains("Unmount"));
      EXPECT_FALSE(UDisks.CallLog().contains("Eject"));
    }
    {
      EjectDisk(Loop.Device);
      const Outcome O = Out.Next();
      EXPECT_EQ(O.Disk, Loop.Device);
      EXPECT_EQ(O.Message, "Disk Ejected");
      EXPECT_FALSE(IsMounted(Mnt));
      EXPECT_TRUE(UDisks.CallLog().contains("Eject"));
    }
  }

  // The disk service refuses: its reason reaches the callback.
  ASSERT_TRUE(MountIt());
  {
    DBusMock Refusing(Bus, "org.freedesktop.UDisks2",
                      {"-t", FixturePath("dbus/udisks2.py"), "-p",
                       QString("{\"disk\": \"%1\", \"mount_point\": \"%2\", "
                               "\"eject_error\": \"org.freedesktop.UDisks2.Error.DeviceBusy\"}")
                           .arg(Loop.Name, Mnt)});
    ASSERT_TRUE(Refusing.Running()) << qPrintable(Refusing.Error());
    EjectDisk(Loop.Device);
    const Outcome O = Out.Next();
    EXPECT_EQ(O.Message, "Eject Failed (Device Busy)");
    EXPECT_FALSE(IsMounted(Mnt));
  }

  ASSERT_TRUE(MountIt());
  // A whole disk asked to unmount as one volume unmounts as a whole.
  UnMountDisk(Loop.Device, false);
  Outcome O = Out.Next();
  EXPECT_EQ(O.Disk, Loop.Device);
  EXPECT_EQ(O.Message, "Unmounted");
  EXPECT_FALSE(IsMounted(Mnt));

  // No such device at all.
  EjectDisk("/dev/velkaro-no-such-disk");
  O = Out.Next();
  EXPECT_EQ(O.Disk, "/dev/velkaro-no-such-disk");
  EXPECT_EQ(O.Message, "Eject Failed (Bad Arguments, no such device)");

  ::umount2(QFile::encodeName(Mnt).constData(), MNT_DETACH);
  QDBusConnection::disconnectFromBus(Conn);
}

// The part that runs as the desktop's normal user: the program's own disk service on the
// system bus the test gives it.
TEST(qnh_macOS_DiskUtilities_E2E_Child, DISABLED_Child)
{
  ASSERT_NE(::geteuid(), 0u);
  ASSERT_FALSE(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").isEmpty());
  RecordedOutcomes Out;
  const QString Disk = qEnvironmentVariable("VLK_CHILD_DISK");
  EjectDisk(Disk);
  const Outcome O = Out.Next();
  EXPECT_EQ(O.Disk, Disk);
  EXPECT_EQ(O.Message, qEnvironmentVariable("VLK_CHILD_EXPECT"));
}

// A desktop-mounted stick ejected by the user at the desktop: the disk service unmounts for
// the user (which umount2 would refuse a normal user), and its refusals keep their texts.
TEST_F(qnh_macOS_DiskUtilities_E2E_User, EjectAsNormalUserThroughTheDiskService)
{
  const LoopDisk& Loop = *Disk;

  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  // The user reaches the bus's socket as a system bus is reached: through a folder anyone may pass.
  const QString Socket = Bus.Address().section(u',', 0, 0).section(u'=', 1);
  ASSERT_TRUE(QFile::setPermissions(QFileInfo(Socket).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                  QFile::ExeGroup | QFile::ExeOther));
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());

  const struct
  {
    const char* Name;
    const char* UnmountError;
    const char* EjectError;
    bool HeldOpen;
    const char* Expected;
    bool StaysMounted;
    bool Ejected;
  } Cases[] = {
      {"Ejected", "", "", false, "Disk Ejected", false, true},
      {"Busy", "", "", true, "Unmount for Eject Failed (Device Busy)", true, false},
      {"NotAuthorized", "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", "", false,
       "Unmount for Eject Failed (Not Prviliged)", true, false},
      {"EjectRefused", "", "org.freedesktop.UDisks2.Error.NotAuthorized", false, "Eject Failed (Not Prviliged)", false,
       true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!IsMounted(Mnt))
      ASSERT_TRUE(MountIt());
    DBusMock UDisks(Bus, "org.freedesktop.UDisks2",
                    {"-t", FixturePath("dbus/udisks2.py"), "-p",
                     QString("{\"disk\": \"%1\", \"mount_point\": \"%2\", \"unmount_error\": \"%3\", "
                             "\"eject_error\": \"%4\"}")
                         .arg(Loop.Name, Mnt, C.UnmountError, C.EjectError)});
    ASSERT_TRUE(UDisks.Running()) << qPrintable(UDisks.Error());
    QFile Open(Mnt + "/held open");
    if (C.HeldOpen)
      ASSERT_TRUE(Open.open(QIODevice::WriteOnly));
    QByteArray Out;
    EXPECT_TRUE(Desktop.RunTest(
        "qnh_macOS_DiskUtilities_E2E_Child.DISABLED_Child",
        {{"DBUS_SYSTEM_BUS_ADDRESS", Bus.Address()}, {"VLK_CHILD_DISK", Loop.Device}, {"VLK_CHILD_EXPECT", C.Expected}},
        &Out))
        << Out.constData();
    Open.close();
    EXPECT_EQ(IsMounted(Mnt), C.StaysMounted);
    const QString Calls = UDisks.CallLog();
    EXPECT_TRUE(Calls.contains("Unmount")) << qPrintable(Calls);
    EXPECT_EQ(Calls.contains(" Eject"), C.Ejected) << qPrintable(Calls);
  }
  ::umount2(QFile::encodeName(Mnt).constData(), MNT_DETACH);
}
