// Mount and unmount requests: the checks, their counters, the waits and fallbacks.

#include "MountControlFixture.h"

namespace {

// An empty derived fixture adds no state. Its name becomes the suite name in the test output and
// in filters, while the ports, the log, the runner and the clock come from MountControlFixture,
// which googletest builds anew for each test.
class vlk_MountControl_Request : public MountControlFixture
{
};
class vlk_MountControl_Unmount : public MountControlFixture
{
};

// These texts are compared with the log word for word, including dashes, line breaks and spacing,
// so a change of wording in the mount code has to be made here as well.
const QString Denied_NoAttempts = QStringLiteral("- Request denied: No mount attempts left");
const QString Denied_Stop = QStringLiteral(
    "- Request denied: Manual unmount temporary disabled \"mount on appear\".\n  (manual mount, network change or "
    "restart of application will restore \"mount on appear\")");
const QString Denied_Network = QStringLiteral("- Request denied: No network available");
const QString Denied_Locked = QStringLiteral("- Request denied: Screen Locked");
// This entry ends a request that comes less than 30 seconds after the last counted attempt.
// WithinSpacing uses 10000 ms and gets it, SpacingPassed uses 31000 ms and does not.
const QString Skipped =
    QStringLiteral("- Skipping this attempt, we have not reached threshold time yet (Fixed 30 seconds)");
const QString PingFailed = QStringLiteral("- Unable to Ping server. Server Offline? Aborting mount attempt");
const QString FallbackFound = QStringLiteral("- Fallback Server found (Backup)");

// Says how LastMountAttempt is judged after the request: Zero means the request was ended and
// reset, Now means a new attempt was counted, Unchanged means the old stamp was left alone.
enum class TLast { Zero, Now, Unchanged };

// One row of the table below. The rows fill it by position, so the order of the fields matters:
// with six bools in a row, two swapped values would still compile and quietly test something else.
struct RequestCase
{
  // Used as the last part of the test name, so it must be unique in the table and hold nothing but
  // letters, digits and underscores, as googletest demands.
  const char* Name;
  qint32 MountAttempts;
  // -1 means that no series of attempts is running, and the request then starts from
  // MountAttempts: 3 allowed and -1 before gives 2 after. 0 means the series is used up, which
  // denies the request and puts the value back to -1.
  qint32 LeftBefore;
  qint64 LastAgoMS; // -1: no last attempt
  // A request denied for this reason leaves the flag set and does not go on to the fallback
  // server. TemporaryStopStays has a fallback configured and still expects no thread.
  bool ForceStop;
  bool Network;
  // A locked screen denies the request just when this preference is set too. ScreenLocked has both
  // and is denied; LockedWithoutPreference has the lock alone and mounts.
  bool MountWhenUnlocked;
  bool Locked;
  bool PingFails;
  bool Fallback;
  // Entries that must turn up in this order. A row names the ones that matter to it, and other
  // entries may stand between them.
  QStringList Lines;
  // Counter of the main share, not of the backup. After a hand-over to the fallback it is -1,
  // since that ends the main share's own series.
  qint32 LeftAfter;
  TLast LastAfter;
  bool ForceStopAfter;
  QStringList Threads; // titles of the mount threads started
};

class vlk_MountControl_RequestMount : public MountControlFixture, public ::testing::WithParamInterface<RequestCase>
{
};

// Builds a main share and a backup from the row, sends one request for the main share, then checks
// the log, the main share's counters and the threads started. The main share always has its ping
// switched on, so each request that gets that far has to pass it.
TEST_P(vlk_MountControl_RequestMount, ChecksCountersAndOutcome)
{
  const RequestCase& C = GetParam();
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  S.MountAttempts = C.MountAttempts;
  S.MountAttemptsLeft = C.LeftBefore;
  // A negative age becomes the stored value 0, which the log shows as "n/a". Other ages are
  // counted back from the test clock.
  S.LastMountAttempt = C.LastAgoMS < 0 ? 0 : Ago(C.LastAgoMS);
  S.AutoMountForceStop = C.ForceStop;
  S.PingBeforeMount = true;
  TNetworkShare B = MakeShare(QStringLiteral("Backup"));
  if (C.Fallback) {
    S.UseFallbackServer = true;
    // Only the GUID links the two shares, so it can be set before either of them is in the list.
    S.FallbackServerGUID = B.ShareGUID;
  }
  const qint32 Index = Add(S);
  // The backup is in the list in each row, also where no fallback is set. A mount of it by mistake
  // would then show up in the list of threads.
  Add(B);
  // Taken from the local record before the request, because the request changes the entry in the
  // list and the old stamp could not be read from there afterwards.
  const double LastBefore = S.LastMountAttempt;
  Ports.StatusNetworkActiveValue = C.Network;
  Ports.Prefs.MountWhenUnlocked = C.MountWhenUnlocked;
  Ports.Locked = C.Locked;
  // The failure is tied to the main host. In PingFailsFallsBack the main share has to fail while a
  // ping to the backup, should there be one, still succeeds.
  Ports.PingAnswer = [&](const QString& Host, int) { return !(C.PingFails && Host == QStringLiteral("main.local")); };

  Control.RequestMount(At(Index));

  EXPECT_TRUE(LoggedInOrder(C.Lines));
  // Looked up again after the request, so the checks read what the request left in the list and
  // not the local record S, which it never touches.
  const TNetworkShare& After = At(Index);
  EXPECT_EQ(After.MountAttemptsLeft, C.LeftAfter);
  switch (C.LastAfter) {
  case TLast::Zero:
    EXPECT_EQ(After.LastMountAttempt, 0);
    break;
  case TLast::Unchanged:
    EXPECT_DOUBLE_EQ(After.LastMountAttempt, LastBefore);
    break;
  // The rows that end here use the default delay of 1 second, and waiting moves the test clock. A
  // stamp set before the delay is therefore 1000 ms old by now; one set after it would be 0 ms old
  // and fail.
  case TLast::Now:
    // Stamped when the attempt was counted, before the mount delay.
    EXPECT_NEAR(After.LastMountAttempt, Ago(1000), 1e-9);
    break;
  }
  EXPECT_EQ(After.AutoMountForceStop, C.ForceStopAfter);
  // Compares the whole list, so an extra thread fails the row just as a missing one does.
  EXPECT_EQ(MountedTitles(), C.Threads);
  // The retry timer follows the threads: it must be on when a thread was started, for the main
  // share or the backup, and off when the request ended without one.
  EXPECT_EQ(Ports.TimerOn, !C.Threads.isEmpty());
}

const QString Started = QStringLiteral("- Thread started");

// The rows follow the checks of a request. A denial for lack of attempts, network or an unlocked
// screen resets the counters to -1 and 0. A skip for spacing keeps them, 2 staying 2, unless a
// fallback takes over. The attempt is counted before the ping: in PingFailsKeepsCount, -1 becomes
// 2 although no thread starts, and the fresh stamp makes the next automatic request wait. With a
// fallback, the same failure ends at -1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Table, vlk_MountControl_RequestMount,
    ::testing::Values(RequestCase{"Fresh",
                                  3,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {QStringLiteral("- Max Attempts  = 3\n  Attempts Left = -1\n  Last Attempt  = n/a"),
                                   QStringLiteral("- Doing default short mount delay (1 second)"),
                                   QStringLiteral("- Starting mount background task"), Started,
                                   QStringLiteral("- Mount attempts left: 2")},
                                  2,
                                  TLast::Now,
                                  false,
                                  {QStringLiteral("Main")}},
                      RequestCase{"FreshSingleAttempt",
                                  1,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {Started},
                                  0,
                                  TLast::Now,
                                  false,
                                  {QStringLiteral("Main")}},
                      RequestCase{"NoAttemptsLeft",
                                  3,
                                  0,
                                  90000,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {Denied_NoAttempts},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {}},
                      RequestCase{"NoAttemptsLeftFallsBack",
                                  3,
                                  0,
                                  90000,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  true,
                                  {Denied_NoAttempts, FallbackFound, QStringLiteral("Mount requested for: \"Backup\"")},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {QStringLiteral("Backup")}},
                      RequestCase{"TemporaryStopStays",
                                  3,
                                  -1,
                                  -1,
                                  true,
                                  true,
                                  false,
                                  false,
                                  false,
                                  true,
                                  {Denied_Stop},
                                  -1,
                                  TLast::Zero,
                                  true,
                                  {}},
                      RequestCase{"NoNetwork",
                                  3,
                                  2,
                                  90000,
                                  false,
                                  false,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {Denied_Network},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {}},
                      RequestCase{"ScreenLocked",
                                  3,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  true,
                                  true,
                                  false,
                                  false,
                                  {Denied_Locked},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {}},
                      RequestCase{"LockedWithoutPreference",
                                  3,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  false,
                                  true,
                                  false,
                                  false,
                                  {Started},
                                  2,
                                  TLast::Now,
                                  false,
                                  {QStringLiteral("Main")}},
                      RequestCase{"WithinSpacing",
                                  3,
                                  2,
                                  10000,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {Skipped},
                                  2,
                                  TLast::Unchanged,
                                  false,
                                  {}},
                      RequestCase{"WithinSpacingFallsBack",
                                  3,
                                  2,
                                  10000,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  true,
                                  {Skipped, FallbackFound},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {QStringLiteral("Backup")}},
                      RequestCase{"SpacingPassed",
                                  3,
                                  2,
                                  31000,
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  {QStringLiteral("- Mount attempts left: 1")},
                                  1,
                                  TLast::Now,
                                  false,
                                  {QStringLiteral("Main")}},
                      RequestCase{"PingFailsKeepsCount",
                                  3,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  false,
                                  false,
                                  true,
                                  false,
                                  {PingFailed},
                                  2,
                                  TLast::Now,
                                  false,
                                  {}},
                      RequestCase{"PingFailsFallsBack",
                                  3,
                                  -1,
                                  -1,
                                  false,
                                  true,
                                  false,
                                  false,
                                  true,
                                  true,
                                  {PingFailed, FallbackFound},
                                  -1,
                                  TLast::Zero,
                                  false,
                                  {QStringLiteral("Backup")}}),
    [](const ::testing::TestParamInfo<RequestCase>& I) { return std::string(I.param.Name); });

