// The real volume and network-change sources: mounts in a private mount namespace and
// links, addresses and routes in a private network namespace.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TestEnvironment.h"
#include "core/vlk_SystemNotifications.h"
#include "harness/MountNamespace.h"
#include "harness/NetNamespace.h"
#include "harness/PrivateBus.h"

inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

bool MountTmpfs(const QString& Path)
{
  return ::mount("velkaro-test", QFile::encodeName(Path).constData(), "tmpfs", 0, "size=1m") == 0;
}

bool Unmount(const QString& Path)
{
  return ::umount2(QFile::encodeName(Path).constData(), 0) == 0;
}

// Lets the event loop run for MS so that anything pending arrives.
void Settle(int MS)
{
  PumpUntil([] { return false; }, MS);
}

} // namespace

TEST(vlk_SystemNotifications_E2E, MountsAndUnmountsReachTheCallbacksWithTheirPaths)
{
  VELKARO_REQUIRE_ROOT();
  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  // Where the desktop mounts removable media: what is mounted there is a volume.
  const QString Stick = Ns.MediaFolder("STICK"), Blank = Ns.MediaFolder("my stick");
  ASSERT_TRUE(!Stick.isEmpty() && !Blank.isEmpty()) << qPrintable(Ns.Error());

  QStringList Calls;
  QString Error;
  // Volumes of other programs on this machine may come and go meanwhile; only this test's count.
  const auto Ours = [&](const QString& P) { return P.startsWith(QStringLiteral("/media/")); };
  ASSERT_TRUE(StartMountWatch(
      [&](const QString& P) {
        if (Ours(P))
          Calls << "mount " + P;
      },
      [&](const QString& P) {
        if (Ours(P))
          Calls << "unmount " + P;
      },
      &Error))
      << qPrintable(Error);
  Settle(200);
  EXPECT_TRUE(Calls.isEmpty()) << qPrintable(Calls.join(", "));

  ASSERT_TRUE(MountTmpfs(Stick));
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 1; }));
  ASSERT_TRUE(MountTmpfs(Blank));
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 2; }));
  ASSERT_TRUE(Unmount(Stick));
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 3; }));
  // Two volumes at one place count as two, also when both go at once.
  ASSERT_TRUE(MountTmpfs(Blank));
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 4; }));
  ASSERT_TRUE(::umount2(QFile::encodeName(Blank).constData(), MNT_DETACH) == 0);
  ASSERT_TRUE(::umount2(QFile::encodeName(Blank).constData(), MNT_DETACH) == 0);
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 6; }));
  Settle(200);
  EXPECT_EQ(Calls, (QStringList{"mount " + Stick, "mount " + Blank, "unmount " + Stick, "mount " + Blank,
                                "unmount " + Blank, "unmount " + Blank}));

  StopMountWatch();
  ASSERT_TRUE(MountTmpfs(Stick));
  Settle(300);
  EXPECT_EQ(Calls.size(), 6);
  Unmount(Stick);
}

TEST(vlk_SystemNotifications_E2E, BindMountsAndTmpfsAreNoVolumes)
{
  VELKARO_REQUIRE_ROOT();
  QTemporaryDir Dir;
  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  const QString Stick = Ns.MediaFolder("STICK");
  ASSERT_FALSE(Stick.isEmpty()) << qPrintable(Ns.Error());
  QStringList Calls;
  QString Error;
  ASSERT_TRUE(StartMountWatch([&](const QString& P) { Calls << "mount " + P; },
                              [&](const QString& P) { Calls << "unmount " + P; }, &Error))
      << qPrintable(Error);
  Settle(200);
  Calls.clear();

  // What containers and other programs do all the time.
  const QString Source = Dir.filePath("source"), Scratch = Dir.filePath("scratch");
  ASSERT_TRUE(QDir().mkpath(Source) && QDir().mkpath(Scratch));
  QStringList Targets;
  for (int I = 0; I < 100; ++I) {
    Targets << Dir.filePath(QStringLiteral("bind%1").arg(I));
    ASSERT_TRUE(QDir().mkpath(Targets.last()));
    ASSERT_EQ(::mount(QFile::encodeName(Source).constData(), QFile::encodeName(Targets.last()).constData(), nullptr,
                      MS_BIND, nullptr),
              0);
  }
  ASSERT_TRUE(MountTmpfs(Scratch));
  // A volume after them: the watch still works, and it is the one call.
  ASSERT_TRUE(MountTmpfs(Stick));
  EXPECT_TRUE(PumpUntil([&] { return !Calls.isEmpty(); }));
  for (const QString& T : Targets)
    ASSERT_TRUE(Unmount(T));
  ASSERT_TRUE(Unmount(Scratch));
  Settle(500);
  EXPECT_EQ(Calls, QStringList{"mount " + Stick});
  StopMountWatch();
  Unmount(Stick);
}

TEST(vlk_SystemNotifications_E2E, EachChangeOfTheGlobalNetworkStateIsOneCall)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Net;
  if (!Net.Active())
    VELKARO_E2E_SKIP(Net.Error());
  int Changes = 0;
  QString Error;
  ASSERT_TRUE(StartNetworkChangeWatch([&] { ++Changes; }, &Error)) << qPrintable(Error);
  auto CallsAfter = [&](const QStringList& Commands) {
    const int Before = Changes;
    EXPECT_TRUE(Net.Ip(Commands)) << qPrintable(Net.Error());
    PumpUntil([&] { return Changes > Before; }, 3000);
    Settle(1000); // a second call would come within this time
    return Changes - Before;
  };

  // A link with an address and a default route: the burst of messages is one change.
  EXPECT_EQ(CallsAfter({"link add vlk0 type veth peer name vlk1", "link set vlk1 up", "link set vlk0 up",
                        "addr add 10.77.0.1/24 dev vlk0", "route add default via 10.77.0.2 dev vlk0"}),
            1);
  // Only IPv6: also a change of the global state.
  EXPECT_EQ(CallsAfter({"addr add fd00:77::1/64 dev vlk0 nodad", "route add default via fd00:77::2 dev vlk0"}), 1);
  // Links and addresses away from the default routes are not.
  EXPECT_EQ(
      CallsAfter({"link add vlk2 type veth peer name vlk3", "link set vlk2 up", "addr add 10.78.0.1/24 dev vlk2"}), 0);
  // A further address on the default route's interface is.
  EXPECT_EQ(CallsAfter({"addr add 10.77.0.9/24 dev vlk0"}), 1);

  StopNetworkChangeWatch();
  EXPECT_EQ(CallsAfter({"route del default via 10.77.0.2 dev vlk0"}), 0);
}
