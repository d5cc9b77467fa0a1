// The retry timer and automatic mounting at start-up, on network change and for
// watched servers.

#include "MountControlFixture.h"

namespace {

// Drives the retry pass by a fake clock. A test either asks for a mount and ticks until the share
// falls due, or sets MountAttemptsLeft and LastMountAttempt by hand and calls MountAttemptTimer
// once. What happened is then read from the fake ports and the log.
class vlk_MountControl_Retry : public MountControlFixture
{
protected:
  // One tick of the timer, 30 seconds after the last one.
  void Tick()
  {
    // The clock has to move before the pass runs, because the pass judges a share by the time
    // since its LastMountAttempt. A tick is half the wait, so a share is due on the second tick
    // after an attempt.
    Time.Advance(30000);
    Control.MountAttemptTimer();
  }
  // Log lines are compared as whole entries, so this text must equal the logged one character for
  // character.
  const QString Quit =
      QStringLiteral("- RETRY MOUNT TIMER: Quiting, nothing left to retry, and no Fallback servers left either");
  // The entry in which a pass gives its counts. It is one log entry with line feeds inside, not
  // three: Summary(1, 0) stands for one share to retry and no fallback server.
  static QString Summary(int Retries, int Fallbacks)
  {
    return QStringLiteral("- RETRY MOUNT TIMER: \n  - Mount retries:   %1\n  - Fallbackservers: %2")
        .arg(Retries)
        .arg(Fallbacks);
  }
};
// Adds nothing to the fixture; it only gives these tests a suite name of their own. They call the
// automatic mounting directly and need no ticks.
class vlk_MountControl_AutoMount : public MountControlFixture
{
};

// Follows one request through both its attempts. The request takes the first and leaves 1, the
// retry after a minute leaves 0, and the pass a minute after that finds none left, gives up and
// tells the user once.
TEST_F(vlk_MountControl_Retry, FailingShareIsRetriedThenGivenUp)
{
  TNetworkShare S = MakeShare(QStringLiteral("Nas"));
  S.MountAttempts = 2;
  Add(S);
  Control.RequestMountAt(0); // the mount thread fails: no report marks it mounted
  ASSERT_TRUE(Ports.TimerOn);
  EXPECT_EQ(MountedTitles().size(), 1);

  Tick(); // 31 s after the attempt: not due, the timer keeps running
  EXPECT_TRUE(Ports.TimerOn);
  EXPECT_EQ(MountedTitles().size(), 1);

  Log.Clear();
  Tick(); // 61 s
  // The counts come before the request in the log: the pass settles what is due first and asks for
  // the mounts afterwards.
  EXPECT_TRUE(LoggedInOrder(
      {Summary(1, 0), QStringLiteral("Mount requested for: \"Nas\""), QStringLiteral("- Thread started")}));
  EXPECT_EQ(MountedTitles().size(), 2);
  // 0 is not -1. The request is still open and its last attempt has yet to be judged; -1 stands
  // for no request at all.
  EXPECT_EQ(At(0).MountAttemptsLeft, 0);

  Tick();
  Log.Clear();
  Tick(); // a minute after the second attempt: used up
  // Giving up has a fixed order: the failure is logged, the timer stopped, and the list of watched
  // servers rebuilt last.
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Mounting failed for \"Nas\""),
                             QStringLiteral("- RETRY MOUNT TIMER: Stopping timer"), Quit,
                             QStringLiteral("- Updating \"Mount onAppear\" list")}));
  EXPECT_FALSE(Ports.TimerOn);
  EXPECT_FALSE(Ports.RetryLabel);
  ASSERT_EQ(Ports.Notifications.size(), 1);
  EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("Mount attempt Failed"));
  EXPECT_EQ(Ports.Notifications[0].Comment, QStringLiteral("Mount attempt(s) failed"));
  // Back to the values MakeShare gives a share with no request running, so later passes leave it
  // alone.
  EXPECT_EQ(At(0).MountAttemptsLeft, -1);
  EXPECT_EQ(At(0).LastMountAttempt, 0);
  EXPECT_EQ(MountedTitles().size(), 2);
}