// Both requests are denied for lack of a network, yet the script of the first has run by then,
// which shows that it comes before the checks that can deny a request.
TEST_F(vlk_MountControl_Request, HeadLineSetApartAndScriptBeforeEveryCheck)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  S.UseScriptBefore = true;
  // The outer spaces are there to be kept: the log entry and the command line below both expect
  // the text untrimmed.
  S.ScriptBeforeMount = QStringLiteral("  echo before  ");
  Add(S);
  TNetworkShare Script = MakeShare(QStringLiteral("Job"), stScript);
  // An entry of type stScript ignores its before-script even when it is switched on. Its text must
  // not turn up among the runner's calls.
  Script.UseScriptBefore = true;
  Script.ScriptBeforeMount = QStringLiteral("echo never");
  Add(Script);
  Ports.StatusNetworkActiveValue = false; // both are denied

  Control.RequestMountAt(0);
  Control.RequestMountAt(1);

  ASSERT_FALSE(Log.Entries.isEmpty());
  EXPECT_EQ(Log.Entries[0].Text, QStringLiteral("Mount requested for: \"Main\""));
  // The blank line sets the head line of a request apart from what was logged earlier; the entries
  // that belong to the same request follow without one.
  EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
  EXPECT_FALSE(Log.Entries[1].BlankLineBefore);
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Run script before mount/action (not for Script ShareType)\n  Script: "
                                            "\"  echo before  \""),
                             Denied_Network}));
  // The complete list of calls is compared, so running "echo never" would fail here. The three
  // spaces after -c are the separator plus the two leading spaces of the script.
  EXPECT_EQ(Runner.CallLines(), QStringList{QStringLiteral("/bin/sh -c   echo before  ")});
}

