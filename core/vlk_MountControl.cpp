// Mount and unmount requests.

#include "core/vlk_MountControl.h"

#include <cmath>

#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "platform/AppTerminating.h"
#include "platform/Clock.h"
#include "platform/ProcessRunner.h"

namespace {

const QString Quote = QStringLiteral("\"");

QString Quoted(const QString& Text)
{
  return Quote + Text + Quote;
}

// The record of a request, found again after anything that may have run the GUI:
// by its index while that still holds the same identity, else by its ShareGUID.
// Null when the share is gone or the list was reloaded since the request began.
class TRequestShare
{
public:
  // Index must be valid: the record is read here without a check.
  explicit TRequestShare(qint32 Index)
      : FList(ShareList()), FIndex(Index), FGUID(FList.Share(Index).ShareGUID), FGeneration(FList.Generation())
  {
  }
  // The pointer holds until something may run the GUI again, so RequestMountChain calls this after
  // its scripts, waits, pings and questions. If the share moved from index 3 to 1, the GUID at 3
  // no longer fits, the look-up gives 1, and Index() answers 1 from then on.
  TNetworkShare* Find()
  {
    // After a reload the request ends even if the new list has a share with the same GUID.
    if (FList.Generation() != FGeneration)
      return nullptr;
    if (!FList.IsValidIndex(FIndex) || FList.Share(FIndex).ShareGUID != FGUID) {
      FIndex = FindShareIndexByGUID(FGUID);
      if (FIndex < 0)
        return nullptr;
    }
    return &FList.Share(FIndex);
  }
  qint32 Index() const { return FIndex; }
  const QString& GUID() const { return FGUID; }

private:
  // Declared before the other members because their initialisers read through it, and members are
  // initialised in the order of declaration.
  TShareList& FList;
  qint32 FIndex;
  QString FGUID;
  quint64 FGeneration;
};

void LogShareLost()
{
  AddToLog(QStringLiteral("- Request ended: the share was removed or the share list was reloaded during the wait"),
           false);
}

// The pair -1 and 0 means that no round of attempts is under way, and the next request then starts
// with the full number. Both must be set: -1 with a time left in LastMountAttempt would be denied
// as used up.
void Deny(TNetworkShare& S)
{
  S.MountAttemptsLeft = -1;
  S.LastMountAttempt = 0;
}

} // namespace

TMountControl::TMountControl(TMountControlPorts& Ports) : FPorts(Ports)
{
}

bool TMountControl::NotificationsOn()
{
  return !FMuteNotifications && FPorts.Preferences().ShowNotifications;
}

void TMountControl::Notify(const QString& Title, const QString& Message, const QString& Comment)
{
  if (NotificationsOn())
    FPorts.ShowNotification(Title, Message, Comment);
}

// The caller waits until the script has ended. The argument list holds its own copy of the text,
// so a record changed meanwhile does no harm.
void TMountControl::RunScript(const QString& Script)
{
  // The user's own script, run as written; its outcome is not looked at.
  Processes().Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script}, -1);
}

// Gives GUIDs and not indices, which stay usable when the list changes afterwards.
QStringList TMountControl::ShareGUIDs(const std::function<bool(const TNetworkShare&)>& Keep) const
{
  QStringList GUIDs;
  const TShareList& L = ShareList();
  for (qint32 i = 0; i < L.Count(); ++i)
    if (Keep(L.Share(i)))
      GUIDs << L.Share(i).ShareGUID;
  return GUIDs;
}

namespace {

// The index of the list's own record Share, else of the record with its GUID; -1 for none.
qint32 IndexOfRecord(const TNetworkShare& Share)
{
  // Read only: a row taken for writing is looked at again by the next GUID look-up.
  const TShareList& L = ShareList();
  // The address is compared first, so a reference into the list finds its very own row; a copy of
  // a record falls through to its GUID.
  for (qint32 i = 0; i < L.Count(); ++i)
    if (&L.Share(i) == &Share)
      return i;
  return FindShareIndexByGUID(Share.ShareGUID);
}

} // namespace

