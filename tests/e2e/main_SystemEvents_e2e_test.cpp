// The main window against real system events: volumes mounted in a private mount
// namespace, a network coming up in a private network namespace, sleep and wake from a
// mock logind on a bus of the test's own, and a real SSH session that ends.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/DesktopSession.h"
#include "harness/MountNamespace.h"
#include "harness/NetNamespace.h"
#include "harness/PrivateBus.h"
#include "harness/SambaServer.h"
#include "harness/ServerProcess.h"
#include "harness/SshdServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"
#include "platform/linux/LogindLinux.h"
#include "support/qnh_macOS_ScreenLocked.h"

namespace {

// The log without what the volume watch wrote: other programs on this machine mount and
// unmount while a test runs, and a mount of the test's own may be reported late.
QStringList WithoutVolumeLines(QStringList Lines)
{
  // Lines is a copy, so the log itself stays whole. The remaining lines keep their order, which
  // lets the tests compare neighbouring entries.
  Lines.removeIf([](const QString& L) {
    return L.startsWith(QStringLiteral("System Mount Callback: ")) ||
           L.startsWith(QStringLiteral("System UnMount Callback: ")) ||
           L.startsWith(QStringLiteral("Thread - Calling for forced status update"));
  });
  return Lines;
}

// The service, object and interface names of systemd-logind. The mock takes the same ones, so the
// program's sources listen to it as they would to the real service.
const QString Login1 = "org.freedesktop.login1";
const QString Login1Path = "/org/freedesktop/login1";
const QString Manager = "org.freedesktop.login1.Manager";

// The program started as it starts for the user, in a home of its own.
class main_SystemEvents_E2E : public ::testing::Test
{
protected:
  // The terminating flag and the share list are global to the process, so leftovers of an earlier
  // test are removed first. Saved has already copied the preferences by then, since members are
  // initialised before this body runs.
  main_SystemEvents_E2E()
  {
    SetApplicationTerminating(false);
    ShareList().Clear();
  }
  // The program stops before the globals it works with are reset. This runs after the locals of
  // the test body are gone, so a test whose locals the program uses has to stop it earlier.
  ~main_SystemEvents_E2E() override
  {
    StopProgram();
    ShareList().Clear();
    SetApplicationTerminating(false);
    Preferences = Saved;
  }

  // Runs Do when it goes out of scope.
  struct AtEnd
  {
    // Must hold a callable: calling an empty std::function throws, and an exception leaving a
    // destructor ends the process.
    std::function<void()> Do;
    ~AtEnd() { Do(); }
  };

  // May be called repeatedly: once Form is reset, further calls do nothing, so a test can stop the
  // program early and leave the destructor as it is.
  void StopProgram()
  {
    if (Form) {
      Form->FormDestroy();
      Form.reset();
    }
  }

  void Start()
  {
    Form = std::make_unique<TVelkaro>();
    // Installed before FormCreate() so that a question asked during start-up is answered with No
    // instead of blocking the test.
    Form->ShowMessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) { return mrNo; };
    Form->FormCreate();
    // Set after FormCreate(), so these values hold whatever start-up does to the preferences.
    // Tests that need another value change it after Start().
    Preferences.ShowNotifications = false;
    Preferences.MountWhenUnlocked = false;
    Preferences.EjectUSBOnSleep = false;
  }

  // An SSHFS share of Server's data folder, mounted under the test's home.
  QString AddDataShare(const SshdServer& Server)
  {
    // Returns the GUID and not an index, because Share() searches the list afresh on each call.
    const TNetworkShare S = SSHFSShareOf(Server, Home.Path() + QStringLiteral("/Mounts"));
    ShareList().Add(S);
    Form->UpdateTrayMenu();
    return S.ShareGUID;
  }
  // GUID has to belong to a share in the list. The reference is for immediate use, not for keeping
  // across changes to the list.
  TNetworkShare& Share(const QString& GUID) { return ShareList().Share(FindShareIndexByGUID(GUID)); }