// The first thread finds the timer off and switches it on, before the entry that reports the
// thread as started. The second finds it running and must leave it alone.
TEST_F(vlk_MountControl_Request, TimerEnabledByFirstThreadOnly)
{
  Add(MakeShare(QStringLiteral("One")));
  Add(MakeShare(QStringLiteral("Two")));
  Control.RequestMountAt(0);
  EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Starting mount background task"),
                             QStringLiteral("- RETRY MOUNT TIMER: Started 1 minute timer for remount attempts"),
                             QStringLiteral("- Enabled timer for potential extra mount attempts"), Started}));
  EXPECT_TRUE(Ports.RetryLabel);
  // Without this, the entry of the first request would still be in the log and the check after the
  // second request would find it.
  Log.Clear();
  Control.RequestMountAt(1);
  EXPECT_FALSE(Logged(QStringLiteral("- Enabled timer for potential extra mount attempts")));
  EXPECT_EQ(MountedTitles(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

// The thread works on its own copy of the share, so the copy has to be made after the request has
// tidied the path and counted the attempt. A copy made earlier would still hold "/data/" and the
// old counter.
TEST_F(vlk_MountControl_Request, ThreadGetsCopyAfterTheChecks)
{
  TNetworkShare S = MakeShare(QStringLiteral("Box"), stSSHFS);
  S.RemotePath = QStringLiteral("/data/");
  Add(S);
  Control.RequestMountAt(0);
  // Stops the test when there is no thread, since the lines below index into the list.
  ASSERT_EQ(Ports.MountThreads.size(), 1);
  EXPECT_EQ(Ports.MountThreads[0].RemotePath, QStringLiteral("/data"));
  // The request started without a series, so 3 allowed attempts less this one leaves 2, and the
  // copy already carries that number.
  EXPECT_EQ(Ports.MountThreads[0].MountAttemptsLeft, 2);
  // SSHFS and SSH ask the status thread for a report at once.
  EXPECT_TRUE(Ports.ForcedUpdate);
  EXPECT_TRUE(Logged(QStringLiteral("Thread - Calling for forced status update (only shows results if something "
                                    "changed)")));
}

// Each request takes at most one trailing slash off the path and writes the result back to the
// list: "/data//" becomes "/data/", then "/data", and then stays. It happens even though the
// missing network denies all three requests, so it comes before that check.
TEST_F(vlk_MountControl_Request, OneSlashPerRequest)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  S.RemotePath = QStringLiteral("/data//");
  Add(S);
  Ports.StatusNetworkActiveValue = false;
  Control.RequestMountAt(0);
  EXPECT_EQ(At(0).RemotePath, QStringLiteral("/data/"));
  Control.RequestMountAt(0);
  EXPECT_EQ(At(0).RemotePath, QStringLiteral("/data"));
  Control.RequestMountAt(0);
  EXPECT_EQ(At(0).RemotePath, QStringLiteral("/data"));
}

// A missing SSHFS binary ends the request before anything is counted. Unlike a denial for lack of
// network, it does not reset the counters either: 2 attempts left and the old stamp both stay as
// they were.
TEST_F(vlk_MountControl_Request, SSHFSMissing)
{
  TNetworkShare S = MakeShare(QStringLiteral("Box"), stSSHFS);
  S.MountAttemptsLeft = 2;
  // 90 seconds is well past the 30 second spacing, so the request is not skipped for that reason.
  S.LastMountAttempt = Ago(90000);
  const double Last = S.LastMountAttempt;
  Add(S);
  Ports.Sshfs = false;
  Control.RequestMountAt(0);
  EXPECT_TRUE(Logged(QStringLiteral("- ERROR: SSHFS mount attempt while SSHFS binary is missing")));
  ASSERT_EQ(Ports.Notifications.size(), 1);
  EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("ERROR Mounting SSHFS"));
  EXPECT_EQ(Ports.Notifications[0].Message, QStringLiteral("Box"));
  EXPECT_EQ(Ports.Notifications[0].Comment, QStringLiteral("Mount attempt aborted - SSHFS/OSXFuse missing"));
  EXPECT_EQ(At(0).MountAttemptsLeft, 2);
  EXPECT_DOUBLE_EQ(At(0).LastMountAttempt, Last);
  EXPECT_TRUE(Ports.MountThreads.isEmpty());

  // Same failure with notifications switched off: the list is emptied first, so anything found in
  // it afterwards would come from the second request.
  Ports.Notifications.clear();
  Ports.Prefs.ShowNotifications = false;
  Control.RequestMountAt(0);
  EXPECT_TRUE(Ports.Notifications.isEmpty());
}

