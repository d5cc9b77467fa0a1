// The main window's reactions to system events: the decisions and log texts on fake
// ports, and the registration of the watchers at start-up and their end at shut-down.

#include <QAction>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "app/main/SystemEventControl.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDiskArbitration.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeSystemNotifications.h"
#include "fakes/FakeWatchers.h"
#include "fakes/RecordingLogSink.h"
#include "harness/PrivateBus.h"
#include "platform/AppTerminating.h"
#include "support/qnh_macOS_ProcessWatch.h"

// Lets GoogleTest print a QString as readable text in failures. It is found through the argument's
// namespace, so it must stay in the global one, outside the unnamed namespace below.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Stands in for the window: tests set the state that the control reads, and each action is written
// to Calls as a short text. Comparing that list checks the actions, their arguments and their
// order at once.
class FakeSystemEventPorts : public TSystemEventPorts
{
public:
  TSystemEventPreferences Preferences() override { return Prefs; }
  bool ScreenLocked() override { return Locked; }
  void SetScreenLocked(bool L) override { Locked = L; }
  bool StatusNetworkActive() override { return NetworkActive; }
  void SetGetNetworkInfo() override { Calls << QStringLiteral("network info"); }
  void ForceStatusUpdate() override { Calls << QStringLiteral("forced update"); }
  void RequestMount(qint32 Index) override
  {
    // Recorded before the hook runs, so the request keeps its place even if the hook causes
    // further calls.
    Calls << QStringLiteral("mount %1").arg(Index);
    // Most tests set no hook, and calling an empty std::function would throw.
    if (OnRequestMount)
      OnRequestMount(Index);
  }
  void AutoMountOnNetworkChange() override { Calls << QStringLiteral("auto mount"); }
  void ProcessEvents() override { Calls << QStringLiteral("events"); }
  // Only noted, so a test does not really sleep.
  void Wait(qint32 MS) override { Calls << QStringLiteral("wait %1").arg(MS); }
  void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) override
  {
    // The three texts are filled in by one call, so a percent sign inside a title is not taken for
    // a place marker.
    Calls << QStringLiteral("notify %1|%2|%3").arg(Title, Message, Comment);
  }
  void UpdateTreeNodeLook(qint32 Index) override { Calls << QStringLiteral("look %1").arg(Index); }
  void UpdateTrayMenu() override { Calls << QStringLiteral("menu"); }
  void AddLookupRequest(const QString& Name) override { Calls << QStringLiteral("lookup ") + Name; }

  TSystemEventPreferences Prefs;
  bool Locked = false;
  bool NetworkActive = true;
  QStringList Calls;
  // Lets a test change the share list in the middle of a request, as a running event loop could.
  std::function<void(qint32)> OnRequestMount;
};

// Returns the index of the new share. Shares without their own URL all use nas.local, which the
// lookup test below counts on.
qint32 AddShare(const QString& Title, TNetworkShareType Type, bool Mounted, bool Enabled = true,
                const QString& URL = QStringLiteral("nas.local"))
{
  TNetworkShare S;
  // Own GUIDs keep shares apart even when their other fields are equal.
  NewShareGUID(S.ShareGUID);
  S.MenuTitle = Title;
  S.ShareType = Type;
  S.Enabled = Enabled;
  S.Mounted = Mounted;
  S.URL = URL;
  return ShareList().Add(S);
}

struct main_SystemEvents_Control : ::testing::Test
{
  // The list is global, so it is emptied on both sides of a test.
  main_SystemEvents_Control() { ShareList().Clear(); }
  ~main_SystemEvents_Control() override { ShareList().Clear(); }
  // Naps are made by advancing this clock, so an hour of sleep costs no time.
  FakeClock Time;
  RecordingLogSink Log;
  FakeSystemEventPorts Ports;
  // Initialised from Ports, so it must stay declared after it.
  TSystemEventControl Control{Ports};
};

