// Requests through the program's own ports against real programs on this machine.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TestEnvironment.h"
#include "core/vlk_IdleTimer.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_MountControlPorts.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeClock.h"
#include "fakes/QuietProgramPorts.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SshdServer.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"
#include "support/qnh_NetworkTools.h"

namespace {

using E2EPorts = QuietProgramPorts;

// Preferences for the test's duration.
class PreferencesGuard
{
public:
  // Copies the global Preferences when the guard is built, and the destructor writes the copy
  // back. That also happens when a failed ASSERT leaves the test early, so changed settings don't
  // reach the next test.
  PreferencesGuard() : FOld(Preferences) {}
  ~PreferencesGuard() { Preferences = FOld; }

private:
  TPreferences FOld;
};

// Binds a UDP socket on this machine, gives the share that socket's port and the loopback
// broadcast address, and then compares the datagrams that arrive byte for byte. The log shows the
// rest: one ping, no send error and no mount task.
TEST(vlk_MountControl_E2E, WakeOnLANEntrySendsItsPackets)
{
  VELKARO_REQUIRE_ROOT();
  TemporaryHome Home;
  PreferencesGuard Guard;
  RecordingLogSink Log;
  Preferences.ShowNotifications = false;
  Preferences.FastPing = 1;
  Preferences.AlwaysPingBeforeMount = false;

  QUdpSocket Receiver;
  ASSERT_TRUE(Receiver.bind(QHostAddress::AnyIPv4, 0));

  ShareList().Clear();
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Wake");
  S.ShareType = stWOL;
  S.URL = QStringLiteral("127.0.0.1");
  S.PingBeforeMount = true; // the wake-up loop pings the loopback host, which answers at once
  S.UseMountDelay = true;
  S.MountDelay = 0;
  S.WOLMac = QStringLiteral("00:1b:63:84:45:e6");
  S.WOLBroadcast = QStringLiteral("127.255.255.255");
  S.WOLPort = Receiver.localPort();
  S.MountAttempts = 1;
  S.MountAttemptsLeft = -1;
  ShareList().Add(S);

  // A status thread that is not started holds the network flag the request reads.
  TStatusThread Status(true);
  Status.SetNetworkActive(true);
  E2EPorts Ports;
  Ports.StatusThread = &Status;
  TMountControl Control(Ports);
  // Index 0 is the share just added, since the list was cleared first.
  Control.RequestMountAt(0);

  // A wake-up packet is six bytes of FF followed by the hardware address 16 times, here 6 + 16 * 6
  // = 102 bytes.
  const QByteArray Expected = QByteArray(6, char(0xFF)) + QByteArray::fromHex("001b638445e6").repeated(16);
  QList<QByteArray> Packets;
  // Looks for queued datagrams before it waits, because the request may have sent them already.
  // Two seconds without a packet end the loop, and the size check below then fails with the log.
  // The inner loop drains the queue, so a third packet already waiting there would fail that check
  // too.
  while (Packets.size() < 2 && (Receiver.hasPendingDatagrams() || Receiver.waitForReadyRead(2000))) {
    while (Receiver.hasPendingDatagrams()) {
      QByteArray Data(int(Receiver.pendingDatagramSize()), 0);
      Receiver.readDatagram(Data.data(), Data.size());
      Packets << Data;
    }
  }
  ASSERT_EQ(Packets.size(), 2) << qPrintable(Log.Texts().join(u'\n'));
  EXPECT_EQ(Packets[0], Expected);
  EXPECT_EQ(Packets[1], Expected);
  // The loopback host answers the first ping, so the line for a second one must be missing.
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Pinging server 127.0.0.1 (Ping count: 1)")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral("- Pinging server 127.0.0.1 (Ping count: 2)")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral(" --> Error sending WOL")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral("- Starting mount background task")));
  ShareList().Clear();
}

// The status thread sees this machine's mounts and sessions, and a network that is
// always there, so the test does not depend on how this machine is connected.
class LoopbackNetwork : public TStatusThreadTools
{
public:
  bool IsNetworkActive() override { return true; }
  QString GetDefaultGateway() override { return QStringLiteral("127.0.0.1"); }
  QString GetMACAddress(const QString&, bool) override { return QStringLiteral("02:00:00:00:00:01"); }
  // The leading :: is needed here and in ListSSHProcesses: without it the name would find this
  // member again and the call would recurse without end.
  bool Ping(const QString& Host, qint32 Count, qint32 Timeout) override { return ::Ping(Host, Count, Timeout); }
  TMountedShares ListSSHProcesses() override { return ::ListSSHProcesses(); }
};

// Joins a real sshd, a status thread and the mount control. The control receives each status
// report through OnShowStatus, and the tests read the outcome from the global share list and the
// recorded log. SetUp only creates the status thread; a test adds its shares first and then calls
// StartStatusThread.
class vlk_MountControl_E2E_SSHFS : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VELKARO_REQUIRE_ROOT();
    if (!QFileInfo(PlatformPaths::SSHFS()).isFile())
      VELKARO_E2E_SKIP(QStringLiteral("sshfs is not installed"));
    if (!QFileInfo(PlatformPaths::SSHPassDir() + QStringLiteral("sshpass")).isFile())
      VELKARO_E2E_SKIP(QStringLiteral("sshpass is not installed"));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
      VELKARO_E2E_SKIP(QStringLiteral("no /dev/fuse"));
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
    ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello through sshfs\n"));
    Preferences.ShowNotifications = false;
    Preferences.AlwaysPingBeforeMount = false;
    Preferences.FastPing = 1;
    Preferences.QuickUnMountNetwork = false;
    // The list is global, so it is emptied here to make the test's first share index 0.
    ShareList().Clear();