// The share does not ask for a ping itself; the general preference is enough to cause one. The
// failed ping ends the request with one notification.
TEST_F(vlk_MountControl_Request, ServerOfflineNotification)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  Add(S);
  Ports.Prefs.AlwaysPingBeforeMount = true;
  Ports.Prefs.FastPing = 2;
  Ports.PingAnswer = [](const QString&, int) { return false; };
  Control.RequestMountAt(0);
  // Comparing the complete list shows that the host is pinged exactly once and that a failure is
  // not followed by a second try.
  EXPECT_EQ(Ports.Pings, QStringList{QStringLiteral("main.local 2 2")});
  ASSERT_EQ(Ports.Notifications.size(), 1);
  EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("Server Offline"));
  EXPECT_EQ(Ports.Notifications[0].Comment, QStringLiteral("Mount attempt aborted - Server ping failed"));
  // The attempt stays counted and no thread enables the retry timer.
  EXPECT_FALSE(Ports.TimerOn);
}

// A delay setting with the text and the wait expected for it. Seconds counts only when Use is
// true.
struct DelayCase
{
  bool Use;
  qint32 Seconds;
  const char* Line;
  qint32 WaitMS;
};

// The singular is used for exactly 1, so 0 gives "0 seconds". With the delay switched off, the
// configured 5 is ignored and the default wait of 1000 ms applies.
TEST_F(vlk_MountControl_Request, MountDelayTexts)
{
  const DelayCase Cases[] = {{true, 1, "- Doing a mount delay (1 second)", 1000},
                             {true, 5, "- Doing a mount delay (5 seconds)", 5000},
                             {true, 0, "- Doing a mount delay (0 seconds)", 0},
                             {false, 5, "- Doing default short mount delay (1 second)", 1000}};
  for (const DelayCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    // All cases run in one test and share one fixture, so the list, the log and the waits of the
    // case before have to go first.
    ShareList().Clear();
    Log.Clear();
    Ports.Waits.clear();
    TNetworkShare S = MakeShare(QStringLiteral("Main"));
    S.UseMountDelay = C.Use;
    S.MountDelay = C.Seconds;
    Add(S);
    Control.RequestMountAt(0);
    EXPECT_TRUE(Logged(QString::fromUtf8(C.Line)));
    // Exactly one wait is expected for each request. A delay of 0 is still passed on as a wait of
    // 0 ms and not left out.
    EXPECT_EQ(Ports.Waits, QList<qint32>{C.WaitMS});
  }
}

struct WakeCase
{
  const char* Name;
  int AnswerAt; // the ping call that answers first; 0 = none answers
  // Pings made by the wake-up loop alone. The ordinary ping before a mount comes after it and is
  // not included.
  qsizetype LoopPings;
  bool Offline;
};

// A Wake-on-LAN entry is woken, then pinged until it answers or 21 pings are used up. After the
// mount delay comes the ordinary ping, which decides whether the server counts as offline. Running
// out of loop pings does not end the request by itself.
TEST_F(vlk_MountControl_Request, WakeOnLANEntryWithWakeUpPings)
{
  const WakeCase Cases[] = {{"FirstPing", 1, 1, false},
                            {"ThirdPing", 3, 3, false},
                            {"LastOfLoop", 21, 21, false},
                            {"NeverAnswers", 0, 21, true}};
  for (const WakeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    Ports.Waits.clear();
    Ports.Pings.clear();
    Ports.WOLSends.clear();
    Ports.Notifications.clear();
    TNetworkShare S = MakeShare(QStringLiteral("Wake"), stWOL);
    S.URL = QStringLiteral("nas");
    S.PingBeforeMount = true;
    S.WOLMac = QStringLiteral("00:11:22:33:44:55");
    S.WOLBroadcast = QStringLiteral("127.255.255.255");
    S.WOLPort = 9;
    Add(S);
    // From the given call on, the server keeps answering. With AnswerAt 3, calls 1 and 2 fail,
    // call 3 ends the loop and call 4 passes the final ping. With 21, the last ping of the loop
    // just makes it.
    Ports.PingAnswer = [&](const QString&, int Call) { return C.AnswerAt > 0 && Call >= C.AnswerAt; };
    // The test clock runs on from case to case, so the time spent is measured as a difference.
    const qint64 Start = Time.MonotonicMS();

    Control.RequestMountAt(0);

    // One request sends the same wake-up twice.
    EXPECT_EQ(Ports.WOLSends, QStringList(2, QStringLiteral("00:11:22:33:44:55 127.255.255.255 9")));
    // The loop's pings, one second apart, the mount delay, then one more ping.
    EXPECT_EQ(Ports.Pings.size(), C.LoopPings + 1);
    // One second for each ping of the loop and one for the mount delay: an answer to the third
    // ping gives 4 waits, or 4000 ms on the test clock, and no answer at all gives 22.
    EXPECT_EQ(Ports.Waits, QList<qint32>(C.LoopPings + 1, 1000));
    EXPECT_EQ(Time.MonotonicMS() - Start, 1000 * (C.LoopPings + 1));
    EXPECT_TRUE(LoggedInOrder(
        {QStringLiteral("- Sending Wake On Lan to 00:11:22:33:44:55 / 127.255.255.255 port 9"),
         QStringLiteral("- Sending Wake On Lan (WOL):\n  * MAC address : 00:11:22:33:44:55\n  * Host        : nas\n  * "
                        "Broadcast   : 127.255.255.255\n  * Port number : 9"),
         QStringLiteral("- Pinging server nas (Ping count: %1)").arg(C.LoopPings),
         QStringLiteral("- Doing default short mount delay (1 second)")}));
    EXPECT_TRUE(Logged(QStringLiteral("- Pinging server nas (Ping count: 1)")));
    // The ordinary ping must not be logged with a count. With 3 loop pings, an entry for count 4
    // would mean that the loop ran on after the answer.
    EXPECT_FALSE(Logged(QStringLiteral("- Pinging server nas (Ping count: %1)").arg(C.LoopPings + 1)));
    EXPECT_EQ(Logged(PingFailed), C.Offline);
    EXPECT_EQ(Ports.NotificationTitles(), C.Offline ? QStringList{QStringLiteral("Server Offline")} : QStringList());
    // An entry of this type has nothing to mount, so no thread starts, whether the server answers
    // or not.
    EXPECT_TRUE(Ports.MountThreads.isEmpty());
  }
}