TEST(main_SystemEvents, NapDurationInWords)
{
  // Parts that are zero are left out, and the last two are joined with "and". For example 11521 =
  // 10080 + 1440 + 1, which gives a week, a day and a minute, with no hours named.
  const struct
  {
    qint64 Minutes;
    const char* Text;
  } Cases[] = {
      {0, ""},
      {1, "1 minute"},
      {59, "59 minutes"},
      {60, "1 hour"},
      {61, "1 hour and 1 minute"},
      {1440, "1 day"},
      {1441, "1 day and 1 minute"},
      {1500, "1 day and 1 hour"},
      {2 * 1440 + 3 * 60, "2 days and 3 hours"},
      {10080, "1 weeks"},
      {11521, "1 weeks, 1 day and 1 minute"},
      {2 * 10080 + 2 * 1440 + 2 * 60 + 5, "2 weeks, 2 days, 2 hours and 5 minutes"},
      {3 * 10080 + 7, "3 weeks and 7 minutes"},
  };
  for (const auto& C : Cases) {
    // Filled beforehand, so the case of 0 minutes proves that the text is replaced and not merely
    // left alone or appended to.
    QString Text = QStringLiteral("left over");
    TVelkaro::FormatNapDuration(Text, C.Minutes);
    EXPECT_EQ(Text, QString::fromLatin1(C.Text)) << C.Minutes;
  }
  // Whole minutes, the fraction dropped.
  const double Start = DateTimeToDays(QDateTime(QDate(2026, 3, 17), QTime(9, 0, 0)));
  // 61 minutes and 59 seconds count as 61; rounding to the nearest minute would give 62.
  EXPECT_EQ(NapMinutes(Start, DateTimeToDays(QDateTime(QDate(2026, 3, 17), QTime(10, 1, 59)))), 61);
  EXPECT_EQ(NapMinutes(Start, DateTimeToDays(QDateTime(QDate(2026, 3, 17), QTime(9, 0, 59)))), 0);
}

TEST_F(main_SystemEvents_Control, WakeUpRemountsWhatWasMountedBeforeSleep)
{
  const QString Head = QStringLiteral("POWER STATE CHANGE - Your Mac is waking up out of Sleep Mode after a ");
  const QString Check =
      QStringLiteral("- Checking if shares need to be remounted (were mounted before sleep, but not anymore)");
  // Log and Calls are compared in full. Where remounting happens, the mount requests come before
  // the network query; without a network, or behind a locked screen that holds mounts back, no
  // port is called at all.
  const struct
  {
    bool Remount, WhenUnlocked, Locked, Network;
    // 1 takes away Office, 2 takes away Archive as well.
    int LostShares; // of the two mounted before sleep, how many are gone at wake-up
    QStringList Log;
    QStringList Calls;
  } Cases[] = {
      {true,
       false,
       false,
       true,
       2,
       {Head + "1 hour and 1 minute nap.", Check, "- 2 shares were no longer mounted and had a remount requested"},
       {"mount 0", "mount 2", "network info"}},
      {true,
       false,
       false,
       true,
       1,
       {Head + "1 hour and 1 minute nap.", Check, "- 1 share was no longer mounted and had a remount requested"},
       {"mount 0", "network info"}},
      {true,
       false,
       false,
       true,
       0,
       {Head + "1 hour and 1 minute nap.", Check, "- 0 shares were no longer mounted"},
       {"network info"}},
      {true,
       false,
       false,
       false,
       2,
       {Head + "1 hour and 1 minute nap.", "- No active network found, therefor no remounting will take place"},
       {}},
      // A locked screen stops the wake-up handling when mounts wait for the unlock.
      {true,
       true,
       true,
       true,
       2,
       {Head + "1 hour and 1 minute nap.", "Screen is Locked: Skipping remount on WakeUp"},
       {}},
      {true,
       false,
       true,
       true,
       1,
       {Head + "1 hour and 1 minute nap.", Check, "- 1 share was no longer mounted and had a remount requested"},
       {"mount 0", "network info"}},
      {false,
       false,
       false,
       true,
       2,
       {Head + "1 hour and 1 minute nap. (Remount after wake up is not enabled)"},
       {"network info"}},
  };
  for (const auto& C : Cases) {
    // Rebuilt for each case, so that Office is always index 0, Idle 1 and Archive 2. Idle was not
    // mounted before sleep, so "mount 1" must not appear.
    ShareList().Clear();
    AddShare("Office", stSMB, true);
    AddShare("Idle", stSMB, false);
    AddShare("Archive", stSSHFS, true);
    Ports.Prefs.RemountOnWakeUp = C.Remount;
    Ports.Prefs.MountWhenUnlocked = C.WhenUnlocked;
    Ports.Locked = C.Locked;
    Ports.NetworkActive = C.Network;
    // Going to sleep marks shares only when remounting is enabled. It is switched on here for all
    // cases, so that the case with remounting off meets marked shares at wake-up and still has to
    // leave them alone.
    Ports.Prefs.RemountOnWakeUp = true;
    Control.SystemSleepCallback();
    // The setting under test applies from here on, to the wake-up alone.
    Ports.Prefs.RemountOnWakeUp = C.Remount;
    if (C.LostShares >= 1)
      ShareList().Share(0).Mounted = false;
    if (C.LostShares >= 2)
      ShareList().Share(2).Mounted = false;
    // 61 minutes and 30 seconds; the half minute is dropped, which gives "1 hour and 1 minute".
    Time.Advance(61 * 60000 + 30000);
    // Removes what going to sleep has logged, so that only the wake-up is compared.
    Log.Clear();
    Ports.Calls.clear();
    Control.SystemWakeCallback();
    EXPECT_EQ(Log.Texts(), C.Log) << C.Remount << C.WhenUnlocked << C.Locked << C.Network << C.LostShares;
    EXPECT_EQ(Ports.Calls, C.Calls) << C.Remount << C.WhenUnlocked << C.Locked << C.Network << C.LostShares;
    // Guards the call of first() below, which needs a non-empty list.
    ASSERT_FALSE(Log.Entries.isEmpty());
    EXPECT_TRUE(Log.Entries.first().BlankLineBefore);
  }
}