// Counts as an automatic request: the user is not asked about an unknown host key, and the mount
// is denied instead.
void TMountControl::RequestMount(TNetworkShare& Share)
{
  const qint32 Index = IndexOfRecord(Share);
  if (Index >= 0)
    RequestMountAt(Index);
}

void TMountControl::RequestMountAt(qint32 Index)
{
  if (!ShareList().IsValidIndex(Index))
    return;
  QStringList Chain;
  RequestMountChain(Index, Chain, false);
}

// Differs from RequestManualMount in leaving the attempt counters and AutoMountForceStop as they
// are, so this request can still be denied for them.
void TMountControl::RequestMountByHand(TNetworkShare& Share)
{
  const qint32 Index = IndexOfRecord(Share);
  if (Index < 0)
    return;
  QStringList Chain;
  RequestMountChain(Index, Chain, true);
}

// Takes one request through its gates in order: script, attempts left, manual stop, network,
// screen lock, spacing, wake-up, delay, ping and host key; then the mount thread starts. Index
// must be valid. S is fetched again after steps that may run the GUI, and a null ends the request.
// Chain collects the GUIDs tried so far, and ByHand matters just for the host key question.
void TMountControl::RequestMountChain(qint32 Index, QStringList& Chain, bool ByHand)
{
  // Nothing new starts while the program ends.
  if (ApplicationTerminating())
    return;
  TRequestShare Request(Index);
  Chain << Request.GUID();
  TNetworkShare* S = Request.Find();

  AddToLog(QStringLiteral("Mount requested for: ") + Quoted(S->MenuTitle), true);

  // Runs ahead of the gates below, so also for a request that is denied afterwards. A share of
  // type stScript is left out because its script is the action itself, run further down.
  if (S->ShareType != stScript && S->UseScriptBefore && !TrimControl(S->ScriptBeforeMount).isEmpty()) {
    AddToLog(QStringLiteral("- Run script before mount/action (not for Script ShareType)\n  Script: ") +
                 Quoted(S->ScriptBeforeMount),
             false);
    RunScript(S->ScriptBeforeMount);
    if (!(S = Request.Find()))
      return LogShareLost();
  }

  AddToLog(QStringLiteral("- Max Attempts  = %1\n  Attempts Left = %2\n  Last Attempt  = %3")
               .arg(S->MountAttempts)
               .arg(S->MountAttemptsLeft)
               .arg(S->LastMountAttempt == 0
                        ? QStringLiteral("n/a")
                        : DaysToDateTime(S->LastMountAttempt).toString(QStringLiteral("HH:mm:ss"))),
           false);

  // Changes the list's own record, not a copy, and takes off one slash: "Public/" becomes
  // "Public".
  if (S->RemotePath.endsWith(u'/'))
    S->RemotePath.chop(1);

  // Returns before an attempt is counted, so the missing program uses none up.
  if (S->ShareType == stSSHFS && !FPorts.SSHFSInstalled()) {
    AddToLog(QStringLiteral("- ERROR: SSHFS mount attempt while SSHFS binary is missing"), false);
    Notify(QStringLiteral("ERROR Mounting SSHFS"), S->MenuTitle,
           QStringLiteral("Mount attempt aborted - SSHFS/OSXFuse missing"));
    return;
  }

  // With MountAttempts 3 a fresh share (-1, 0) gets 3 here and leaves with 2; later requests make
  // it 1, then 0. The next one is denied and Deny puts back -1 and 0, so the request after that
  // starts a new round.
  if (S->MountAttemptsLeft == -1 && S->LastMountAttempt == 0) {
    S->MountAttemptsLeft = S->MountAttempts;
  } else if (S->MountAttemptsLeft <= 0) {
    AddToLog(QStringLiteral("- Request denied: No mount attempts left"), false);
    Deny(*S);
    // The fallback is tried when the attempts are used up, when the request comes too soon and
    // when the ping fails, but not after the other denials.
    if (S->UseFallbackServer)
      TryFallbackServer(Request.Index(), Chain, ByHand);
    return;
  }

  // Holds for requests by hand too, unless they come through RequestManualMount, which clears the
  // flag first.
  if (S->AutoMountForceStop) {
    AddToLog(QStringLiteral("- Request denied: Manual unmount temporary disabled \"mount on appear\".\n  (manual "
                            "mount, network change or restart of application will restore \"mount on appear\")"),
             false);
    Deny(*S);
    return;
  }

  if (!FPorts.StatusNetworkActive()) {
    AddToLog(QStringLiteral("- Request denied: No network available"), false);
    Deny(*S);
    S->AutoMountForceStop = false;
    return;
  }

  if (FPorts.Preferences().MountWhenUnlocked && FPorts.ScreenLocked()) {
    AddToLog(QStringLiteral("- Request denied: Screen Locked"), false);
    Deny(*S);
    S->AutoMountForceStop = false;
    return;
  }

  // Times are in days, so 86400000 turns the difference into milliseconds: 20 seconds are about
  // 0.00023148 days and give 20000. The absolute value keeps a clock that was set back an hour
  // from blocking the share for that hour. The first attempt of a round passes because
  // LastMountAttempt is still 0.
  if (S->MountAttemptsLeft > 0 && S->LastMountAttempt > 0 &&
      std::llround(std::fabs(NowDays() - S->LastMountAttempt) * 86400000.0) < MinAttemptSpacingMS) {
    AddToLog(QStringLiteral("- Skipping this attempt, we have not reached threshold time yet (Fixed ") +
                 QStringLiteral("30") + QStringLiteral(" seconds)"),
             false);
    if (S->UseFallbackServer)
      TryFallbackServer(Request.Index(), Chain, ByHand);
    return;
  }

  // Counted before the outcome is known, so an attempt that ends at the ping below is used up as
  // well.
  S->MountAttemptsLeft -= 1;
  S->LastMountAttempt = NowDays();

  if (S->WakeOnLAN || S->ShareType == stWOL) {
    // Copies: the sends may let the GUI run.
    const QString MAC = S->WOLMac, Broadcast = S->WOLBroadcast, URL = S->URL;
    const qint32 Port = S->WOLPort;
    AddToLog(QStringLiteral("- Sending Wake On Lan to %1 / %2 port %3").arg(MAC, Broadcast).arg(Port), false);
    // The wake-up is sent here and once more below. A failed send is logged and does not end the
    // request.
    if (!FPorts.WakeOnLAN(MAC, Broadcast, Port))
      AddToLog(QStringLiteral(" --> Error sending WOL"), false);
    AddToLog(QStringLiteral("- Sending Wake On Lan (WOL):\n  * MAC address : %1\n  * Host        : %2\n  * "
                            "Broadcast   : %3\n  * Port number : %4")
                 .arg(MAC, URL, Broadcast)
                 .arg(Port),
             false);
    if (!FPorts.WakeOnLAN(MAC, Broadcast, Port))
      AddToLog(QStringLiteral("  !! Error sending WOL !!"), false);
    if (!(S = Request.Find()))
      return LogShareLost();

    if (S->ShareType == stWOL && S->PingBeforeMount) {
      qint32 Counter = 0;
      bool Answered = false;
      // Waits one second before each ping and gives up after 21 of them, as Counter is raised
      // first and 20 still goes round again. Giving up does not end the request: the ping further
      // down is made again for this share and decides.
      do {
        FPorts.WaitWithMessages(1000, 200);
        if (!(S = Request.Find()))
          return LogShareLost();
        ++Counter;
        const QString Host = S->URL;
        AddToLog(QStringLiteral("- Pinging server %1 (Ping count: %2)").arg(Host).arg(Counter), false);
        const qint32 FastPing = FPorts.Preferences().FastPing;
        Answered = FPorts.Ping(Host, FastPing, FastPing);
        if (!(S = Request.Find()))
          return LogShareLost();
      } while (!Answered && Counter <= 20);
    }
  }

  if (S->UseMountDelay) {
    const qint32 Delay = S->MountDelay;
    AddToLog(QStringLiteral("- Doing a mount delay (%1 second%2)")
                 .arg(Delay)
                 .arg(Delay == 1 ? QString() : QStringLiteral("s")),
             false);
    // MountDelay is in seconds, so 3 waits 3000 ms. Messages are handled meanwhile, so the user
    // can change or remove the share, or quit; hence the two checks that follow.
    FPorts.WaitWithMessages(Delay * 1000, 200);
  } else {
    AddToLog(QStringLiteral("- Doing default short mount delay (1 second)"), false);
    FPorts.WaitWithMessages(1000, 200);
  }
  if (ApplicationTerminating())
    return;
  if (!(S = Request.Find()))
    return LogShareLost();

  {
    const TMountPreferences P = FPorts.Preferences();
    // Either the general preference or the share's own setting is enough.
    if (P.AlwaysPingBeforeMount || S->PingBeforeMount) {
      const QString Host = S->URL;
      const bool Answered = FPorts.Ping(Host, P.FastPing, P.FastPing);
      if (!(S = Request.Find()))
        return LogShareLost();
      if (!Answered) {
        AddToLog(QStringLiteral("- Unable to Ping server. Server Offline? Aborting mount attempt"), false);
        Notify(QStringLiteral("Server Offline"), S->MenuTitle,
               QStringLiteral("Mount attempt aborted - Server ping failed"));
        // The notification may have run the GUI, so the record is fetched again before its
        // fallback setting is read.
        if (!(S = Request.Find()))
          return LogShareLost();
        if (S->UseFallbackServer)
          TryFallbackServer(Request.Index(), Chain, ByHand);
        return;
      }
    }
  }

  // These two types mount nothing: their request ends here, with no thread and without switching
  // on the retry timer.
  if (S->ShareType == stWOL || S->ShareType == stScript) {
    if (S->UseAutoRunScript && !TrimControl(S->AutoRunScript).isEmpty()) {
      AddToLog(QStringLiteral("- Script ShareType - Run script ") +
                   (S->ShareType == stScript ? QStringLiteral("for ShareType Script") : QStringLiteral("after WOL")) +
                   QStringLiteral("\n  Script: ") + Quoted(S->AutoRunScript),
               false);
      RunScript(S->AutoRunScript);
    }
    return;
  }

  if (S->ShareType == stSSHFS) {
    // Comes after the ping, so a user is not asked about a server that did not answer it. The
    // question may stay open for long, hence the new look-up behind it.
    if (!HostKeyAllowsMount(Request.Index(), ByHand))
      return;
    if (!(S = Request.Find()))
      return LogShareLost();
  }

  AddToLog(QStringLiteral("- Starting mount background task"), false);
  // From here on the copy alone is used, so the thread gets the settings as they are now, and a
  // later change to the list does not reach the lines below.
  const TNetworkShare Copy = *S;
  if (!FPorts.RetryTimerEnabled()) {
    FPorts.SetRetryTimerEnabled(true);
    AddToLog(QStringLiteral("- Enabled timer for potential extra mount attempts"), false);
  }
  FPorts.StartMountThread(Copy);
  AddToLog(QStringLiteral("- Thread started"), false);
  if (Copy.MountAttemptsLeft > 0)
    AddToLog(QStringLiteral("- Mount attempts left: %1").arg(Copy.MountAttemptsLeft), false);
  if (Copy.ShareType == stSSHFS || Copy.ShareType == stSSH)
    ForceStatusUpdate();
}