// A failed wake-up is logged but does not stop the request: the script set to run after it is
// still started. The script entry runs its own script by the same setting, without waking
// anything.
TEST_F(vlk_MountControl_Request, WakeOnLANFailuresAndScriptAfterWake)
{
  TNetworkShare S = MakeShare(QStringLiteral("Wake"), stWOL);
  S.WOLMac = QStringLiteral("00:11:22:33:44:55");
  S.WOLBroadcast = QStringLiteral("127.255.255.255");
  S.WOLPort = 9;
  S.UseAutoRunScript = true;
  S.AutoRunScript = QStringLiteral("echo woke");
  Add(S);
  TNetworkShare Job = MakeShare(QStringLiteral("Job"), stScript);
  Job.UseAutoRunScript = true;
  Job.AutoRunScript = QStringLiteral("echo job");
  Add(Job);
  Ports.WOLSucceeds = false;

  Control.RequestMountAt(0);
  Control.RequestMountAt(1);

  EXPECT_TRUE(LoggedInOrder({QStringLiteral(" --> Error sending WOL"), QStringLiteral("  !! Error sending WOL !!"),
                             QStringLiteral("- Script ShareType - Run script after WOL\n  Script: \"echo woke\""),
                             QStringLiteral("- Script ShareType - Run script for ShareType Script\n  Script: \"echo "
                                            "job\"")}));
  EXPECT_EQ(Runner.CallLines(),
            (QStringList{QStringLiteral("/bin/sh -c echo woke"), QStringLiteral("/bin/sh -c echo job")}));
  // Only the Wake-on-LAN entry wakes anything.
  EXPECT_EQ(Ports.WOLSends.size(), 2);
  EXPECT_TRUE(Ports.MountThreads.isEmpty());
  // The timer is switched on together with a mount thread, and neither entry starts one.
  EXPECT_FALSE(Ports.TimerOn);
}

// An ordinary share can be woken before its mount too. The wake-up is sent twice as well, but the
// request goes on to its single ping and the thread.
TEST_F(vlk_MountControl_Request, WakeOnLANBeforeAMount)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  S.WakeOnLAN = true;
  S.PingBeforeMount = true;
  S.WOLMac = QStringLiteral("00:11:22:33:44:55");
  Add(S);
  Control.RequestMountAt(0);
  EXPECT_EQ(Ports.WOLSends.size(), 2);
  // No wake-up loop for a share that is not a Wake-on-LAN entry: just the one ping.
  EXPECT_EQ(Ports.Pings.size(), 1);
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("Main")});
}

struct FallbackCase
{
  const char* Name;
  int Target; // 0: the first node, 1: a disabled share, 2: an unknown identity, 3: none set
  QString Line;
  QStringList Threads;
};

// Each case sends the main share to its fallback by denying it for lack of attempts, then varies
// what the stored GUID points to. Only an existing, enabled share is mounted; the others end with
// an entry that names the reason.
TEST_F(vlk_MountControl_Request, FallbackTargets)
{
  const FallbackCase Cases[] = {
      {"FirstNode", 0, QStringLiteral("- Fallback Server found (First)"), {QStringLiteral("First")}},
      {"Disabled", 1, QStringLiteral("- Skipping Inactive Fallback Server (Off)"), {}},
      {"Unknown", 2, QStringLiteral("- Skipping invalid Fallback Server (GUID invalid)"), {}},
      {"NoneSet", 3, QStringLiteral("- No Fallbackserver defined or activated"), {}}};
  for (const FallbackCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    Ports.MountThreads.clear();
    TNetworkShare First = MakeShare(QStringLiteral("First"));
    TNetworkShare Off = MakeShare(QStringLiteral("Off"));
    Off.Enabled = false;
    TNetworkShare Main = MakeShare(QStringLiteral("Main"));
    Main.UseFallbackServer = true;
    // The first case points to the share at index 0, so a lookup that took index 0 for "not found"
    // would fail here.
    Main.FallbackServerGUID = C.Target == 0   ? First.ShareGUID
                              : C.Target == 1 ? Off.ShareGUID
                              : C.Target == 2 ? QStringLiteral("{00000000-0000-0000-0000-000000000000}")
                                              : QString();
    // No attempts left is a denial that may go on to the fallback, unlike the temporary stop. It
    // also needs no ping or wait for the main share.
    Main.MountAttemptsLeft = 0;
    Main.LastMountAttempt = Ago(90000);
    Add(First);
    Add(Off);
    Add(Main);
    // Index 2 is the main share, because the shares are added in the order First, Off, Main.
    // Changing that order would send the request to another one.
    Control.RequestMountAt(2);
    EXPECT_TRUE(LoggedInOrder({Denied_NoAttempts, C.Line}));
    EXPECT_EQ(MountedTitles(), C.Threads);
  }
}