TEST_F(main_SystemEvents_Control, WakeUpTextsOfShortAndMissingNaps)
{
  Ports.Prefs.RemountOnWakeUp = false;
  // Never slept: the nap is measured from the zero date-time.
  Control.SystemWakeCallback();
  ASSERT_FALSE(Log.Texts().isEmpty());
  // Four digits cover 1000 to 9999 weeks, roughly 19 to 191 years, so the pattern does not depend
  // on the exact date of the clock.
  EXPECT_TRUE(Log.Texts().first().contains(QRegularExpression(QStringLiteral("after a \\d{4} weeks, "))))
      << qPrintable(Log.Texts().first());

  Control.SystemSleepCallback();
  // One second short of a minute: the duration is 0 minutes and its text empty.
  Time.Advance(59000);
  Log.Clear();
  Control.SystemWakeCallback();
  // Two blanks where the empty duration stands.
  EXPECT_EQ(Log.Texts().value(0), QStringLiteral("POWER STATE CHANGE - Your Mac is waking up out of Sleep Mode after "
                                                 "a  nap. (Remount after wake up is not enabled)"));
}

TEST_F(main_SystemEvents_Control, WakeUpFindsSharesAgainAfterARequestChangedTheList)
{
  AddShare("First", stSMB, true);
  AddShare("Second", stSMB, true);
  Ports.Prefs.RemountOnWakeUp = true;
  // Marks both shares, at index 0 and 1, as mounted before sleep.
  Control.SystemSleepCallback();
  ShareList().Share(0).Mounted = false;
  ShareList().Share(1).Mounted = false;
  // The first request keeps the GUI running, and meanwhile a share is added at the top.
  Ports.OnRequestMount = [](qint32 Index) {
    // Only the first request inserts. It moves First to index 1 and Second to index 2, so a loop
    // that kept its old indexes would ask for First twice and miss Second.
    if (Index == 0)
      ShareList().Insert(0, TNetworkShare());
  };
  Control.SystemWakeCallback();
  // The filter leaves out the network query, which is not the point here.
  EXPECT_EQ(Ports.Calls.filter(QStringLiteral("mount ")), (QStringList{"mount 0", "mount 2"}));
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- 2 shares were no longer mounted and had a remount requested")));
}