// One row of the fallback test. Lines holds the entries expected ahead of the pass's counts,
// Requested the titles for which a mount thread was asked, and Comment the text of the single
// notification.
struct FallbackCase
{
  const char* Name;
  bool FallbackFirst;
  bool FallbackEnabled;
  QStringList Lines;
  QStringList Requested;
  QString Comment;
};

TEST_F(vlk_MountControl_Retry, UsedUpShareHandsOverToItsFallback)
{
  // The rows differ in whether the fallback is enabled and where it stands in the list. In
  // FirstNode it has index 0, which must count as a found server and not as none.
  const FallbackCase Cases[] = {{"Enabled",
                                 false,
                                 true,
                                 {QStringLiteral("- Fallback call added for \"Nas\""),
                                  QStringLiteral("- Mounting \"Nas\" failed, trying fallback server \"Backup\"")},
                                 {QStringLiteral("Backup")},
                                 QStringLiteral("Trying fallback server")},
                                {"FirstNode",
                                 true,
                                 true,
                                 {QStringLiteral("- Fallback call added for \"Nas\"")},
                                 {QStringLiteral("Backup")},
                                 QStringLiteral("Trying fallback server")},
                                {"Disabled",
                                 false,
                                 false,
                                 {QStringLiteral("- Skipping Inactive Fallback Server (Backup)")},
                                 {},
                                 QStringLiteral("Mount attempt(s) failed")}};
  for (const FallbackCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The share list belongs to the whole program and the fakes keep their records, so each row
    // has to empty them or it would see the rows before it.
    ShareList().Clear();
    Log.Clear();
    Ports.MountThreads.clear();
    Ports.Notifications.clear();
    TNetworkShare B = MakeShare(QStringLiteral("Backup"));
    B.Enabled = C.FallbackEnabled;
    TNetworkShare S = MakeShare(QStringLiteral("Nas"));
    S.UseFallbackServer = true;
    // The link is the GUID, not a position, which is why the fallback may be added before or after
    // the share that uses it.
    S.FallbackServerGUID = B.ShareGUID;
    // With 0 left and the last attempt 61 seconds ago the share is used up and due for judgement,
    // without the ticks that would normally lead there.
    S.MountAttemptsLeft = 0;
    S.LastMountAttempt = Ago(61000);
    if (C.FallbackFirst) {
      Add(B);
      Add(S);
    } else {
      Add(S);
      Add(B);
    }
    Ports.TimerOn = true;
    Control.MountAttemptTimer();
    QStringList Lines = C.Lines;
    // The pass counts one fallback in all three rows, the disabled one included: it is skipped
    // with its own line but still makes the count 1.
    Lines << Summary(0, 1);
    EXPECT_TRUE(LoggedInOrder(Lines));
    EXPECT_EQ(MountedTitles(), C.Requested);
    ASSERT_EQ(Ports.Notifications.size(), 1);
    EXPECT_EQ(Ports.Notifications[0].Comment, C.Comment);
  }
}

// Each row changes one thing in a share that is otherwise due, so a wrong result points to one
// condition. The wait lies between 59 seconds, not retried, and 61 seconds, retried.
TEST_F(vlk_MountControl_Retry, WhoIsRetried)
{
  const struct
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Set;
    bool Retried;
  } Cases[] = {{"Due", [](TNetworkShare&) {}, true},
               {"Disabled", [](TNetworkShare& S) { S.Enabled = false; }, false},
               {"Paused", [](TNetworkShare& S) { S.AutoMountForceStop = true; }, false},
               {"Mounted", [](TNetworkShare& S) { S.Mounted = true; }, false},
               {"Script", [](TNetworkShare& S) { S.ShareType = stScript; }, false},
               {"WakeOnLAN", [](TNetworkShare& S) { S.ShareType = stWOL; }, true},
               {"NoRequest", [](TNetworkShare& S) { S.MountAttemptsLeft = -1; }, false},
               {"WithinTheMinute", [&](TNetworkShare& S) { S.LastMountAttempt = Ago(59000); }, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"));
    S.MountAttemptsLeft = 2;
    S.LastMountAttempt = Ago(61000);
    // The change comes after the common values, so that a row can replace them, and before Add.
    C.Set(S);
    Add(S);
    Ports.TimerOn = true;
    Control.MountAttemptTimer();
    EXPECT_EQ(Logged(QStringLiteral("Mount requested for: \"Nas\"")), C.Retried);
  }
}