// A request remembers which shares it has tried across the hand-overs. Without that, two offline
// servers that name each other would hand the request back and forth without end.
TEST_F(vlk_MountControl_Request, FallbackLoopEnds)
{
  // A falls back to B and B to A while both servers are offline.
  TNetworkShare A = MakeShare(QStringLiteral("A"));
  TNetworkShare B = MakeShare(QStringLiteral("B"));
  A.UseFallbackServer = B.UseFallbackServer = true;
  A.FallbackServerGUID = B.ShareGUID;
  B.FallbackServerGUID = A.ShareGUID;
  A.PingBeforeMount = B.PingBeforeMount = true;
  Add(A);
  Add(B);
  Ports.PingAnswer = [](const QString&, int) { return false; };

  Control.RequestMountAt(0);

  EXPECT_TRUE(
      LoggedInOrder({QStringLiteral("Mount requested for: \"A\""), PingFailed,
                     QStringLiteral("- Fallback Server found (B)"), QStringLiteral("Mount requested for: \"B\""),
                     PingFailed, QStringLiteral("- Skipping Fallback Server (A): already tried in this request")}));
  // One ping for each server: A is not tried a second time.
  EXPECT_EQ(Ports.Pings.size(), 2);
  // A handed over, which resets its counter to -1. B found no share left to hand over to, so its
  // attempt stays counted: 3 allowed, 2 left.
  EXPECT_EQ(At(0).MountAttemptsLeft, -1);
  EXPECT_EQ(At(1).MountAttemptsLeft, 2);

  // A share that falls back to itself.
  ShareList().Clear();
  Log.Clear();
  TNetworkShare Self = MakeShare(QStringLiteral("Self"));
  Self.UseFallbackServer = true;
  Self.FallbackServerGUID = Self.ShareGUID;
  Self.PingBeforeMount = true;
  Add(Self);
  Control.RequestMountAt(0);
  EXPECT_TRUE(Logged(QStringLiteral("- Skipping Fallback Server (Self): already tried in this request")));
}

// The first request mounts A and stamps it. The second comes 6 seconds later, 1 of mount delay and
// 5 from the loop, so A is skipped and Backup is mounted, which resets A. The third finds no stamp
// and mounts A again, although the first was only about 12 seconds ago.
TEST_F(vlk_MountControl_Request, ThreeAutomaticRequestsWithin30Seconds)
{
  TNetworkShare A = MakeShare(QStringLiteral("A"));
  TNetworkShare B = MakeShare(QStringLiteral("Backup"));
  A.UseFallbackServer = true;
  A.FallbackServerGUID = B.ShareGUID;
  Add(A);
  Add(B);
  for (int i = 0; i < 3; ++i) {
    Control.RequestMountAt(0);
    Time.Advance(5000);
  }
  // The hand-over to the fallback ends A's request, so the third one is fresh.
  EXPECT_EQ(MountedTitles(), (QStringList{QStringLiteral("A"), QStringLiteral("Backup"), QStringLiteral("A")}));
  // A skip in the third request as well would mean that the hand-over had left A's old stamp in
  // place.
  EXPECT_EQ(Log.Texts().count(Skipped), 1);
  // The third request starts a new series from 3. Had it gone on from the first one, 1 would be
  // left.
  EXPECT_EQ(At(0).MountAttemptsLeft, 2);
}

// The first share would be stopped twice if the request were automatic: by the temporary stop and
// by an attempt only 2 seconds old. A mount by hand lifts the stop and passes over the spacing.
// The second is mounted already and gets no thread.
TEST_F(vlk_MountControl_Request, ByHandIsNeverSkipped)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  S.MountAttemptsLeft = 1;
  S.LastMountAttempt = Ago(2000);
  S.AutoMountForceStop = true;
  Add(S);
  TNetworkShare M = MakeShare(QStringLiteral("Mounted"));
  M.Mounted = true;
  Add(M);
  Control.MountByHand(0);
  Control.MountByHand(1);
  EXPECT_FALSE(Logged(Skipped));
  EXPECT_FALSE(At(0).AutoMountForceStop);
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("Main")});
}

struct LostCase
{
  const char* Name;
  // Runs in the middle of the request, during its wait, and changes the share list behind its
  // back.
  std::function<void()> During;
};

// After a wait the request has to find its share again before it touches it. Not finding it ends
// the request without a thread.
TEST_F(vlk_MountControl_Request, ShareGoneDuringTheWait)
{
  // The second case puts back records with the same GUIDs and is still expected to end the
  // request, so an equal GUID alone does not make it the same share. The copy is taken before
  // Clear, which empties the list it is read from.
  const LostCase Cases[] = {{"Removed", [] { ShareList().Remove(1); }}, {"ListReloaded", [] {
                                                                           // Same records again, but a new list.
                                                                           const QList<TNetworkShare> Old =
                                                                               ShareList().Shares();
                                                                           ShareList().Clear();
                                                                           for (const TNetworkShare& S : Old)
                                                                             ShareList().Add(S);
                                                                         }}};
  for (const LostCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ShareList().Clear();
    Log.Clear();
    Ports.MountThreads.clear();
    Add(MakeShare(QStringLiteral("Other")));
    Add(MakeShare(QStringLiteral("Main")));
    Ports.DuringWait = C.During;
    Control.RequestMountAt(1);
    Ports.DuringWait = nullptr;
    EXPECT_TRUE(Logged(
        QStringLiteral("- Request ended: the share was removed or the share list was reloaded during the wait")));
    // The other share must not be mounted in place of the lost one.
    EXPECT_TRUE(Ports.MountThreads.isEmpty());
  }
}