TEST_F(main_SystemEvents_Control, SleepMarksMountedSharesAndEjectsEachDiskOnce)
{
  FakeMountTable Table;
  FakeDiskArbitration Disks;
  // The last argument tells whether the disk is removable: sda is mounted as well, but is expected
  // to stay untouched.
  Disks.AddDisk("sdb", {"sdb1", "sdb2", "sdb3"}, true);
  Disks.AddDisk("sdc", {"sdc1"}, true);
  Disks.AddDisk("sda", {"sda1"}, false);
  auto Entry = [](const QString& From, const QString& Point) {
    MountEntry E;
    E.From = From;
    E.MountPoint = Point;
    E.FSType = QStringLiteral("vfat");
    return E;
  };
  // The volume of sdc stands before those of sdb, yet sdb is expected first, so the requests do
  // not follow the order of this table. The three volumes of sdb must lead to a single request,
  // and the network share to none.
  Table.SetEntries({Entry("/dev/sda1", "/"), Entry("/dev/sdc1", "/media/b"), Entry("/dev/sdb1", "/media/s1"),
                    Entry("/dev/sdb2", "/media/s2"), Entry("/dev/sdb3", "/media/s3"),
                    Entry("//nas/share", "/media/nas")});
  QStringList Results;
  // The result is passed to the control first and noted afterwards, so once Results has grown, the
  // log line is there too.
  SetUnMountEjectCallback([&](const QString& Disk, const QString& Msg) {
    Control.RemovableEjectCallback(Disk, Msg);
    Results << Disk;
  });
  AddShare("Office", stSMB, true);
  AddShare("Idle", stSMB, false);
  AddShare("Home", stNFS, true);
  Ports.Prefs.RemountOnWakeUp = true;
  Ports.Prefs.EjectUSBOnSleep = true;
  Control.SystemSleepCallback();
  // The count of 2 covers Office and Home; Idle is not mounted.
  EXPECT_EQ(Log.Texts(), (QStringList{"POWER STATE CHANGE - Your Mac is going to Sleep Mode.",
                                      "- Active share count: 2", "- Determining removable devices",
                                      "- Eject requested for /dev/sdb", "- Eject requested for /dev/sdc"}));
  // Events are processed and a wait of 100 ms is asked for once, not per disk.
  EXPECT_EQ(Ports.Calls, (QStringList{"events", "wait 100"}));
  EXPECT_TRUE(ShareList().Share(0).MountedBeforeSleep);
  EXPECT_FALSE(ShareList().Share(1).MountedBeforeSleep);
  EXPECT_TRUE(ShareList().Share(2).MountedBeforeSleep);
  // Each whole disk: its volumes unmounted together, then the one eject.
  EXPECT_EQ(Disks.Requests, (QStringList{"unmount sdb whole", "unmount sdc whole"}));
  // Unmounting finishes asynchronously and each eject follows its unmount, so the event loop has
  // to run before the ejects can be seen.
  ASSERT_TRUE(PumpUntil([&] { return Results.size() == 2; }));
  EXPECT_EQ(Disks.Requests, (QStringList{"unmount sdb whole", "unmount sdc whole", "eject sdb", "eject sdc"}));
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Eject Removable device (/dev/sdb partition): Disk Ejected")));
  // The callback refers to local variables of this test and must not outlive them.
  SetUnMountEjectCallback(nullptr);

  // Both switched off: nothing is marked, nothing ejected.
  ShareList().Share(1).Mounted = true;
  // Default preferences have both options off. Share 1 is mounted by now, so only the setting can
  // keep it from being marked.
  Ports.Prefs = TSystemEventPreferences();
  Log.Clear();
  Control.SystemSleepCallback();
  EXPECT_FALSE(ShareList().Share(1).MountedBeforeSleep);
  EXPECT_EQ(Log.Texts(), (QStringList{"POWER STATE CHANGE - Your Mac is going to Sleep Mode.",
                                      "- Remount after wake up is not enabled", "- Eject USB on Sleep is not enabed"}));
}