// When the attempts are used up, the pass pings the server of a share that mounts on appear. If it
// answers, the server is there and the share itself fails, so the share is paused; otherwise it
// would be mounted again and again. If it is silent, watching goes on.
TEST_F(vlk_MountControl_Retry, ServerUpButShareFailsPausesMountOnAppear)
{
  TNetworkShare S = MakeShare(QStringLiteral("Nas"));
  S.AutoMountOptions = {amOnServerAppear};
  S.MountAttemptsLeft = 0;
  S.LastMountAttempt = Ago(61000);
  Add(S);
  Ports.Prefs.FastPing = 1;
  // Builds the list before the pass, so that its change from one server to none can be seen.
  Control.UpdateMountOnAppearList();
  EXPECT_EQ(Ports.WatchedServers, QStringLiteral("nas.local"));
  Control.MountAttemptTimer();
  EXPECT_EQ(Ports.Pings, QStringList{QStringLiteral("nas.local 1 1")});
  EXPECT_TRUE(At(0).AutoMountForceStop);
  EXPECT_TRUE(Logged(QStringLiteral("- Mount of server appears: Temporary disable mount on appear for nas.local")));
  EXPECT_EQ(Ports.WatchedServers, QString());

  // A server that does not answer keeps it watched.
  At(0).AutoMountForceStop = false;
  // The first pass closed the request, so the counters have to be set again to make the share used
  // up and due once more.
  At(0).MountAttemptsLeft = 0;
  At(0).LastMountAttempt = Ago(61000);
  Ports.PingAnswer = [](const QString&, int) { return false; };
  Control.MountAttemptTimer();
  EXPECT_FALSE(At(0).AutoMountForceStop);
  EXPECT_EQ(Ports.WatchedServers, QStringLiteral("nas.local"));
}

// The ping before the mount fails, so the request ends early and leaves no timer behind to retry
// it.
TEST_F(vlk_MountControl_Retry, OfflineShareStartsNoTimer)
{
  TNetworkShare S = MakeShare(QStringLiteral("Nas"));
  S.PingBeforeMount = true;
  Add(S);
  Ports.PingAnswer = [](const QString&, int) { return false; };
  Control.RequestMountAt(0);
  EXPECT_FALSE(Ports.TimerOn);
  EXPECT_FALSE(Logged(QStringLiteral("- RETRY MOUNT TIMER: Started 1 minute timer for remount attempts")));
}

// Only enabled, unmounted, unpaused shares marked for mounting on appear are listed. Two shares on
// one server give two equal lines: duplicates are kept, with a line feed between entries and none
// at the end.
TEST_F(vlk_MountControl_Retry, WatchedServerList)
{
  const struct
  {
    QString URL;
    std::function<void(TNetworkShare&)> Set;
  } Shares[] = {{QStringLiteral("a.local"), [](TNetworkShare&) {}},
                {QStringLiteral("b.local"), [](TNetworkShare& S) { S.Mounted = true; }},
                {QStringLiteral("c.local"), [](TNetworkShare& S) { S.Enabled = false; }},
                {QStringLiteral("d.local"), [](TNetworkShare& S) { S.AutoMountForceStop = true; }},
                {QStringLiteral("e.local"), [](TNetworkShare& S) { S.AutoMountOptions = {amAtStartup}; }},
                {QStringLiteral("a.local"), [](TNetworkShare&) {}}};
  for (const auto& D : Shares) {
    TNetworkShare S = MakeShare(QStringLiteral("S"));
    S.URL = D.URL;
    S.AutoMountOptions = {amOnServerAppear};
    D.Set(S);
    Add(S);
  }
  Control.UpdateMountOnAppearList();
  EXPECT_EQ(Ports.WatchedServers, QStringLiteral("a.local\na.local"));
  EXPECT_TRUE(Logged(QStringLiteral("- Updating \"Mount onAppear\" list")));
}

