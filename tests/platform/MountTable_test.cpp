/*
 * Checks how mount table text becomes MountEntry values and which of those count as volumes for a
 * user. Most tests feed fixed mountinfo lines to ParseMountInfo and compare the fields, so their
 * results don't depend on the machine; one test reads the live table instead. The type-name,
 * escape and device helpers are also called directly, which shows whether a wrong entry comes from
 * a helper or from the line parsing.
 */
#include <gtest/gtest.h>

#include "platform/MountTable.h"

TEST(MountTable_Parse, EntriesTypesFlagsAndEscapes)
{
  // The first two lines carry an optional "shared:" field before the " - " separator and the rest
  // have none, so type and source must be found from the separator, not by a fixed column.
  const QByteArray Text =
      "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
      "61 25 0:52 / /home/me/Public\\040Data rw,nosuid,nodev,relatime shared:1 - fuse.sshfs "
      "me@127.0.0.1:/home/me/Public\\040Data/ rw,user_id=0,group_id=0\n"
      "70 25 0:60 / /mnt/nas ro,relatime - cifs //DOMAIN;user1@NAS._smb._tcp.local/Public%20Data rw,vers=3.0\n"
      "71 25 0:61 / /mnt/nfs rw - nfs4 nas.local:/export/media rw\n"
      "72 25 0:62 / /mnt/dav rw - fuse.davfs https://dav.example:8443/files rw\n"
      "73 25 0:63 / /mnt/tab\\011here rw - tmpfs tmpfs rw\n"
      "bad line\n"
      "74 25 0:64 / /mnt/x rw - \n";
  const QList<MountEntry> E = ParseMountInfo(Text);
  // Eight lines give six entries: "bad line" has no fields to use, and the last line has nothing
  // after its separator. Stopping here on a mismatch keeps the indexing below in range.
  ASSERT_EQ(E.size(), 6);

  EXPECT_EQ(E[0].MountPoint, "/proc");
  EXPECT_EQ(E[0].FSType, "proc");
  EXPECT_TRUE(E[0].Local);
  // One bit per option: nosuid 2, nodev 4, noexec 8 and relatime 4096; rw adds nothing.
  EXPECT_EQ(E[0].Flags, 2u + 4u + 8u + 4096u);

  EXPECT_EQ(E[1].MountPoint, "/home/me/Public Data");
  EXPECT_EQ(E[1].From, "me@127.0.0.1:/home/me/Public Data/");
  EXPECT_EQ(E[1].FSType, "sshfs");
  EXPECT_EQ(E[1].KernelFSType, "fuse.sshfs");
  EXPECT_FALSE(E[1].Local);
  EXPECT_EQ(E[1].Flags, 4102u);

  EXPECT_EQ(E[2].FSType, "smbfs");
  EXPECT_EQ(E[2].From, "//DOMAIN;user1@NAS._smb._tcp.local/Public%20Data"); // percent escapes are not ours to undo
  // The mount's own "ro" sets bit 1 although the options after the source say rw, so flags come
  // from the field before the separator.
  EXPECT_EQ(E[2].Flags, 1u + 4096u);
  EXPECT_FALSE(E[2].Local);

  EXPECT_EQ(E[3].FSType, "nfs");
  EXPECT_EQ(E[4].FSType, "webdav");
  EXPECT_EQ(E[5].MountPoint, "/mnt/tab\there");
  EXPECT_TRUE(E[5].Local);
}

TEST(MountTable_Parse, TypeNamesAndNetworkness)
{
  struct Case
  {
    const char* Kernel;
    const char* Name;
    bool Network;
  };
  // Names without a mapping come back unchanged, and that doesn't make them local: fuse.smbnetfs
  // keeps its name yet is a network type.
  const Case Cases[] = {
      {"cifs", "smbfs", true},        {"smb3", "smbfs", true},
      {"nfs", "nfs", true},           {"nfs4", "nfs", true},
      {"fuse.sshfs", "sshfs", true},  {"davfs", "webdav", true},
      {"fuse.davfs", "webdav", true}, {"fuse.curlftpfs", "ftp", true},
      {"afpfs", "afpfs", true},       {"fuse.smbnetfs", "fuse.smbnetfs", true},
      {"ext4", "ext4", false},        {"tmpfs", "tmpfs", false},
      {"fuse", "fuse", false},        {"exfat", "exfat", false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ProgramFSTypeName(C.Kernel), QString(C.Name)) << C.Kernel;
    EXPECT_EQ(IsNetworkFSType(C.Kernel), C.Network) << C.Kernel;
  }
}