// Two inserts at the front move the share from index 0 to 2 during the wait. The request must
// follow the share and not the index: the thread gets "Main", whose counter reads 2, while the
// newcomer at index 0 keeps its -1.
TEST_F(vlk_MountControl_Request, ShareMovedDuringTheWait)
{
  Add(MakeShare(QStringLiteral("Main")));
  Ports.DuringWait = [this] {
    Ports.DuringWait = nullptr;
    ShareList().Insert(0, MakeShare(QStringLiteral("New")));
    ShareList().Insert(0, MakeShare(QStringLiteral("Newer")));
  };
  Control.RequestMountAt(0);
  EXPECT_EQ(MountedTitles(), QStringList{QStringLiteral("Main")});
  EXPECT_EQ(At(2).MenuTitle, QStringLiteral("Main"));
  EXPECT_EQ(At(2).MountAttemptsLeft, 2);
  EXPECT_EQ(At(0).MountAttemptsLeft, -1);
}

// Each case adds one idle share and one share marked as mounted for each type listed. Separators
// and undefined entries are passed over even when marked as mounted; script and Wake-on-LAN
// entries are counted like real shares.
TEST_F(vlk_MountControl_Unmount, AllSharesCountsAndTexts)
{
  struct Case
  {
    QList<TNetworkShareType> Mounted;
    QString Line;
    qsizetype Requests;
  };
  const Case Cases[] = {
      {{}, QStringLiteral("- Executing Unmount for All shares: No shares were mounted"), 0},
      {{stSMB}, QStringLiteral("- Executing Unmount for All shares: Requested Unmount for 1 defined share"), 1},
      {{stSMB, stSSH}, QStringLiteral("- Executing Unmount for All shares: Requested Unmount for 2 defined shares"), 2},
      {{stSeparator, stUndefined}, QStringLiteral("- Executing Unmount for All shares: No shares were mounted"), 0},
      {{stScript, stWOL},
       QStringLiteral("- Executing Unmount for All shares: Requested Unmount for 2 defined shares"),
       2}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Line.toStdString());
    ShareList().Clear();
    Log.Clear();
    Ports.UnmountThreads.clear();
    Ports.ScanMountsWrites.clear();
    // Never mounted, so it must not be counted: with one mounted share beside it the text says 1,
    // not 2.
    Add(MakeShare(QStringLiteral("Idle")));
    for (TNetworkShareType T : C.Mounted) {
      TNetworkShare S = MakeShare(ShareTypeShortName(T), T);
      S.Mounted = true;
      Add(S);
    }
    Control.UnmountAllShares();
    ASSERT_FALSE(Log.Entries.isEmpty());
    // The summary has to be the last entry, after those of the single requests, because it gives
    // their number.
    EXPECT_EQ(Log.Entries.last().Text, C.Line);
    EXPECT_TRUE(Log.Entries.last().BlankLineBefore);
    EXPECT_TRUE(LoggedInOrder({QStringLiteral("- Executing Unmount for All shares and close all SSH sessions")}));
    EXPECT_EQ(Ports.UnmountThreads.size(), C.Requests);
    // Scanning for mounts is switched off once and on again once around the whole run, not for
    // each share, and also when nothing was mounted.
    EXPECT_EQ(Ports.ScanMountsWrites, (QList<bool>{false, true}));
  }
}

// The share is passed in directly and is not in the list, so an unmount request does not depend on
// finding it there. The second half covers the reports that come back from the threads.
TEST_F(vlk_MountControl_Unmount, RequestAndThreadReports)
{
  TNetworkShare S = MakeShare(QStringLiteral("Main"));
  Control.RequestUnmount(S);
  ASSERT_EQ(Ports.UnmountThreads.size(), 1);
  EXPECT_EQ(Ports.UnmountThreads[0].ShareGUID, S.ShareGUID);
  EXPECT_EQ(Log.Entries[0].Text, QStringLiteral("Unmount requested for: \"Main\""));
  EXPECT_TRUE(Log.Entries[0].BlankLineBefore);

  const struct
  {
    // Chooses the report to call: the mount one when true, the unmount one when false.
    bool Mount;
    QString Status, Line;
  } Cases[] = {{true, QStringLiteral("done"), QStringLiteral("Mount status update:\ndone")},
               {false, QStringLiteral("gone"), QStringLiteral("Unmount status update:\ngone")},
               {false, QString(), QStringLiteral("Unmount status update: No info")}};
  // A status text goes on a line of its own below the heading. An empty one gives "No info" on the
  // same line instead.
  for (const auto& C : Cases) {
    Log.Clear();
    // Reset for each case, so that every report, the empty one included, has to ask for the update
    // itself.
    Ports.ForcedUpdate = false;
    C.Mount ? Control.MountStatusUpdate(C.Status) : Control.UnmountStatusUpdate(C.Status);
    ASSERT_EQ(Log.Entries.size(), 2);
    EXPECT_EQ(Log.Entries[0].Text, C.Line);
    EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
    EXPECT_TRUE(Ports.ForcedUpdate);
  }
}

} // namespace