// Index must be valid. The first test covers a share whose fallback is switched on but has no
// server chosen; the callers test just the switch.
void TMountControl::TryFallbackServer(qint32 Index, QStringList& Chain, bool ByHand)
{
  TShareList& L = ShareList();
  TNetworkShare& S = L.Share(Index);
  if (!S.UseFallbackServer || S.FallbackServerGUID.isEmpty()) {
    AddToLog(QStringLiteral("- No Fallbackserver defined or activated"), false);
    return;
  }
  const qint32 Fallback = FindShareIndexByGUID(S.FallbackServerGUID);
  if (Fallback < 0) {
    AddToLog(QStringLiteral("- Skipping invalid Fallback Server (GUID invalid)"), false);
    return;
  }
  const TNetworkShare& F = L.Share(Fallback);
  if (!F.Enabled) {
    AddToLog(QStringLiteral("- Skipping Inactive Fallback Server (") + F.MenuTitle + QStringLiteral(")"), false);
    return;
  }
  // A chain of fallbacks that comes back to a share of this request ends here.
  if (Chain.contains(F.ShareGUID)) {
    // If A falls back to B and B to A, Chain holds A and B when A comes up again, and the request
    // ends instead of going round for ever.
    AddToLog(QStringLiteral("- Skipping Fallback Server (") + F.MenuTitle +
                 QStringLiteral("): already tried in this request"),
             false);
    return;
  }
  AddToLog(QStringLiteral("- Fallback Server found (") + F.MenuTitle + QStringLiteral(")"), false);
  // The failed share gets a fresh round for its next request. This has to come before the call
  // below, which may run the GUI and leave S and F pointing at changed rows.
  Deny(S);
  RequestMountChain(Fallback, Chain, ByHand);
}