TEST(MountTable_Parse, EscapesAreDecodedOnlyWhenWhole)
{
  EXPECT_EQ(DecodeMountEscapes("a\\040b\\134c"), "a b\\c");
  // Two octal digits are too few, and 8 and 9 in the next case are not octal, so both texts stay
  // as they are.
  EXPECT_EQ(DecodeMountEscapes("end\\04"), "end\\04");
  EXPECT_EQ(DecodeMountEscapes("bad\\089"), "bad\\089");
  // The two escapes are the two UTF-8 bytes of one character, so bytes must be joined before they
  // are converted to text.
  EXPECT_EQ(DecodeMountEscapes("caf\\303\\251"), QString::fromUtf8("caf\xC3\xA9"));
}

TEST(MountTable_Read, OwnTableHasRoot)
{
  const QList<MountEntry> E = Mounts().Read();
  // Only the root mount can be expected on whatever machine runs this.
  ASSERT_FALSE(E.isEmpty());
  bool Root = false;
  for (const MountEntry& M : E)
    Root = Root || M.MountPoint == "/";
  EXPECT_TRUE(Root);
}

TEST(MountTable_Parse, DavfsOnPlainFuse)
{
  const QList<MountEntry> E =
      ParseMountInfo("100 28 0:45 / /home/me/Mounts/files rw,nosuid,nodev,relatime - fuse http://127.0.0.1:8080/files "
                     "rw,user_id=0,group_id=0,allow_other,max_read=16384\n"
                     "101 28 0:46 / /mnt/other rw - fuse /dev/sdb1 rw,user_id=0\n");
  ASSERT_EQ(E.size(), 2);
  // The kernel type is plain "fuse" in both lines; the http source makes the first one webdav,
  // while a device path leaves the second local.
  EXPECT_EQ(E[0].FSType, "webdav");
  EXPECT_FALSE(E[0].Local);
  EXPECT_EQ(E[1].FSType, "fuse");
  EXPECT_TRUE(E[1].Local);
}

TEST(MountTable_Volumes, WhatAFileManagerShows)
{
  // A fixture table of a busy desktop: the user's volumes among the machine's plumbing.
  const QByteArray Text =
      "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
      "22 21 0:21 / /proc rw - proc proc rw\n"
      "23 21 0:22 / /run rw - tmpfs tmpfs rw\n"
      "24 21 8:1 /srv/data /home/me/bind rw - ext4 /dev/sda1 rw\n"
      "25 21 0:40 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=/a\n"
      "26 21 0:41 / /run/user/1000/gvfs rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
      "27 21 0:42 / /run/user/1000/doc rw,nosuid,nodev - fuse.portal portal rw,user_id=1000\n"
      "28 21 0:43 / /sys/fs/fuse/connections rw - fusectl fusectl rw\n"
      "30 21 0:50 / /mnt/nas rw - cifs //nas.local/team rw\n"
      "31 21 0:51 / /mnt/nfs rw - nfs4 nas.local:/export rw\n"
      "32 21 0:52 / /home/me/remote rw - fuse.sshfs me@host:/ rw,user_id=1000\n"
      "33 21 0:53 / /home/me/ntfs rw - fuseblk /dev/sdc1 rw\n"
      "34 21 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
      "35 21 8:33 / /run/media/me/CARD rw - exfat /dev/mmcblk0p1 rw\n"
      "36 21 8:49 / /mnt/usb rw - ext4 /dev/sdd1 rw\n"
      "37 21 0:54 / /home/me/dav rw - fuse https://dav.example/files rw\n";
  // Stands in for the hardware lookup. Only /mnt/usb depends on it: its ext4 type and its folder
  // match nothing else that admits an entry, whereas the stick and the card are listed although
  // this returns false for them.
  const auto IsRemovable = [](const QString& Device) { return Device == QLatin1String("/dev/sdd1"); };
  QStringList Volumes;
  for (const MountEntry& E : ParseMountInfo(Text))
    if (IsVolumeEntry(E, IsRemovable))
      Volumes << E.MountPoint;
  // The order is that of the table. The bind mount of /dev/sda1 stays out even though it lies in
  // the home folder.
  EXPECT_EQ(Volumes, (QStringList{"/mnt/nas", "/mnt/nfs", "/home/me/remote", "/home/me/ntfs", "/media/me/STICK",
                                  "/run/media/me/CARD", "/mnt/usb", "/home/me/dav"}));
}

TEST(MountTable_Volumes, RemovableDevicesOnlyByPlainKernelNames)
{
  // Whatever the machine has, names that are no kernel device name never reach /sys.
  for (const char* Device : {"/dev/../../etc/passwd", "/dev/", "tmpfs", "//nas/share", "/dev/sd a", "/dev/mapper/x"})
    EXPECT_FALSE(BlockDeviceRemovable(QString::fromUtf8(Device))) << Device;
}