TEST_F(main_SystemEvents_Control, EndedProcessClosesOnlyEnabledSessions)
{
  // A matching enabled session is closed on the spot, with its look and the menu refreshed. For a
  // disabled one the share is left as it is and a forced status update is asked for instead.
  const struct
  {
    bool Enabled, Notifications;
    QStringList Log;
    QStringList Calls;
  } Cases[] = {
      {true,
       true,
       {"Task got killed (PID: 4711) - Requesting Forced update", "Detected PID of \"Shell\" SSH session being "
                                                                  "killed/closed"},
       {"notify SSH Sesion closed|Shell|/tmp/shell", "look 1", "menu"}},
      {true,
       false,
       {"Task got killed (PID: 4711) - Requesting Forced update", "Detected PID of \"Shell\" SSH session being "
                                                                  "killed/closed"},
       {"look 1", "menu"}},
      {false, true, {"Task got killed (PID: 4711) - Requesting Forced update"}, {"forced update"}},
  };
  for (const auto& C : Cases) {
    ShareList().Clear();
    AddShare("Other", stSSH, true);
    // A second session with another process number, to show that only the matching one is closed.
    ShareList().Share(0).PID = 99;
    const qint32 i = AddShare("Shell", stSSH, true, C.Enabled);
    // A reference into the list, so the checks below see what the callback changed.
    TNetworkShare& S = ShareList().Share(i);
    S.PID = 4711;
    // A value other than -1, so that the reset on closing is visible.
    S.MountAttemptsLeft = 2;
    S.MountedPath = QStringLiteral("/tmp/shell");
    Ports.Prefs.ShowNotifications = C.Notifications;
    Log.Clear();
    Ports.Calls.clear();
    Control.ProcessKilledCallback(4711);
    EXPECT_EQ(Log.Texts(), C.Log) << C.Enabled;
    EXPECT_EQ(Ports.Calls, C.Calls) << C.Enabled;
    EXPECT_EQ(S.Mounted, !C.Enabled);
    EXPECT_EQ(S.PID, C.Enabled ? 0 : 4711);
    EXPECT_EQ(S.MountAttemptsLeft, C.Enabled ? -1 : 2);
    EXPECT_TRUE(ShareList().Share(0).Mounted);
  }
}

TEST_F(main_SystemEvents_Control, ScreenLockNetworkChangeAndVolumeEvents)
{
  // With this on, unlocking starts the mounts that waited for it; locking only stores the state.
  Ports.Prefs.MountWhenUnlocked = true;
  Control.ScreenLockCallback(true);
  EXPECT_TRUE(Ports.Locked);
  Control.ScreenLockCallback(false);
  EXPECT_FALSE(Ports.Locked);
  Ports.Prefs.MountWhenUnlocked = false;
  // The setting is off by now: the unlock is logged but adds no second "auto mount", so the one
  // entry expected below belongs to the first unlock.
  Control.ScreenLockCallback(false);
  EXPECT_EQ(Log.Texts(),
            (QStringList{"macOS System Notification: SCREEN LOCKED", "macOS System Notification: SCREEN UNLOCKED",
                         "macOS System Notification: SCREEN UNLOCKED"}));
  EXPECT_EQ(Ports.Calls, QStringList{"auto mount"});

  AddShare("Office", stSMB, false);
  ShareList().Share(0).AutoMountForceStop = true;
  AddShare("Wake", stWOL, false);
  ShareList().Share(1).AutoMountForceStop = true;
  Log.Clear();
  Ports.Calls.clear();
  // A network change gives each paused share a new chance, so both stop flags must be cleared,
  // that of the wake-on-LAN share included.
  Control.NetworkChangeCallback();
  EXPECT_EQ(Log.Texts().value(0), QStringLiteral("macOS System Notification: NETWORK CHANGE - Requesting status update "
                                                 "and Resetting AutoMount on Appear pause"));
  EXPECT_TRUE(Log.Entries.value(0).BlankLineBefore);
  EXPECT_EQ(Log.Texts().value(1), QStringLiteral("- Network Alias Lookup Request for All Shares"));
  // Two shares carry the name nas.local, but just one lookup is expected.
  EXPECT_EQ(Ports.Calls, (QStringList{"network info", "lookup nas.local"}));
  EXPECT_FALSE(ShareList().Share(0).AutoMountForceStop);
  EXPECT_FALSE(ShareList().Share(1).AutoMountForceStop);

  Log.Clear();
  Ports.Calls.clear();
  // Mounting and unmounting are handled alike: the path is logged in quotes and a forced update
  // follows.
  Control.SystemMountCallback(QStringLiteral("/media/STICK"));
  Control.SystemUnmountCallback(QStringLiteral("/media/my stick"));
  EXPECT_EQ(Log.Texts(),
            (QStringList{"System Mount Callback: \"/media/STICK\"", "System UnMount Callback: \"/media/my stick\""}));
  EXPECT_EQ(Ports.Calls, (QStringList{"forced update", "forced update"}));
}