// Share is taken by value, so the request does not depend on the list's record staying where it
// is.
void TMountControl::RequestUnmount(TNetworkShare Share, std::function<void()> AfterReport)
{
  AddToLog(QStringLiteral("Unmount requested for: ") + Quoted(Share.MenuTitle), true);
  FPorts.StartUnmountThread(Share, std::move(AfterReport));
}

void TMountControl::UnmountAllShares()
{
  // Scanning is switched off while the requests go out and on again after the last; a return added
  // in between would leave it off.
  FPorts.SetScanMounts(false);
  AddToLog(QStringLiteral("- Executing Unmount for All shares and close all SSH sessions"), true);
  qint32 Count = 0;
  // Copies first: nothing here may hold a record while threads start.
  QList<TNetworkShare> ToUnmount;
  const TShareList& L = ShareList();
  for (qint32 i = 0; i < L.Count(); ++i) {
    const TNetworkShare& S = L.Share(i);
    // The range relies on the order of the share types: one declared outside stSMB to stScript
    // would be skipped.
    if (S.ShareType >= stSMB && S.ShareType <= stScript && S.Mounted)
      ToUnmount << S;
  }
  for (const TNetworkShare& S : ToUnmount) {
    RequestUnmount(S);
    ++Count;
  }
  if (Count == 0)
    AddToLog(QStringLiteral("- Executing Unmount for All shares: No shares were mounted"), true);
  else
    AddToLog(QStringLiteral("- Executing Unmount for All shares: Requested Unmount for %1 defined share%2")
                 .arg(Count)
                 .arg(Count == 1 ? QString() : QStringLiteral("s")),
             true);
  FPorts.SetScanMounts(true);
}