  // Waits while the GUI runs; with Poke, asks the status thread for a report now and then.
  bool WaitFor(const std::function<bool()>& Done, bool Poke = true, int TimeoutMS = 30000)
  {
    // Without Poke only the event loop runs. Tests use that where the system event itself must
    // bring the result, since a requested report could hide a callback that never came.
    return Poke ? WaitWithStatusReports(*Form, Done, TimeoutMS) : QTest::qWaitFor(Done, TimeoutMS);
  }
  // Compares whole log entries, not parts of them; an entry of several lines counts as one string.
  bool Logged(const QString& Line) const { return Log.Texts().contains(Line); }
  const char* Text() const
  {
    // Kept in a member because the returned pointer has to outlive the call; it is valid until
    // Text() is called again.
    FText = Log.Texts().join(u'\n').toStdString();
    return FText.c_str();
  }

  TemporaryHome Home;
  RecordingLogSink Log;
  // Taken while the fixture is constructed, before Start() changes anything.
  TPreferences Saved = Preferences;
  // Declared after Home and Log, so the window would be destroyed before either of them.
  std::unique_ptr<TVelkaro> Form;
  mutable std::string FText;
};

TEST_F(main_SystemEvents_E2E, VolumesMountedAnywhereReachTheWindow)
{
  VELKARO_REQUIRE_ROOT();
  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  const QString Stick = Ns.MediaFolder(QStringLiteral("USB STICK"));
  ASSERT_FALSE(Stick.isEmpty()) << qPrintable(Ns.Error());
  Start();
  ASSERT_TRUE(Logged(QStringLiteral("- Registered: System Mount/Unmount Callback functions"))) << Text();

  ASSERT_EQ(::mount("velkaro-test", QFile::encodeName(Stick).constData(), "tmpfs", 0, "size=1m"), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("System Mount Callback: \"" + Stick + "\""); }, false, 5000)) << Text();
  ASSERT_EQ(::umount2(QFile::encodeName(Stick).constData(), 0), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("System UnMount Callback: \"" + Stick + "\""); }, false, 5000)) << Text();
}

TEST_F(main_SystemEvents_E2E, OtherMountsOfTheMachineAddNoLogLineAndNoStatusPass)
{
  VELKARO_REQUIRE_ROOT();
  PrivateMountNamespace Ns;
  ASSERT_TRUE(Ns.Active() && Ns.Error().isEmpty()) << qPrintable(Ns.Error());
  const QString Stick = Ns.MediaFolder(QStringLiteral("STICK"));
  ASSERT_FALSE(Stick.isEmpty()) << qPrintable(Ns.Error());
  Start();
  const auto Reports = [&] { return Log.Texts().filter(QStringLiteral("-- STATUS UPDATE - THREAD CALLBACK")).size(); };
  ASSERT_TRUE(WaitFor([&] { return !Form->MountControl().InitialStatusRound; }, false)) << Text();
  // No timed pass while the test runs: the interval counts from the next report on.
  Form->SetStatusInterval(3600);
  const qsizetype ReportsAtForce = Reports();
  Form->ForceStatusUpdate();
  ASSERT_TRUE(WaitFor([&] { return Reports() > ReportsAtForce; }, false)) << Text();
  // What start-up still has under way (a report, the window's paints) is over once the log has
  // been quiet for a while; on a busy machine that can take longer than any fixed wait.
  qsizetype Seen = -1;
  QElapsedTimer Quiet, Total;
  Total.start();
  while (Total.elapsed() < 20000) {
    if (Log.Texts().size() != Seen) {
      Seen = Log.Texts().size();
      Quiet.start();
    } else if (Quiet.elapsed() >= 1500) {
      break;
    }
    QTest::qWait(100);
  }
  const QStringList Before = Log.Texts();
  const qsizetype ReportsBefore = Reports();

  // 100 bind mounts, as a container start makes them, and a tmpfs.
  const QString Source = Home.Path() + QStringLiteral("/source"), Scratch = Home.Path() + QStringLiteral("/scratch");
  ASSERT_TRUE(QDir().mkpath(Source) && QDir().mkpath(Scratch));
  QStringList Targets;
  for (int I = 0; I < 100; ++I) {
    Targets << Home.Path() + QStringLiteral("/bind%1").arg(I);
    ASSERT_TRUE(QDir().mkpath(Targets.last()));
    ASSERT_EQ(::mount(QFile::encodeName(Source).constData(), QFile::encodeName(Targets.last()).constData(), nullptr,
                      MS_BIND, nullptr),
              0);
  }
  ASSERT_EQ(::mount("velkaro-test", QFile::encodeName(Scratch).constData(), "tmpfs", 0, "size=1m"), 0);
  // The watch reads the table when the loop turns; it must see them there before they go.
  QTest::qWait(1000);
  for (const QString& T : Targets)
    ASSERT_EQ(::umount2(QFile::encodeName(T).constData(), 0), 0);
  ASSERT_EQ(::umount2(QFile::encodeName(Scratch).constData(), 0), 0);
  QTest::qWait(1500);
  EXPECT_EQ(Log.Texts(), Before) << Text();
  EXPECT_EQ(Reports(), ReportsBefore);

  // A volume still is one: its callback, and the pass it asks for.
  ASSERT_EQ(::mount("velkaro-test", QFile::encodeName(Stick).constData(), "tmpfs", 0, "size=1m"), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("System Mount Callback: \"" + Stick + "\""); }, false, 5000)) << Text();
  EXPECT_TRUE(WaitFor([&] { return Reports() > ReportsBefore; }, false, 5000)) << Text();
  ASSERT_EQ(::umount2(QFile::encodeName(Stick).constData(), 0), 0);
}