// ---- The window: what start-up registers, and what shut-down ends.

struct main_SystemEvents_Window : ::testing::Test
{
  // The terminating flag is global like the share list, so both are reset before a window exists
  // and again after the test.
  main_SystemEvents_Window()
  {
    SetApplicationTerminating(false);
    ShareList().Clear();
  }
  ~main_SystemEvents_Window() override
  {
    ShareList().Clear();
    SetApplicationTerminating(false);
  }
  TemporaryHome Home;
  // The fakes are members and the window is a local of each test, so they are in place before
  // start-up and still there when the window goes.
  FakeVolumeWatch Volumes;
  FakeNetworkChangeWatcher Network;
  FakeSleepWakeSource Sleep;
  FakeScreenLockState Lock;
  RecordingLogSink Log;

  void Start(TVelkaro& Form)
  {
    // Answers any question with No. It has to be set before FormCreate, or a dialog at start-up
    // could wait for a user.
    Form.ShowMessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) { return mrNo; };
    Form.FormCreate();
  }
  QStringList Registrations() const
  {
    QStringList R;
    // Keeps only the registration and lookup lines in their logged order, so other start-up
    // messages do not disturb the comparison.
    for (const QString& T : Log.Texts())
      if (T.startsWith(QLatin1String("- Registered:")) || T.startsWith(QLatin1String("- Not registered:")) ||
          T.startsWith(QLatin1String("- Network Alias Lookup Request for")))
        R << T;
    return R;
  }
};

TEST_F(main_SystemEvents_Window, StartUpRegistersEveryWatcherInOrder)
{
  // Set before start-up, because the window takes over the current state when it registers; the
  // last expected line and ScreenLocked both show it.
  Lock.Locked = true;
  TVelkaro Form;
  Start(Form);
  EXPECT_EQ(Registrations(),
            (QStringList{"- Registered: System Mount/Unmount Callback functions",
                         "- Registered: System Change Network Callback functions",
                         "- Registered: System Sleep/Wake Up Callback functions",
                         "- Registered: System PID Kernel Callback function",
                         "- Registered: Network Alias Lookup Thread", "- Network Alias Lookup Request for All Shares",
                         "- Registered: Screen Lock/Unlock Callback function (Current State: Locked)"}));
  EXPECT_TRUE(Form.ScreenLocked);
  EXPECT_TRUE(Volumes.Watching());
  EXPECT_TRUE(Network.Watching());
  EXPECT_TRUE(Lock.Watching());
  // Two observers are attached at start-up, and both have to be gone after FormDestroy.
  EXPECT_EQ(Sleep.Observers(), 2);

  // Each source reaches its handler.
  Log.Clear();
  // The fakes are triggered at the source, so these checks cover the connection to the handlers
  // and not just the handlers.
  Volumes.Mount(QStringLiteral("/media/STICK"));
  Network.Change();
  // Start-up left the window locked, so the change to false is visible in ScreenLocked.
  Lock.Change(false);
  Sleep.Emit(SleepWakeSource::Event::WillSleep);
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("System Mount Callback: \"/media/STICK\"")));
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("macOS System Notification: NETWORK CHANGE - Requesting status "
                                                  "update and Resetting AutoMount on Appear pause")));
  EXPECT_FALSE(Form.ScreenLocked);
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("POWER STATE CHANGE - Your Mac is going to Sleep Mode.")));

  // Shut-down ends the volume, network and sleep watchers; what still arrives does nothing.
  Form.FormDestroy();
  EXPECT_FALSE(Volumes.Watching());
  EXPECT_FALSE(Network.Watching());
  EXPECT_EQ(Sleep.Observers(), 0);
  Log.Clear();
  // The screen lock is tested by its effect: a change sent after shut-down must neither set
  // ScreenLocked nor write a log line.
  Lock.Change(true);
  EXPECT_FALSE(Form.ScreenLocked);
  EXPECT_TRUE(Log.Texts().filter(QStringLiteral("SCREEN")).isEmpty());
}