// Leaves a share alone that is already mounted; RequestManualMount does not look at that.
void TMountControl::MountByHand(qint32 Index)
{
  TShareList& L = ShareList();
  if (!L.IsValidIndex(Index) || L.Share(Index).Mounted)
    return;
  RequestManualMount(Index);
}

void TMountControl::RequestManualMount(qint32 Index)
{
  TShareList& L = ShareList();
  if (!L.IsValidIndex(Index))
    return;
  TNetworkShare& S = L.Share(Index);
  // These three lines give the request a full set of attempts, free it from the spacing rule and
  // lift an earlier manual stop. The network and screen lock gates still apply.
  S.LastMountAttempt = 0;
  S.MountAttemptsLeft = -1;
  S.AutoMountForceStop = false;
  QStringList Chain;
  RequestMountChain(Index, Chain, true);
}

// True lets the mount go on, which includes the case where no key could be fetched. It works on a
// copy of the record because AskUser may let the list change while the question is open.
bool TMountControl::HostKeyAllowsMount(qint32 Index, bool ByHand)
{
  const TNetworkShare Copy = ShareList().Share(Index);
  const QString GUID = Copy.ShareGUID;
  // Only a user who can be asked is shown the server's keys.
  const THostKeyCheck Check = FPorts.CheckHostKey(Copy.URL, Copy.Port, Copy.CMDOptions, ByHand);
  if (Check.Known)
    return true;
  const auto Denied = [&] {
    // Looked up by GUID, since Index may be stale after the question; a share removed meanwhile is
    // left out.
    const qint32 i = FindShareIndexByGUID(GUID);
    if (i >= 0)
      Deny(ShareList().Share(i));
    return false;
  };
  if (!ByHand) {
    AddToLog(QStringLiteral("- Request denied: Unknown host key of ") + Check.HostName +
                 QStringLiteral(" (never accepted by the user); mount the share by hand to see its fingerprint and "
                                "accept it"),
             false);
    Notify(QStringLiteral("ERROR Mounting SSHFS"), Copy.MenuTitle,
           QStringLiteral("Mount attempt aborted - unknown host key of ") + Check.HostName);
    return Denied();
  }
  if (Check.KeyLines.isEmpty()) {
    // Nothing to show: the mount goes on and ssh refuses the key itself, saying so.
    AddToLog(QStringLiteral("- Host key of ") + Check.HostName + QStringLiteral(" is not known, and ") + Check.Error,
             false);
    return true;
  }
  // A "no" is not stored, so the next mount by hand asks again.
  if (!FPorts.AskUser(HostKeyQuestion(Check))) {
    AddToLog(QStringLiteral("- Request denied: host key of ") + Check.HostName +
                 QStringLiteral(" not accepted by the user (") + Check.Fingerprints.join(QStringLiteral(", ")) + u')',
             false);
    return Denied();
  }
  QString Error;
  // Without the saved key ssh would still not know the server, so the user's yes alone is not
  // enough to go on.
  if (!FPorts.AcceptHostKeys(Check, Error)) {
    AddToLog(QStringLiteral("- ERROR: the accepted host key of ") + Check.HostName +
                 QStringLiteral(" could not be saved (") + Error + u')',
             false);
    return Denied();
  }
  AddToLog(QStringLiteral("- Host key of ") + Check.HostName + QStringLiteral(" accepted by the user (") +
               Check.Fingerprints.join(QStringLiteral(", ")) + QStringLiteral(") and added to ") + Check.KnownHostsFile,
           false);
  return true;
}