    Timer.SetInterval(30000);
    Ports.RetryTimer = &Timer;
    // Control is built from Ports, so the pointer back can only be set once both exist.
    Ports.Control = &Control;
    // Allocated with new because a thread that has run deletes itself. It keeps working with
    // Network, which therefore has to outlive it.
    Status = new TStatusThread(true, &Network);
    Status->IntervalMS = 3600000; // reports come when asked for
    Status->StepMS = 50;
    Status->OnShowStatus = [this](const QString& Text) { Control.StatusUpdate(Text); };
    Ports.StatusThread = Status;
    Status->SetNetworkActive(true);
  }
  // The first report comes at once: nothing of ours is mounted yet.
  void StartStatusThread()
  {
    Status->start();
    // Control clears InitialStatusRound when the first report has been handled. Both tests wait
    // for that before they request a mount.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Control.InitialStatusRound; }, 20000));
  }
  // The order matters: the status thread has to be gone before the members it uses are destroyed,
  // and mounts are detached before the server and the home folder go. MNT_DETACH also removes a
  // mount that is still in use.
  void TearDown() override
  {
    if (Status) {
      // Cleared first, so that the ports don't keep a pointer to a thread that is about to be
      // deleted.
      Ports.StatusThread = nullptr;
      if (Status->isRunning()) {
        // It frees itself once it has ended.
        QPointer<TStatusThread> Ended(Status);
        EXPECT_TRUE(Status->StopAndWait(10000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              // Deferred deletes are sent explicitly because processEvents does not deliver them.
              // The QPointer turns null once the thread object is gone.
              QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
              return Ended.isNull();
            },
            5000));
      } else {
        // A thread that was never started has no end at which to free itself, for example when a
        // test stops before StartStatusThread.
        delete Status;
      }
    }
    ShareList().Clear();
    // Whatever is still mounted in the test's folder goes, failed test or not.
    for (const MountEntry& E : Mounts().Read())
      if (E.MountPoint.startsWith(Home.Path()))
        ::umount2(QFile::encodeName(E.MountPoint).constData(), MNT_DETACH);
  }

  // Builds a password share on the test server without adding it to the list. Folder is relative
  // to the server user's home, and Password may be wrong on purpose.
  TNetworkShare Share(const QString& Title, const QString& Folder, const QString& Password)
  {
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = Title;
    S.ShareType = stSSHFS;
    S.URL = Server.Host();
    S.Port = Server.Port();
    S.Username = Server.User();
    S.Password = Password;
    S.RemotePath = Server.UserHome() + u'/' + Folder;
    S.CustomMountPath = Home.Path() + QStringLiteral("/Mounts");
    // False selects the options without the key, as these shares log in with their password.
    S.CMDOptions = QStringLiteral("-o ") + Server.ClientOptions(false);
    S.UseMountDelay = true;
    S.MountDelay = 0;
    // Two attempts: the fallback test sees MountAttemptsLeft go to 1 and then to 0. The -1 below
    // means that no request is running.
    S.MountAttempts = 2;
    S.MountAttemptsLeft = -1;
    return S;
  }
  QString MountFolder(const QString& Folder) const
  {
    const QString Name = (Server.UserHome() + u'/' + Folder).mid(1).replace(u'/', u'_');
    return Home.Path() + QStringLiteral("/Mounts/") + Name + QStringLiteral(" (127.0.0.1)");
  }
  // Waits for Done while the GUI runs, asking the status thread for a report now and then.
  bool WaitFor(const std::function<bool()>& Done, int TimeoutMS = 30000)
  {
    // The thread's own interval is an hour, so without the forced update after each failed check
    // no further report would arrive and the state waited for would not change.
    return QTest::qWaitFor(
        [&] {
          if (Done())
            return true;
          Status->SetForcedUpdate(true);
          return false;
        },
        TimeoutMS);
  }
  // Returns a pointer into the global list, or null for an unknown GUID. It shows later changes to
  // the entry and must not be kept across Add or Clear.
  const TNetworkShare* Find(const QString& GUID) const
  {
    const qint32 i = FindShareIndexByGUID(GUID);
    return i < 0 ? nullptr : &ShareList().Share(i);
  }
  // Counts log entries that equal Line as a whole. To look for a part of an entry, search LogText
  // instead.
  int Count(const QString& Line) const { return int(Log.Texts().count(Line)); }
  QString LogText() const { return Log.Texts().join(u'\n'); }

  // Members are destroyed in reverse order, so Control goes before Ports, and Ports before the
  // timer it points to. The home folder goes last. Guard copies the preferences while the fixture
  // is built, which is before SetUp changes them.
  TemporaryHome Home;
  SshdServer Server;
  // Outlives the status thread, which reads the clock.
  std::unique_ptr<FakeClock> Time;
  PreferencesGuard Guard;
  RecordingLogSink Log;
  LoopbackNetwork Network;
  TIdleTimer Timer;
  E2EPorts Ports;
  TMountControl Control{Ports};
  TStatusThread* Status = nullptr;
};