TEST_F(main_SystemEvents_Window, AWatcherThatCannotStartDoesNotStopTheOthers)
{
  // Each of the four sources fails in its own way, and the reason appears in brackets in the log.
  // The process watch and the lookup thread do not depend on them and still register, in the same
  // order as before.
  Volumes.Present = false;
  Network.Present = false;
  Sleep.Present = false;
  Lock.Present = false;
  TVelkaro Form;
  Start(Form);
  EXPECT_EQ(Registrations(),
            (QStringList{"- Not registered: System Mount/Unmount Callback functions (no mount table here)",
                         "- Not registered: System Change Network Callback functions (netlink socket: Permission "
                         "denied)",
                         "- Not registered: System Sleep/Wake Up Callback functions (logind does not answer on the "
                         "system bus)",
                         "- Registered: System PID Kernel Callback function",
                         "- Registered: Network Alias Lookup Thread", "- Network Alias Lookup Request for All Shares",
                         "- Not registered: Screen Lock/Unlock Callback function, no screen locker reports here "
                         "(Current State: Unlocked)"}));
  // Shut-down must also cope with watchers that never started.
  Form.FormDestroy();
}

TEST_F(main_SystemEvents_Window, TrayItemsEjectForReal)
{
  // Declared before the window, so that the mount table and the disks outlive it.
  FakeMountTable Table;
  FakeDiskArbitration Disks;
  Disks.AddDisk("sdb", {"sdb1"}, true);
  MountEntry E;
  E.From = QStringLiteral("/dev/sdb1");
  E.MountPoint = QStringLiteral("/media/stick");
  Table.SetEntries({E});
  TVelkaro Form;
  Start(Form);
  Log.Clear();
  // Goes through the menu action itself, so the path from the tray item to the disk request is
  // covered.
  Form.Tray->MenuItem_unmountAllUSB->trigger();
  EXPECT_TRUE(PumpUntil([&] { return Log.Texts().contains(QStringLiteral("- Eject requested for /dev/sdb")); }));
  // The request is logged first and the result only once unmount and eject are done, hence the
  // second wait.
  ASSERT_TRUE(PumpUntil([&] { return Log.Texts().filter(QStringLiteral("- Eject Removable device")).size() == 1; }));
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Eject Removable device (/dev/sdb partition): Disk Ejected")));

  Log.Clear();
  Form.Tray->MenuItem_unmountAll->trigger();
  // Waits for the eject to finish so that the log is complete before it is copied.
  PumpUntil([&] { return Log.Texts().filter(QStringLiteral("- Eject Removable device")).size() == 1; });
  const QStringList T = Log.Texts();
  const qsizetype Unmount = T.indexOf(QStringLiteral("- Executing Unmount for All shares and close all SSH sessions"));
  const qsizetype Eject = T.indexOf(QStringLiteral("- Eject requested for /dev/sdb"));
  // indexOf gives -1 for a missing line. With Unmount at 0 or above, the next check also proves
  // that the eject line exists and that shares are unmounted before disks are ejected.
  EXPECT_GE(Unmount, 0);
  EXPECT_GT(Eject, Unmount);
  Form.FormDestroy();
}

} // namespace