void TMountControl::MountStatusUpdate(const QString& Status)
{
  AddToLog(QStringLiteral("Mount status update:\n") + Status, true);
  ForceStatusUpdate();
}

void TMountControl::UnmountStatusUpdate(const QString& Status)
{
  if (Status.isEmpty())
    AddToLog(QStringLiteral("Unmount status update: No info"), true);
  else
    AddToLog(QStringLiteral("Unmount status update:\n") + Status, true);
  ForceStatusUpdate();
}

void TMountControl::MountThreadStarted(const QString& ShareGUID)
{
  // A new GUID starts from 0, so the first thread makes it 1. Each call needs its
  // MountThreadEnded, or the share counts as being mounted from then on.
  ++FMountThreads[ShareGUID];
}

void TMountControl::MountThreadEnded(const QString& ShareGUID, const QString& FailureReason)
{
  const auto It = FMountThreads.find(ShareGUID);
  // The entry goes away at 0 because MountAttemptRunning merely asks whether one exists. With two
  // threads on a share the first end leaves 1 and the share still counts as running. An end
  // without a start changes nothing here.
  if (It != FMountThreads.end() && --*It <= 0)
    FMountThreads.erase(It);
  if (FailureReason.isEmpty()) {
    FMountFailures.remove(ShareGUID);
    FMountFailedAt.remove(ShareGUID);
  } else {
    FMountFailures.insert(ShareGUID, FailureReason);
    // The monotonic clock is used so that setting the system time does not change the age of a
    // failure.
    FMountFailedAt.insert(ShareGUID, SystemClock().MonotonicMS());
  }
}

QString TMountControl::LastMountFailure(const QString& ShareGUID) const
{
  // Empty when no failure is noted or the last finished attempt went well. While a new attempt
  // runs, the earlier reason is still given.
  return FMountFailures.value(ShareGUID);
}

bool TMountControl::MountAttemptRunning(const QString& ShareGUID) const
{
  return FMountThreads.contains(ShareGUID);
}

void TMountControl::ForceStatusUpdate()
{
  AddToLog(QStringLiteral("Thread - Calling for forced status update (only shows results if something changed)"), true);
  // Just sets a flag through the port; the status is not read in this call.
  FPorts.SetForcedUpdate(true);
}