TEST_F(vlk_MountControl_E2E_SSHFS, RequestMountThenRequestUnmount)
{
  const TNetworkShare S = Share(QStringLiteral("Data"), QStringLiteral("data"), Server.Password());
  ShareList().Add(S);
  StartStatusThread();
  Control.RequestMountAt(0);
  EXPECT_TRUE(Timer.Enabled());

  ASSERT_TRUE(WaitFor([&] { return Find(S.ShareGUID)->Mounted; })) << qPrintable(LogText());
  // A reference to the live list entry, not a copy, so the unmount request below gets the entry
  // with its current MountedPath.
  const TNetworkShare& Mounted = *Find(S.ShareGUID);
  EXPECT_EQ(Mounted.MountedPath, MountFolder(QStringLiteral("data")));
  EXPECT_EQ(Mounted.MountAttemptsLeft, -1); // the request is over
  EXPECT_EQ(Mounted.LastMountAttempt, 0);
  EXPECT_EQ(Count(QStringLiteral("- Active share: Data(Path: ") + MountFolder(QStringLiteral("data")) + u')'), 1);
  QFile F(Mounted.MountedPath + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "hello through sshfs\n");
  // Closed before the unmount request, since an open file would keep the volume busy.
  F.close();

  Control.RequestUnmount(Mounted);
  ASSERT_TRUE(WaitFor([&] { return !Find(S.ShareGUID)->Mounted; })) << qPrintable(LogText());
  EXPECT_TRUE(Find(S.ShareGUID)->MountedPath.isEmpty());
  // The mount folder was left empty and is removed.
  EXPECT_FALSE(QFileInfo::exists(MountFolder(QStringLiteral("data"))));
  // The unmount and the folder's removal are logged as one entry, so the whole text is compared at
  // once.
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Unmounted share(s): \n  - Data(") +
                                   MountFolder(QStringLiteral("data")) + QStringLiteral(")\nCleanup: removing dir ") +
                                   MountFolder(QStringLiteral("data"))))
      << qPrintable(LogText());
}