namespace {

// An SSHFS server whose host key the user has never seen: a request by hand shows its
// fingerprint and mounts only on the user's yes, with the key saved; an automatic request
// never asks and ends with the cause named.
TEST_F(vlk_MountControl_Request, UnknownHostKeyIsTakenOnlyByTheUsersYes)
{
  // Filled with key lines and fingerprints but no error: the server was reached, and its key is
  // not on file. This is the answer that leads to the question.
  THostKeyCheck Unknown;
  Unknown.HostName = QStringLiteral("[box.local]:2222");
  Unknown.KnownHostsFile = Home.Path() + QStringLiteral("/.ssh/known_hosts");
  Unknown.KeyLines = {QStringLiteral("[box.local]:2222 ssh-ed25519 AAAAC3Nz")};
  Unknown.Fingerprints = {QStringLiteral("SHA256:abc (ED25519)")};
  const struct
  {
    const char* Name;
    // The automatic case has Yes set as well. It must be denied all the same, which shows that the
    // answer is not even looked for.
    bool ByHand, Yes, SaveWorks;
    // Mounted and Saved go together: a yes whose key cannot be written ends like a no, without a
    // mount.
    bool Asked, Mounted, Saved;
    const char* LastLine; // of the request's own lines, before any thread
  } Cases[] = {
      {"automatic", false, true, true, false, false, false,
       "- Request denied: Unknown host key of [box.local]:2222 (never accepted by the user); mount the share by hand "
       "to see its fingerprint and accept it"},
      {"by hand, no", true, false, true, true, false, false,
       "- Request denied: host key of [box.local]:2222 not accepted by the user (SHA256:abc (ED25519))"},
      {"by hand, yes", true, true, true, true, true, true,
       "- Host key of [box.local]:2222 accepted by the user (SHA256:abc (ED25519)) and added to %F"},
      {"by hand, yes, not saved", true, true, false, true, false, false,
       "- ERROR: the accepted host key of [box.local]:2222 could not be saved (cannot write)"},
  };
  // The cases share one fixture, so every list that is counted below is emptied first. The record
  // of the key checks is emptied further down, right after it has been compared.
  for (const auto& C : Cases) {
    ShareList().Clear();
    Ports.MountThreads.clear();
    Ports.Questions.clear();
    Ports.AcceptedKeys.clear();
    Ports.Notifications.clear();
    Log.Clear();
    Ports.HostKey = Unknown;
    Ports.UserSaysYes = C.Yes;
    Ports.AcceptWorks = C.SaveWorks;
    TNetworkShare S = MakeShare(QStringLiteral("Box"), stSSHFS);
    S.Port = 2222;
    S.CMDOptions = QStringLiteral("-o reconnect");
    Add(S);
    if (C.ByHand)
      Control.RequestManualMount(0);
    else
      Control.RequestMountAt(0);

    // The check gets the host, the port and the share's own options. It asks for the keys
    // themselves only for a request by hand, the one kind that can show their fingerprints.
    EXPECT_EQ(Ports.HostKeyChecks, QStringList{QStringLiteral("box.local 2222 -o reconnect") +
                                               (C.ByHand ? QStringLiteral(" +keys") : QString())})
        << C.Name;
    Ports.HostKeyChecks.clear();
    EXPECT_EQ(Ports.Questions.size(), C.Asked ? 1 : 0) << C.Name;
    // The question is compared with the text built from the same check result, so the wording
    // itself is not repeated here.
    if (C.Asked)
      EXPECT_EQ(Ports.Questions.value(0), HostKeyQuestion(Unknown)) << C.Name;
    // Holds just the keys that were really saved: it stays empty when the user agrees but the
    // saving fails.
    EXPECT_EQ(Ports.AcceptedKeys.size(), C.Saved ? 1 : 0) << C.Name;
    EXPECT_EQ(MountedTitles().size(), C.Mounted ? 1 : 0) << C.Name;
    // The path of the known_hosts file lies below the test's own home directory and is known only
    // at run time, so the case table holds %F in its place.
    EXPECT_TRUE(Logged(QString::fromUtf8(C.LastLine).replace(QStringLiteral("%F"), Unknown.KnownHostsFile)))
        << C.Name << "\n"
        << qPrintable(Log.Texts().join(u'\n'));
    // The counters go back to -1 and 0, as with the other denials, also when the cause was the
    // failed saving.
    if (!C.Mounted) {
      // Denied: no retry a minute later.
      EXPECT_EQ(At(0).MountAttemptsLeft, -1) << C.Name;
      EXPECT_EQ(At(0).LastMountAttempt, 0) << C.Name;
    }
    // With no user at hand to ask, the notification is what tells them why the mount did not
    // happen.
    if (!C.ByHand) {
      ASSERT_EQ(Ports.Notifications.size(), 1) << C.Name;
      EXPECT_EQ(Ports.Notifications[0].Title, QStringLiteral("ERROR Mounting SSHFS"));
      EXPECT_EQ(Ports.Notifications[0].Comment,
                QStringLiteral("Mount attempt aborted - unknown host key of [box.local]:2222"));
    }
  }

  // A known key, or keys that cannot be read (ssh then refuses and says so): no question.
  for (const bool Known : {true, false}) {
    ShareList().Clear();
    Ports.MountThreads.clear();
    Ports.Questions.clear();
    THostKeyCheck K;
    K.Known = Known;
    K.HostName = Unknown.HostName;
    K.Error = QStringLiteral("the server sent no host key");
    Ports.HostKey = K;
    Add(MakeShare(QStringLiteral("Box"), stSSHFS));
    Control.RequestManualMount(0);
    EXPECT_TRUE(Ports.Questions.isEmpty());
    EXPECT_EQ(MountedTitles().size(), 1) << Known;
  }
  // Other share types never look at host keys.
  Ports.HostKeyChecks.clear();
  // The last result set above, an unknown key, is still in place here. A check made for this share
  // would therefore be recorded, and the list has to stay empty.
  ShareList().Clear();
  Add(MakeShare(QStringLiteral("Nas")));
  Control.RequestManualMount(0);
  EXPECT_TRUE(Ports.HostKeyChecks.isEmpty());
}

} // namespace
