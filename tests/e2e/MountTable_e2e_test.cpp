/*
 * Mounts a tmpfs and a read-only bind of it in a private mount namespace, prints the kernel's
 * table from inside and checks how ParseMountInfo reads both entries.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"

// Real mounts in a private mount namespace: the kernel's own table, parsed by ours.
TEST(MountTable_E2E, RealMountsInPrivateNamespace)
{
  VELKARO_REQUIRE_ROOT();
  QTemporaryDir Dir;
  // The kernel writes a blank in a path as \040, so the parser has to decode it for the comparison
  // to succeed.
  const QString Tmp = Dir.filePath("with blank");
  const QString Bind = Dir.filePath("bound");
  ASSERT_TRUE(QDir().mkpath(Tmp));
  ASSERT_TRUE(QDir().mkpath(Bind));
  // The table is printed by the same shell, as the namespace ends with it.
  const QString Script =
    QStringLiteral("mount -t tmpfs -o nosuid,nodev velkaro-test \"$1\" && mount --bind \"$1\" \"$2\" && "
                   "mount -o remount,bind,ro \"$2\" && cat /proc/self/mountinfo");
  // The second "sh" fills $0, so the two paths become $1 and $2.
  const ProcessResult R =
    Processes().Run("unshare", {"--mount", "--propagation", "private", "sh", "-c", Script, "sh", Tmp, Bind});
  if (!R.Success())
    VELKARO_E2E_SKIP("unshare --mount is not available here");
  const QList<MountEntry> E = ParseMountInfo(R.Output.toUtf8());
  const MountEntry* T = nullptr;
  const MountEntry* B = nullptr;
  for (const MountEntry& M : E) {
    if (M.MountPoint == Tmp)
      T = &M;
    if (M.MountPoint == Bind)
      B = &M;
  }
  ASSERT_NE(T, nullptr);
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(T->FSType, "tmpfs");
  EXPECT_EQ(T->From, "velkaro-test");
  EXPECT_TRUE(T->Local);
  // Bits 2 and 4 come from nosuid,nodev in the script, bit 1 below from the ro remount.
  EXPECT_TRUE(T->Flags & 2u);
  EXPECT_TRUE(T->Flags & 4u);
  EXPECT_TRUE(B->Local);
  EXPECT_TRUE(B->Flags & 1u);
  // The mounts stayed in their namespace.
  for (const MountEntry& M : Mounts().Read())
    EXPECT_NE(M.MountPoint, Tmp);
}