// Runs through a whole failing request on the fake clock: a first attempt, a second one after 61
// seconds, and the fallback share after another 61.
TEST_F(vlk_MountControl_E2E_SSHFS, FailingShareIsRetriedThenItsFallbackMounts)
{
  Time = std::make_unique<FakeClock>(); // the minute between attempts passes at once
  // Built first because Main stores its GUID. Main is still added first, which makes it index 0
  // for RequestMountAt.
  const TNetworkShare Backup = Share(QStringLiteral("Backup"), QStringLiteral("data"), Server.Password());
  TNetworkShare Main = Share(QStringLiteral("Main"), QStringLiteral("main"), QStringLiteral("wrong password"));
  Main.UseFallbackServer = true;
  Main.FallbackServerGUID = Backup.ShareGUID;
  ShareList().Add(Main);
  ShareList().Add(Backup);
  const QString Requested = QStringLiteral("Mount requested for: \"Main\"");

  // sshfs shows its volume in the mount table for a moment while a login fails; the
  // status thread polls all along, and the failed attempts' own results decide.
  const auto Reports = [&] { return int(Log.Texts().filter(QStringLiteral("Mount status update:")).size()); };
  StartStatusThread();
  Status->SetIntervalMS(0); // no pause between passes: some fall into the failing login
  Control.RequestMountAt(0);
  // Plain qWaitFor is enough here: with an interval of 0 the status thread reports without being
  // asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Reports() == 1; }, 30000)) << qPrintable(LogText());
  EXPECT_TRUE(LogText().contains(QStringLiteral("- ERROR: SSHFS mount failed"))) << qPrintable(LogText());
  EXPECT_EQ(Find(Main.ShareGUID)->MountAttemptsLeft, 1);
  EXPECT_TRUE(Timer.Enabled());

  Time->Advance(31000);
  Control.MountAttemptTimer(); // not due yet
  EXPECT_EQ(Count(Requested), 1);

  // 31 + 30 = 61 seconds since the first attempt, so the minute is over and the same timer call
  // now makes a second request.
  Time->Advance(30000);
  Control.MountAttemptTimer();
  EXPECT_EQ(Count(Requested), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Reports() == 2; }, 30000)) << qPrintable(LogText());
  // No attempt is left, but the value is not yet -1: the request stays open until the next due
  // timer call turns to the fallback.
  EXPECT_EQ(Find(Main.ShareGUID)->MountAttemptsLeft, 0);
  // Fails if the volume that shows up briefly during a failing login was taken for a finished
  // mount.
  EXPECT_FALSE(LogText().contains(QStringLiteral("- Active share: Main"))) << qPrintable(LogText());

  // Back to the long interval, because WaitFor asks for the reports from here on.
  Status->SetIntervalMS(3600000);
  Time->Advance(61000);
  Control.MountAttemptTimer();
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Mounting \"Main\" failed, trying fallback server \"Backup\"")));
  ASSERT_TRUE(WaitFor([&] { return Find(Backup.ShareGUID)->Mounted; })) << qPrintable(LogText());
  EXPECT_FALSE(Find(Main.ShareGUID)->Mounted);
  EXPECT_EQ(Find(Backup.ShareGUID)->MountedPath, MountFolder(QStringLiteral("data")));
  // Still two: the fallback mounts Backup and makes no third request for Main.
  EXPECT_EQ(Count(Requested), 2);
}

} // namespace
