#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/mount.h>

#include "TestEnvironment.h"
#include "harness/MountNamespace.h"
#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"
#include "platform/linux/MountTableLinux.h"

// Real mounts in a private mount namespace: the kernel's own table, parsed by ours.
TEST(MountTable_E2E, RealMountsInPrivateNamespace)
{
  VELKARO_REQUIRE_ROOT();
  QTemporaryDir Dir;
  const QString Tmp = Dir.filePath("with blank");
  const QString Bind = Dir.filePath("bound");
  ASSERT_TRUE(QDir().mkpath(Tmp));
  ASSERT_TRUE(QDir().mkpath(Bind));
  const QString Script =
      QStringLiteral("mount -t tmpfs -o nosuid,nodev velkaro-test \"$1\" && mount --bind \"$1\" \"$2\" && "
                     "mount -o remount,bind,ro \"$2\" && cat /proc/self/mountinfo");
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
  EXPECT_TRUE(T->Flags & 2u);
  EXPECT_TRUE(T->Flags & 4u);
  EXPECT_TRUE(B->Local);
  EXPECT_TRUE(B->Flags & 1u);
  // The mounts stayed in their namespace.
  for (const MountEntry& M : Mounts().Read())
    EXPECT_NE(M.MountPoint, Tmp);
}

namespace {

std::optional<MountEntry> EntryAt(const QList<MountEntry>& Table, const QString& Point)
{
  std::optional<MountEntry> Found;
  for (const MountEntry& E : Table)
    if (E.MountPoint == Point)
      Found = E; // the last one is the one on top
  return Found;
}

} // namespace

// The program's own table, which the status thread asks for again and again, against real
// mounts in a private namespace: every change shows in the next answer, and an unchanged
// table is answered from the last read.
TEST(MountTable_E2E, MountsRemountsAndUnmountsShowInTheNextRead)
{
  VELKARO_REQUIRE_ROOT();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QByteArray Point = QFile::encodeName(Dir.path());
  const auto Table = MakeLinuxMountTable();
  const auto At = [&] { return EntryAt(Table->Current(), Dir.path()); };
  // Read in the machine's namespace first: the private one that follows is another table.
  ASSERT_FALSE(Table->Current().isEmpty());

  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  EXPECT_FALSE(At());
  ASSERT_EQ(::mount("velkaro-table", Point.constData(), "tmpfs", 0, "size=1m"), 0);
  std::optional<MountEntry> E = At();
  ASSERT_TRUE(E);
  EXPECT_EQ(E->KernelFSType, "tmpfs");
  EXPECT_EQ(E->From, "velkaro-table");
  EXPECT_EQ(E->Flags & 1, 0u);
  // Nothing changed: the same entries, not parsed again; a fresh read parses in any case.
  const QList<MountEntry> Last = Table->Current();
  EXPECT_TRUE(Table->Current().isSharedWith(Last));
  EXPECT_FALSE(Table->Read().isSharedWith(Last));
  EXPECT_EQ(EntryAt(Table->Read(), Dir.path())->From, "velkaro-table");

  // A change of options alone is a change too.
  ASSERT_EQ(::mount(nullptr, Point.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  E = At();
  ASSERT_TRUE(E);
  EXPECT_EQ(E->Flags & 1, 1u) << qPrintable(E->Options);

  // Mounted again at the same place.
  ASSERT_EQ(::umount2(Point.constData(), 0), 0);
  EXPECT_FALSE(At());
  ASSERT_EQ(::mount("velkaro-table-2", Point.constData(), "tmpfs", 0, "size=1m"), 0);
  E = At();
  ASSERT_TRUE(E);
  EXPECT_EQ(E->From, "velkaro-table-2");
  EXPECT_EQ(E->Flags & 1, 0u);
  EXPECT_EQ(::umount2(Point.constData(), 0), 0);
  EXPECT_FALSE(At());
}