TEST_F(vlk_MountControl_AutoMount, AtStartup)
{
  TNetworkShare On = MakeShare(QStringLiteral("On"));
  On.AutoMountOptions = {amAtStartup};
  // A pause does not hold a share back at start-up: this one is still requested below.
  On.AutoMountForceStop = true;
  TNetworkShare Off = MakeShare(QStringLiteral("Off"));
  Off.AutoMountOptions = {amAtStartup};
  Off.Enabled = false;
  TNetworkShare Sep = MakeShare(QStringLiteral("Sep"), stSeparator);
  Sep.AutoMountOptions = {amAtStartup};
  Add(On);
  Add(Off);
  Add(Sep);
  // The stored network state says down while the quick check says up; the run has to correct the
  // stored value.
  Ports.StatusNetworkActiveValue = false;
  Ports.NetworkUp = true;

  Control.AutoMountAtStartup();

  EXPECT_TRUE(Ports.StatusNetworkActiveValue);
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Processing Auto mounts that should mount at Startup"),
                             QStringLiteral("- Quick network check: Network available"),
                             QStringLiteral("Mount requested for: \"On\""),
                             QStringLiteral("- Auto mounts requested for 1 defined share")}));
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("On")});
  EXPECT_FALSE(Control.JustStarted);
}

TEST_F(vlk_MountControl_AutoMount, AtStartupClosingLines)
{
  Ports.NetworkUp = false;
  Control.AutoMountAtStartup();
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Quick network check: No network vailable"),
                             QStringLiteral("- No auto mount shares defined (Application just started)")}));
  Log.Clear();
  // The first run has cleared JustStarted, so the same empty list now gets the other closing line.
  Control.AutoMountAtStartup();
  EXPECT_TRUE(Logged(QStringLiteral("- No auto mount shares defined or all are already mounted")));

  // The plural is checked here and the singular in AtStartup. The quick check still finds no
  // network, and the requests are counted all the same.
  for (int n : {2, 3}) {
    ShareList().Clear();
    for (int i = 0; i < n; ++i) {
      TNetworkShare S = MakeShare(QStringLiteral("S%1").arg(i));
      S.AutoMountOptions = {amAtStartup};
      Add(S);
    }
    Log.Clear();
    Control.AutoMountAtStartup();
    EXPECT_TRUE(Logged(QStringLiteral("- Auto mounts requested for %1 defined shares").arg(n)));
  }
}

TEST_F(vlk_MountControl_AutoMount, AtStartupWhileLocked)
{
  TNetworkShare S = MakeShare(QStringLiteral("On"));
  S.AutoMountOptions = {amAtStartup};
  Add(S);
  Ports.Prefs.MountWhenUnlocked = true;
  Ports.Locked = true;
  Control.AutoMountAtStartup();
  // The whole log is compared, so these two lines are all there is: the run leaves before the
  // network check and before any request.
  EXPECT_EQ(Log.Texts(), (QStringList{QStringLiteral("- Processing Auto mounts that should mount at Startup"),
                                      QStringLiteral("Screen is Locked: Exiting AutoMount on Startup")}));
  EXPECT_TRUE(Log.Entries[1].BlankLineBefore);
  // A run stopped by the lock does not use up the start: JustStarted is cleared only by one that
  // goes through.
  EXPECT_TRUE(Control.JustStarted);
  EXPECT_TRUE(Ports.MountThreads.isEmpty());
}