// Run by the test below as the desktop user: a share mounted through GVfs by the session
// (as a file manager mounts it) is listed, reported by the volume watch, and matched.
TEST_F(main_SystemEvents_E2E, DISABLED_GVfsShareOfTheDesktopUser)
{
  ASSERT_NE(::geteuid(), 0u);
  const QString Port = qEnvironmentVariable("VLK_SMB_PORT"), User = qEnvironmentVariable("VLK_SMB_USER"),
                ShareName = qEnvironmentVariable("VLK_SMB_SHARE");
  const QString Fuse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/");
  ASSERT_FALSE(Port.isEmpty() || User.isEmpty() || ShareName.isEmpty());
  Start();
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Team");
  S.ShareType = stSMB;
  S.URL = QStringLiteral("127.0.0.1");
  S.Port = Port.toInt();
  S.UseLogin = true;
  S.Username = User;
  S.RemotePath = u'/' + ShareName;
  ShareList().Add(S);
  Form->UpdateTrayMenu();
  ASSERT_TRUE(WaitFor([&] { return !Form->MountControl().InitialStatusRound; })) << Text();

  const QString URL = QStringLiteral("smb://%1@127.0.0.1:%2/%3")
                          .arg(QString::fromUtf8(QUrl::toPercentEncoding(User)), Port,
                               QString::fromUtf8(QUrl::toPercentEncoding(ShareName)));
  const auto Gio = [&](const QStringList& Arguments, const QByteArray& Input) {
    QProcess P;
    P.start(QStringLiteral("gio"), Arguments);
    P.write(Input);
    P.closeWriteChannel();
    EXPECT_TRUE(P.waitForFinished(30000));
    return P.exitCode() == 0 ? QString() : QString::fromUtf8(P.readAllStandardError() + P.readAllStandardOutput());
  };
  // The user in the address, the rest on standard input as gio asks for it: domain, password.
  const QByteArray Login =
      (qEnvironmentVariable("VLK_SMB_DOMAIN") + u'\n' + qEnvironmentVariable("VLK_SMB_PASSWORD") + u'\n').toUtf8();
  const QString Mounted = Gio({QStringLiteral("mount"), URL}, Login);
  ASSERT_TRUE(Mounted.isEmpty()) << qPrintable(Mounted);

  // The volume watch reports gvfsd-fuse's folder for the mount, and the report matches it.
  EXPECT_TRUE(WaitFor([&] { return !Log.Texts().filter(QStringLiteral("System Mount Callback: \"") + Fuse).isEmpty(); },
                      false, 10000))
      << Text();
  ASSERT_TRUE(WaitFor([&] { return Share(S.ShareGUID).Mounted; })) << Text();
  const QString Folder = Share(S.ShareGUID).MountedPath;
  EXPECT_TRUE(Folder.startsWith(Fuse)) << qPrintable(Folder);
  EXPECT_TRUE(Logged(QStringLiteral("System Mount Callback: \"") + Folder + u'"')) << Text();
  QFile Hello(Folder + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(Hello.open(QIODevice::ReadOnly)) << qPrintable(Hello.fileName());
  EXPECT_EQ(Hello.readAll(), "hello through GVfs\n");
  Hello.close();
  // The status thread's record, as it builds one from the kernel's table.
  const TMountedShares Found = Form->StatusThread()->MountedShares;
  const auto It =
      std::find_if(Found.begin(), Found.end(), [&](const TMountedShare& M) { return M.MountPoint == Folder; });
  ASSERT_NE(It, Found.end());
  EXPECT_EQ(It->ShareType, stSMB);
  EXPECT_EQ(It->Server, "127.0.0.1");
  EXPECT_EQ(It->Port, Port);
  EXPECT_EQ(It->Path, u'/' + ShareName.toLower()); // GVfs keeps SMB share names in lower case
  EXPECT_EQ(It->User, User);
  EXPECT_EQ(It->PID, 0);

  const QString Unmounted = Gio({QStringLiteral("mount"), QStringLiteral("-u"), URL}, {});
  ASSERT_TRUE(Unmounted.isEmpty()) << qPrintable(Unmounted);
  EXPECT_TRUE(
      WaitFor([&] { return Logged(QStringLiteral("System UnMount Callback: \"") + Folder + u'"'); }, false, 10000))
      << Text();
  EXPECT_TRUE(WaitFor([&] { return !Share(S.ShareGUID).Mounted; })) << Text();
}

TEST_F(main_SystemEvents_E2E, GVfsShareOfTheDesktopUserIsMountedAsAKernelMount)
{
  VELKARO_REQUIRE_ROOT();
  if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
    VELKARO_E2E_SKIP("gio (libglib2.0-bin) is not installed");
  SambaServer Server(QStringLiteral("gvfs-pass-1"));
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(WriteHarnessFile(Server.Folder() + QStringLiteral("/team/hello.txt"), "hello through GVfs\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest("main_SystemEvents_E2E.DISABLED_GVfsShareOfTheDesktopUser",
                              {{"VLK_SMB_PORT", QString::number(Server.Port())},
                               {"VLK_SMB_USER", Server.User()},
                               {"VLK_SMB_PASSWORD", Server.Password()},
                               {"VLK_SMB_DOMAIN", Server.Workgroup()},
                               {"VLK_SMB_SHARE", Server.ShareNames()[0]}},
                              &Out))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(main_SystemEvents_E2E, ShareMountedBeforeSleepIsMountedAgainAfterWakeUp)
{
  VELKARO_REQUIRE_ROOT();
  const QString Missing = SshfsToolsMissing();
  if (!Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  PrivateBus Bus(PrivateBus::Flavour::System);
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  DBusMock Logind(Bus, Login1, {"--system", "-t", "logind"});
  if (!Logind.Running())
    VELKARO_E2E_SKIP("python3-dbusmock's logind template: " + Logind.Error());
  BusConnection Connection(Bus.Address());
  LinuxSleepWakeSource Source(Connection.Bus);
  SetSleepWakeSource(&Source);
  // The program ends before the source it observes.
  AtEnd RestoreSource{[this] {
    StopProgram();
    SetSleepWakeSource(nullptr);
  }};

  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello after the nap\n"));
  MountSweeper Sweeper{Home.Path()};
  Start();
  Preferences.RemountOnWakeUp = true;
  ASSERT_TRUE(Logged(QStringLiteral("- Registered: System Sleep/Wake Up Callback functions"))) << Text();
  const QString GUID = AddDataShare(Server);
  ASSERT_TRUE(WaitFor([&] { return !Form->MountControl().InitialStatusRound; })) << Text();
  Form->RequestMount(Share(GUID));
  ASSERT_TRUE(WaitFor([&] { return Share(GUID).Mounted; })) << Text();
  const QString MountedPath = Share(GUID).MountedPath;

  Log.Clear();
  ASSERT_TRUE(EmitMockSignal(Connection.Bus, Login1, Login1Path, Manager, "PrepareForSleep", "b", {true}));
  ASSERT_TRUE(WaitFor([&] { return Logged(QStringLiteral("- Eject USB on Sleep is not enabed")); }, false, 5000))
      << Text();
  // The sleep's first line lets waiting events run, a status report among them, which logs
  // before the rest; the rest comes together after it.
  const QStringList SleepLines = WithoutVolumeLines(Log.Texts());
  const qsizetype Sleep = SleepLines.indexOf("POWER STATE CHANGE - Your Mac is going to Sleep Mode.");
  ASSERT_GE(Sleep, 0) << Text();
  EXPECT_EQ(SleepLines.mid(SleepLines.indexOf("- Active share count: 1", Sleep), 2),
            (QStringList{"- Active share count: 1", "- Eject USB on Sleep is not enabed"}))
      << Text();
  EXPECT_TRUE(Share(GUID).MountedBeforeSleep);

  // Gone while the machine slept, without the program's doing.
  ASSERT_EQ(::umount2(QFile::encodeName(MountedPath).constData(), MNT_DETACH), 0);
  ASSERT_TRUE(WaitFor([&] { return !Share(GUID).Mounted; })) << Text();

  Log.Clear();
  ASSERT_TRUE(EmitMockSignal(Connection.Bus, Login1, Login1Path, Manager, "PrepareForSleep", "b", {false}));
  ASSERT_TRUE(WaitFor([&] { return Share(GUID).Mounted; })) << Text();
  const QStringList T = WithoutVolumeLines(Log.Texts());
  const qsizetype Woke = T.indexOf("POWER STATE CHANGE - Your Mac is waking up out of Sleep Mode after a  nap.");
  ASSERT_GE(Woke, 0) << Text();
  EXPECT_EQ(T.value(Woke + 1),
            "- Checking if shares need to be remounted (were mounted before sleep, but not anymore)");
  EXPECT_EQ(T.value(Woke + 2), "Mount requested for: \"Data\"");
  EXPECT_GT(T.indexOf("- 1 share was no longer mounted and had a remount requested"), Woke) << Text();
  QFile F(Share(GUID).MountedPath + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Share(GUID).MountedPath);
  EXPECT_EQ(F.readAll(), "hello after the nap\n");
}

TEST_F(main_SystemEvents_E2E, ScreenLockFollowsTheSessionAndHoldsTheWakeUpRemount)
{
  VELKARO_REQUIRE_ROOT();
  PrivateBus Bus;
  ASSERT_FALSE(Bus.Address().isEmpty()) << qPrintable(Bus.Error());
  DBusMock Logind(Bus, Login1, {"--system", "-t", "logind"});
  if (!Logind.Running())
    VELKARO_E2E_SKIP("python3-dbusmock's logind template: " + Logind.Error());
  BusConnection C(Bus.Address());
  // The arguments are session id, seat, user id, user name and active state. The user id is this
  // process's own, so the session counts as the tester's.
  const QDBusMessage Added = CallOnBus(C.Bus, Login1, Login1Path, "org.freedesktop.DBus.Mock", "AddSession",
                                       {"c9", "seat0", quint32(::getuid()), "tester", true});
  ASSERT_EQ(Added.type(), QDBusMessage::ReplyMessage) << qPrintable(Added.errorMessage());
  const QString Session = "/org/freedesktop/login1/session/c9";
  const QString SessionIface = "org.freedesktop.login1.Session";
  // Keeps a session id inherited from the environment from pointing to a session that the mock
  // does not have.
  ScopedEnv NoSessionId("XDG_SESSION_ID", "");
  // Locked before the lock state object is made, so the first reading already finds the session
  // locked.
  CallOnBus(C.Bus, Login1, Session, SessionIface, "SetLockedHint", {true});
  LinuxScreenLockState Lock(C.Bus, C.Bus);
  LinuxSleepWakeSource Sleep(C.Bus);
  SetScreenLockState(&Lock);
  SetSleepWakeSource(&Sleep);
  AtEnd RestoreSources{[this] {
    StopProgram();
    // The watch ends before the pointers are cleared. Lock and Sleep were declared before this
    // guard, so both still exist while it runs.
    StopScreenLockWatch();
    SetScreenLockState(nullptr);
    SetSleepWakeSource(nullptr);
  }};

  // Started while locked: the state is read at start-up.
  Start();
  ASSERT_TRUE(Logged("- Registered: Screen Lock/Unlock Callback function (Current State: Locked)")) << Text();
  EXPECT_TRUE(Form->ScreenLocked);
  // Set after Start(), which switches MountWhenUnlocked off.
  Preferences.MountWhenUnlocked = true;
  Preferences.RemountOnWakeUp = true;

  // Woken while still locked: nothing is remounted until the unlock.
  ASSERT_TRUE(EmitMockSignal(C.Bus, Login1, Login1Path, Manager, "PrepareForSleep", "b", {true}));
  ASSERT_TRUE(EmitMockSignal(C.Bus, Login1, Login1Path, Manager, "PrepareForSleep", "b", {false}));
  ASSERT_TRUE(WaitFor([&] { return Logged("Screen is Locked: Skipping remount on WakeUp"); }, false, 5000)) << Text();
  // This means something only because the skip line has already arrived: the wake-up has made its
  // decision by then.
  EXPECT_FALSE(Logged("- Checking if shares need to be remounted (were mounted before sleep, but not anymore)"));

  Log.Clear();
  CallOnBus(C.Bus, Login1, Session, SessionIface, "Unlock");
  ASSERT_TRUE(WaitFor([&] { return !Form->ScreenLocked; }, false, 5000)) << Text();
  // A status report may have logged before the unlock; the unlock's own lines come together.
  const QStringList Unlocked = WithoutVolumeLines(Log.Texts());
  // The two entries must be neighbours: the unlock leads straight to the automount that was held
  // back.
  EXPECT_EQ(Unlocked.mid(Unlocked.indexOf("macOS System Notification: SCREEN UNLOCKED"), 2),
            (QStringList{"macOS System Notification: SCREEN UNLOCKED", "- Processing AutoMount on Network change"}))
      << Text();
  // A second change shows that the watch goes on after the first one.
  CallOnBus(C.Bus, Login1, Session, SessionIface, "Lock");
  ASSERT_TRUE(WaitFor([&] { return Form->ScreenLocked; }, false, 5000)) << Text();
  EXPECT_TRUE(Logged("macOS System Notification: SCREEN LOCKED")) << Text();
}

TEST_F(main_SystemEvents_E2E, EndedSSHSessionIsMarkedClosed)
{
  VELKARO_REQUIRE_ROOT();
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  Start();
  ASSERT_TRUE(Logged(QStringLiteral("- Registered: System PID Kernel Callback function"))) << Text();

  // Host, port and user are the same as in the ssh command started below, which is not launched by
  // the program.
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Shell");
  S.ShareType = stSSH;
  S.URL = Server.Host();
  S.Port = Server.Port();
  S.UseLogin = true;
  S.Username = Server.User();
  ShareList().Add(S);
  ASSERT_TRUE(WaitFor([&] { return !Form->MountControl().InitialStatusRound; })) << Text();

  // A session of the share's user that ends by itself once its command is done.
  QStringList Arguments = {"-p", QString::number(Server.Port()), "-n"};
  // The options come as one comma-separated string: "A=1,B=2" turns into -o A=1 -o B=2.
  for (const QString& O : Server.ClientOptions(true).split(u','))
    Arguments << "-o" << O;
  // Six seconds leave the status handling time to find the session before it ends by itself.
  Arguments << Server.User() + "@" + Server.Host() << "sleep 6";
  QProcess Session;
  Session.start(PlatformPaths::SSH(), Arguments);
  ASSERT_TRUE(Session.waitForStarted(5000));
  // The process id of the ssh client, which the share must report as its own.
  const qint32 PID = qint32(Session.processId());
  // The status handling finds the session and watches its process.
  ASSERT_TRUE(WaitFor([&] { return Share(S.ShareGUID).Mounted; })) << Text();
  ASSERT_EQ(Share(S.ShareGUID).PID, PID);

  // Without requested reports, the end has to be noticed through the watch on the process. The
  // limit is far above the six seconds of the command.
  ASSERT_TRUE(WaitFor([&] { return !Share(S.ShareGUID).Mounted; }, false, 20000)) << Text();
  // The result is not checked, as it is false when the process has already finished; the state on
  // the next line decides.
  Session.waitForFinished(1000);
  EXPECT_EQ(Session.state(), QProcess::NotRunning);
  EXPECT_EQ(Session.exitCode(), 0) << Session.readAllStandardError().constData();
  EXPECT_EQ(Share(S.ShareGUID).PID, 0);
  EXPECT_TRUE(Logged(QStringLiteral("Task got killed (PID: %1) - Requesting Forced update").arg(PID))) << Text();
  EXPECT_TRUE(Logged(QStringLiteral("Detected PID of \"Shell\" SSH session being killed/closed"))) << Text();
}

TEST_F(main_SystemEvents_E2E, NetworkComingUpMountsTheSharesOfThatNetwork)
{
  VELKARO_REQUIRE_ROOT();
  const QString Missing = SshfsToolsMissing();
  if (!Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  // A new network namespace has no configured addresses or routes, so the program starts offline
  // and the later setup is a real change.
  PrivateNetNamespace Net;
  if (!Net.Active())
    VELKARO_E2E_SKIP(Net.Error());
  // sshd listens on the address before any interface holds it.
  {
    // The block closes the file, which writes the buffered value out before sshd tries to bind its
    // address.
    QFile Sysctl("/proc/sys/net/ipv4/ip_nonlocal_bind");
    ASSERT_TRUE(Sysctl.open(QIODevice::WriteOnly) && Sysctl.write("1\n") == 2);
  }
  const QString Address = QStringLiteral("10.79.0.1");
  SshdServer Server(QString(), Address);
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello from the new network\n"));
  MountSweeper Sweeper{Home.Path()};
  Start();
  ASSERT_TRUE(Logged(QStringLiteral("- Registered: System Change Network Callback functions"))) << Text();
  const QString GUID = AddDataShare(Server);
  // No mount is requested anywhere in this test; this option alone makes the share react to the
  // network.
  Share(GUID).AutoMountOptions.Include(amOnNetworkChange);
  ASSERT_TRUE(WaitFor([&] { return !Form->MountControl().InitialStatusRound; })) << Text();

  const QString Change = QStringLiteral("macOS System Notification: NETWORK CHANGE - Requesting status update and "
                                        "Resetting AutoMount on Appear pause");
  Log.Clear();
  ASSERT_TRUE(Net.Ip({"link add vlk0 type veth peer name vlk1", "link set vlk1 up", "link set vlk0 up",
                      "addr add 10.79.0.1/24 dev vlk0",
                      "neigh add 10.79.0.2 lladdr 02:00:00:00:79:02 dev vlk0 nud "
                      "permanent",
                      "route add default via 10.79.0.2 dev vlk0"}))
      << qPrintable(Net.Error());
  // Not poked, so that the mount can only follow from the network change or the program's own
  // rounds.
  ASSERT_TRUE(WaitFor([&] { return Share(GUID).Mounted; }, false)) << Text();
  // Always runs the full second, as the condition is never true; its result does not matter.
  WaitFor([] { return false; }, false, 1000); // a second call would come within this time
  // The commands above change links, address and route one after another, yet they must lead to a
  // single notification.
  EXPECT_EQ(Log.Texts().count(Change), 1) << Text();
  EXPECT_TRUE(Logged(QStringLiteral("  ** New: 10.79.0.2 (MAC: 02:00:00:00:79:02)"))) << Text();
  {
    TStatusThread* Status = Form->StatusThread();
    // The status thread shares GatewayIP, so it is read under the lock; the block releases it
    // before the shutdown below.
    QMutexLocker L(&Status->Lock);
    EXPECT_EQ(Status->GatewayIP, QStringLiteral("10.79.0.2"));
  }
  QFile F(Share(GUID).MountedPath + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Share(GUID).MountedPath);
  EXPECT_EQ(F.readAll(), "hello from the new network\n");
  // Shut down here, while the namespace still holds the server and the mount.
  Form->FormDestroy();
  // With Form empty, the fixture's destructor finds nothing left to stop.
  Form.reset();
}

} // namespace
