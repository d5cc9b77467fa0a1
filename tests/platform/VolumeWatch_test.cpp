// The volume watch's GVfs side, against a mount tracker on a bus of the test's own.

#include <QProcess>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/PrivateBus.h"
#include "platform/linux/GVfsLinux.h"
#include "platform/linux/VolumeWatchLinux.h"

// Stays outside the unnamed namespace: gtest finds it by argument-dependent lookup in QString's
// own, global namespace, and a failed comparison of Calls then prints readable text.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// The condition never holds, so the wait lasts for all of MS. It gives an unwanted callback time
// to arrive before a check that none did.
void Settle(int MS)
{
  PumpUntil([] { return false; }, MS);
}

} // namespace

TEST(VolumeWatch_GVfs, MountsOfTheDaemonComeAndGo)
{
  PrivateBus Bus;
  if (!Bus.Running())
    VELKARO_E2E_SKIP(Bus.Error());
  const char* More = R"([
    {"keys": {"type": "smb-share", "server": "nas.local", "share": "team"}, "fuse": "/run/user/1000/gvfs/team"},
    {"keys": {"type": "smb-share", "server": "nas.local", "share": "ipc"}, "fuse": "/g/hidden", "visible": false},
    {"keys": {"type": "mtp", "host": "phone"}, "fuse": "/run/user/1000/gvfs/mtp:host=phone"}
  ])";
  // simplified() folds the line breaks of the JSON into single spaces, so the template gets its
  // parameters as one line.
  DBusMock Tracker(Bus, GVfs::DaemonName,
                   {"-t", FixturePath("dbus/gvfs_tracker.py"), "-p",
                    QStringLiteral("{\"more\": %1}").arg(QString::fromUtf8(More).simplified())},
                   GVfs::TrackerPath);
  ASSERT_TRUE(Tracker.Running()) << qPrintable(Tracker.Error());
  BusConnection Client(Bus.Address());

  // Declared before Watch, so the list that the callbacks write to outlives the watch.
  QStringList Calls;
  const std::unique_ptr<VolumeWatch> Watch = MakeLinuxVolumeWatch(Client.Bus);
  QString Error;
  // The kernel's table comes and goes with other programs here; only GVfs's folders count.
  const auto Ours = [](const QString& P) { return P.startsWith("/run/user/1000/gvfs/") || P.startsWith("/g/"); };
  ASSERT_TRUE(Watch->Start(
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

  // Returns a bool for the caller's ASSERT_TRUE, since a gtest ASSERT cannot stand in a function
  // that returns a value.
  const auto Test = [&](const QString& Method, const QVariant& Argument) {
    const QDBusMessage R =
        CallOnBus(Client.Bus, GVfs::DaemonName, GVfs::TrackerPath, "org.velkaro.Test", Method, {Argument});
    EXPECT_EQ(R.type(), QDBusMessage::ReplyMessage) << qPrintable(R.errorMessage());
    return R.type() == QDBusMessage::ReplyMessage;
  };
  ASSERT_TRUE(Test("Mount", 0));
  ASSERT_TRUE(Test("Mount", 1)); // made for the daemon's own use: no volume of the user's
  ASSERT_TRUE(Test("Mount", 2));
  // Three mounts were made, but only 0 and 2 are to be reported, so two calls complete this step.
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 2; }));
  // Anyone else on the bus may send the same signal: it is not the daemon's word.
  QProcess Spoof;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("DBUS_SESSION_BUS_ADDRESS", Bus.Address());
  Spoof.setProcessEnvironment(Env);
  // The path begins with /g/ and so passes Ours: a watch that believed this sender would add a
  // call and break the exact list below.
  Spoof.start("/usr/bin/python3", {FixturePath("dbus/gvfs_tracker.py"), "/g/spoofed"});
  ASSERT_TRUE(Spoof.waitForFinished(10000) && Spoof.exitCode() == 0) << Spoof.readAllStandardError().toStdString();
  ASSERT_TRUE(Test("Unmount", "/run/user/1000/gvfs/team"));
  EXPECT_TRUE(PumpUntil([&] { return Calls.size() >= 3; }));
  Settle(300);
  EXPECT_EQ(Calls, (QStringList{"mount /run/user/1000/gvfs/team", "mount /run/user/1000/gvfs/mtp:host=phone",
                                "unmount /run/user/1000/gvfs/team"}));

  Watch->Stop();
  // This folder is still mounted, so the daemon has a real unmount to announce; the count staying
  // at 3 shows that Stop ended the reports.
  ASSERT_TRUE(Test("Unmount", "/run/user/1000/gvfs/mtp:host=phone"));
  Settle(300);
  EXPECT_EQ(Calls.size(), 3);
}