// Shares marked for network changes are requested if they are enabled, unmounted and not tied to
// another gateway. MAC addresses match whatever their case and separator: aa-bb-cc-00-00-01 is
// AA:BB:CC:00:00:01. Scripts are mounted here, though the retry pass leaves them out.
TEST_F(vlk_MountControl_AutoMount, OnNetworkChange)
{
  Ports.Results.GatewayMAC = QStringLiteral("AA:BB:CC:00:00:01");
  const struct
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Set;
    bool Requested;
  } Cases[] = {
      {"AnyNetwork", [](TNetworkShare&) {}, true},
      {"ThisGateway", [](TNetworkShare& S) { S.AutoMountGatewayMAC = QStringLiteral("aa-bb-cc-00-00-01"); }, true},
      {"OtherGateway", [](TNetworkShare& S) { S.AutoMountGatewayMAC = QStringLiteral("11:22:33:44:55:66"); }, false},
      {"Disabled", [](TNetworkShare& S) { S.Enabled = false; }, false},
      {"Mounted", [](TNetworkShare& S) { S.Mounted = true; }, false},
      {"NotMarked", [](TNetworkShare& S) { S.AutoMountOptions = {amAtStartup}; }, false},
      {"Script", [](TNetworkShare& S) { S.ShareType = stScript; }, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"));
    S.AutoMountOptions = {amOnNetworkChange};
    C.Set(S);
    Add(S);
    Control.AutoMountOnNetworkChange();
    EXPECT_EQ(Logged(QStringLiteral("Mount requested for: \"Nas\"")), C.Requested);
    EXPECT_TRUE(Logged(C.Requested ? QStringLiteral("- Auto mounts requested for 1 defined share")
                                   : QStringLiteral("- No auto mount shares defined")));
  }

  // The share of the last row is still in the list and would be requested, so it is the lock alone
  // that stops this run.
  Log.Clear();
  Ports.Prefs.MountWhenUnlocked = true;
  Ports.Locked = true;
  Control.AutoMountOnNetworkChange();
  EXPECT_EQ(Log.Texts(), (QStringList{QStringLiteral("- Processing AutoMount on Network change"),
                                      QStringLiteral("- Screen is locked, exiting AutoMount on Network change")}));
}

// The last attempt's reason goes with the notification that the attempts are used up;
// an attempt that failed without a known reason, or a later one without failure, clears it.
TEST_F(vlk_MountControl_Retry, UsedUpAttemptsTellTheLastReason)
{
  const struct
  {
    QStringList Reasons; // of the attempts' threads, in order
    QString Comment;
  } Cases[] = {
      {{QStringLiteral("Wrong password")}, QStringLiteral("Mount attempt(s) failed: Wrong password")},
      {{QStringLiteral("Wrong password"), QStringLiteral("Connection refused")},
       QStringLiteral("Mount attempt(s) failed: Connection refused")},
      {{QStringLiteral("Wrong password"), QString()}, QStringLiteral("Mount attempt(s) failed")},
  };
  for (const auto& Case : Cases) {
    ShareList().Clear();
    Ports.Notifications.clear();
    TNetworkShare S = MakeShare(QStringLiteral("Nas"));
    // The request itself uses the only attempt, so the next judgement is the final one.
    S.MountAttempts = 1;
    Add(S);
    Control.RequestMountAt(0);
    // The thread reports are given by hand. Each one replaces the reason before it, and an empty
    // reason wipes it, so only the last entry of a row can reach the notification.
    for (const QString& Reason : Case.Reasons) {
      Control.MountThreadStarted(S.ShareGUID);
      Control.MountThreadEnded(S.ShareGUID, Reason);
    }
    Tick();
    Tick();
    Tick();
    // Three ticks go past the minute, and exactly one notification shows that the extra pass does
    // not report the failure again.
    ASSERT_EQ(Ports.Notifications.size(), 1) << qPrintable(Case.Comment);
    EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("Mount attempt Failed"));
    EXPECT_EQ(Ports.Notifications[0].Comment, Case.Comment);
  }
}

} // namespace
