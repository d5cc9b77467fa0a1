/*
 * Checks unmount and eject requests, whole-disk names, the list of mounted volumes and the
 * removable flag against a fake disk service and a fake mount table. UnMountEject merely starts a
 * request; the outcome comes later, through the event loop, to the registered callback, and the
 * fixture collects it in Got. An eject is a chain: the whole disk is unmounted first, and the
 * eject request follows if that succeeded. The fake writes requests down as text, so the tests can
 * compare their order and options as well as the outcome.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "fakes/FakeDiskArbitration.h"
#include "fakes/FakePlatform.h"
#include "support/qnh_macOS_DiskUtilities.h"

namespace {

struct Outcome
{
  QString Disk;
  QString Message;
};

// Registers a recording callback for the test's lifetime and pumps the event loop.
class qnh_macOS_DiskUtilities_Requests : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The last argument marks a disk as removable; sdb is the one stick in this set.
    DA.AddDisk("sdb", {"sdb1", "sdb2"}, true);
    DA.AddDisk("vda", {"vda1"}, false);
    DA.AddDisk("nvme0n1", {"nvme0n1p1"}, false);
    SetUnMountEjectCallback([this](const QString& D, const QString& M) { Got << Outcome{D, M}; });
  }
  // The callback refers to this fixture, so it must be gone before the fixture is.
  void TearDown() override { SetUnMountEjectCallback(nullptr); }
  // Runs the event loop until Count outcomes arrived (or a second passed).
  void WaitFor(int Count)
  {
    // Count is the total in Got, not the number of new outcomes. When time runs out the function
    // just returns, and the caller's check of Got reports the failure.
    QElapsedTimer T;
    T.start();
    while (Got.size() < Count && T.elapsed() < 1000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Anything that would come later should have come by now.
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
  FakeDiskArbitration DA;
  QList<Outcome> Got;
};

} // namespace

TEST(qnh_macOS_DiskUtilities_Status, DissenterStatusTexts)
{
  // No dissenter means that nobody objected, which is the same as status 0.
  EXPECT_EQ(DissenterStatusText(nullptr), "OK");
  const struct
  {
    quint32 Status;
    const char* Text;
  } Cases[] = {
      {0, "OK"},
      {0xF8DA0001, "Error"},
      {0xF8DA0002, "Device Busy"},
      {0xF8DA0003, "Bad Arguments, no such device"},
      {0xF8DA0004, "Exclusive Access"},
      {0xF8DA0005, "Resource not found"},
      {0xF8DA0006, "Device not found"},
      {0xF8DA0007, "Not Found"},
      {0xF8DA0008, "Not Permitted"},
      {0xF8DA0009, "Not Prviliged"},
      {0xF8DA000A, "Not Ready"},
      {0xF8DA000B, "Not Writeable"},
      {0xF8DA000C, "Unsupported"},
      {0xF8DA000D, "Unknown Status"},
      {0xF8DA0000, "Unknown Status"},
      {1, "Unknown Status"},
  };
  // The known codes run from 0xF8DA0001 to 0xF8DA000C. Their neighbours on both sides, and a small
  // number like 1, must give the unknown text.
  for (const auto& C : Cases) {
    const DADissenter D{C.Status, QString()};
    EXPECT_EQ(DissenterStatusText(&D), QString(C.Text)) << std::hex << C.Status;
  }
}

// Names are trimmed and put in lower case first. For a disk the system does not know, a rule on
// the name cuts the partition, so disk2s1 becomes disk2; a path that is no such device is
// otherwise left as it is.
TEST_F(qnh_macOS_DiskUtilities_Requests, WholeDiskNames)
{
  const struct
  {
    const char* Path;
    const char* Whole;
  } Cases[] = {
      {"  /DEV/DISK2S1 ", "/dev/disk2"}, // unknown to the system: the name rule
      {"/dev/disk2", "/dev/disk2"},
      {"/Volumes/USB", "/volumes/usb"},
      {"/dev/sdb1", "/dev/sdb"}, // the system knows how it numbers partitions
      {"/dev/sdb", "/dev/sdb"},
      {"/dev/nvme0n1p1", "/dev/nvme0n1"},
      {"", ""},
  };
  for (const auto& C : Cases) {
    // An old value in the output must be replaced, even when the path is empty.
    QString Name = "stale";
    GetWholeDiskName(Name, C.Path);
    EXPECT_EQ(Name, QString(C.Whole)) << C.Path;
  }
}

// Both eject kinds and utUnMountWhole turn a partition into its whole disk, while utUnMount keeps
// to the partition unless the path is the disk itself. Force is used for the unmount kinds and for
// utEjectForced, but not for a plain eject. An unknown device fails without any request.
TEST_F(qnh_macOS_DiskUtilities_Requests, UnmountAndEjectFlows)
{
  struct Case
  {
    const char* Path;
    TUnMountEjectType Kind;
    quint32 UnmountStatus;
    quint32 EjectStatus;
    QStringList Requests;
    const char* Disk;
    const char* Message;
  };
  const Case Cases[] = {
      {"/dev/sdb1", utEject, 0, 0, {"unmount sdb whole", "eject sdb"}, "/dev/sdb", "Disk Ejected"},
      {"/dev/sdb1",
       utEject,
       DAReturn::Busy,
       0,
       {"unmount sdb whole"},
       "/dev/sdb",
       "Unmount for Eject Failed (Device Busy)"},
      {"/dev/sdb",
       utEject,
       0,
       DAReturn::NotPrivileged,
       {"unmount sdb whole", "eject sdb"},
       "/dev/sdb",
       "Eject Failed (Not Prviliged)"},
      {"/dev/sdb1", utEjectForced, 0, 0, {"unmount sdb whole+force", "eject sdb"}, "/dev/sdb", "Disk Ejected"},
      {"/dev/sdb", utUnMount, 0, 0, {"unmount sdb whole+force"}, "/dev/sdb", "Unmounted"},
      {"/dev/sdb1", utUnMount, 0, 0, {"unmount sdb1 force"}, "/dev/sdb1", "Unmounted"},
      {"/dev/sdb2",
       utUnMountWhole,
       DAReturn::Busy,
       0,
       {"unmount sdb whole+force"},
       "/dev/sdb",
       "Unmount Failed (Device Busy)"},
      {"/dev/nosuch1", utEject, 0, 0, {}, "/dev/nosuch1", "Eject Failed (Bad Arguments, no such device)"},
      {"/dev/nosuch1", utUnMount, 0, 0, {}, "/dev/nosuch1", "Unmount Failed (Bad Arguments, no such device)"},
  };
  for (const Case& C : Cases) {
    DA.Requests.clear();
    DA.UnmountStatus.clear();
    DA.EjectStatus.clear();
    Got.clear();
    // The second word of the first expected request, such as "sdb" in "unmount sdb whole". The
    // fake looks up the status to return under this name.
    const QString Target = C.Requests.isEmpty() ? QString() : C.Requests.first().section(' ', 1, 1);
    // Status 0 means success and is left out, since the fake succeeds for a disk that has no
    // entry.
    if (C.UnmountStatus)
      DA.UnmountStatus[Target] = C.UnmountStatus;
    if (C.EjectStatus)
      DA.EjectStatus[Target] = C.EjectStatus;
    UnMountEject(C.Path, C.Kind);
    EXPECT_TRUE(Got.isEmpty()) << "outcomes come later, not inside the request: " << C.Path;
    WaitFor(1);
    EXPECT_EQ(DA.Requests, C.Requests) << C.Path << " kind " << C.Kind;
    // One outcome for each call, even when an eject has gone through two steps.
    ASSERT_EQ(Got.size(), 1) << C.Path << " kind " << C.Kind;
    EXPECT_EQ(Got[0].Disk, QString(C.Disk)) << C.Path;
    EXPECT_EQ(Got[0].Message, QString(C.Message)) << C.Path;
  }
}

TEST_F(qnh_macOS_DiskUtilities_Requests, EntryPointsAndNoCallback)
{
  // True asks for the whole disk, false for the named partition alone.
  UnMountDisk("/dev/sdb1", true);
  WaitFor(1);
  UnMountDisk("/dev/sdb1", false);
  WaitFor(2);
  EXPECT_EQ(DA.Requests, QStringList({"unmount sdb whole+force", "unmount sdb1 force"}));

  // Without a listener the eject still follows the unmount.
  SetUnMountEjectCallback(nullptr);
  DA.Requests.clear();
  EjectDisk("/dev/sdb1");
  // Got still holds the two earlier outcomes, so this does not wait but runs the extra rounds of
  // the event loop, in which the unmount and then the eject are carried out.
  WaitFor(1);
  EXPECT_EQ(DA.Requests, QStringList({"unmount sdb whole", "eject sdb"}));
  EXPECT_EQ(Got.size(), 2);
}

TEST_F(qnh_macOS_DiskUtilities_Requests, MountedVolumes)
{
  FakeMountTable Table;
  Table.Add("/dev/vda1", "/", "ext4");
  Table.Add("devtmpfs", "/dev", "devtmpfs");
  // This volume and /home share a device with the root, yet this one counts as a system volume and
  // /home does not: the mount point decides, not the device.
  Table.Add("/dev/vda1", "/System/Volumes/Data", "ext4");
  Table.Add("/dev/sdb1", "/media/me/USB STICK", "vfat");
  Table.Add("/dev/sdb2", "/media/me/second", "exfat");
  Table.Add("//nas/sdb1", "/mnt/share", "cifs"); // a share named like the stick
  Table.Add("/dev/vda1", "/home", "ext4");

  const struct
  {
    bool OnlyRemovable;
    bool OnlyNonSystem;
    QStringList MountPoints;
  } Cases[] = {
      {false,
       false,
       {"/", "/dev", "/System/Volumes/Data", "/media/me/USB STICK", "/media/me/second", "/mnt/share", "/home"}},
      {false, true, {"/media/me/USB STICK", "/media/me/second", "/mnt/share", "/home"}},
      {true, false, {"/media/me/USB STICK", "/media/me/second"}},
      {true, true, {"/media/me/USB STICK", "/media/me/second"}},
  };
  for (const auto& C : Cases) {
    // Starts with an entry that is not in the table, which must not survive the call.
    TMacVolumes V = {TMacVolume{"/stale", "x", "y", true, true}};
    GetMountedVolumes(V, C.OnlyRemovable, C.OnlyNonSystem);
    QStringList Points;
    for (const TMacVolume& M : V)
      Points << M.MountPoint;
    // Volumes come in the order of the mount table, and with both filters on a volume has to pass
    // both.
    EXPECT_EQ(Points, C.MountPoints) << C.OnlyRemovable << C.OnlyNonSystem;
  }
  TMacVolumes All;
  GetMountedVolumes(All, false, false);
  ASSERT_EQ(All.size(), 7);
  EXPECT_EQ(All[3].FileSystem, "vfat");
  EXPECT_EQ(All[3].Device, "/dev/sdb1");
  EXPECT_TRUE(All[3].Removable);
  EXPECT_FALSE(All[3].SystemVolume);
  EXPECT_TRUE(All[0].SystemVolume);
  // The share is listed in the table as cifs but reported under the macOS name for it.
  EXPECT_EQ(All[5].FileSystem, "smbfs");
  EXPECT_FALSE(All[5].Removable);

  Table.SetEntries({});
  GetMountedVolumes(All, false, false);
  // An empty table must empty the list, which held seven volumes before.
  EXPECT_TRUE(All.isEmpty());
}

TEST_F(qnh_macOS_DiskUtilities_Requests, IsRemovable)
{
  // Takes names without /dev/, and a partition answers for its disk. An unknown or empty name is
  // not removable.
  EXPECT_TRUE(IsRemovable("sdb1"));
  EXPECT_TRUE(IsRemovable("sdb"));
  EXPECT_FALSE(IsRemovable("vda1"));
  EXPECT_FALSE(IsRemovable("nosuch"));
  EXPECT_FALSE(IsRemovable(""));
}
