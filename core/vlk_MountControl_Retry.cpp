// The retry timer and automatic mounting: which shares are mounted without being
// asked at that moment. Every mount goes through RequestMount.

#include "core/vlk_MountControl.h"

#include <utility>

#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "platform/Clock.h"

namespace {

const QString Quote = QStringLiteral("\"");
const QString NoMAC = QStringLiteral("00:00:00:00:00:00");

// Zero takes the plural too: 1 gives "share", 0 and 2 give "shares".
QString Plural(qint32 Count)
{
  return Count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

// Both addresses go through the same normalisation and letter case is ignored, so a stored MAC
// written in capitals still matches the same address reported in small letters.
bool TMountControl::GatewayMatches(const QString& ShareMAC, const QString& GatewayMAC)
{
  return FPorts.NormalizeMAC(ShareMAC).compare(FPorts.NormalizeMAC(GatewayMAC), Qt::CaseInsensitive) == 0;
}

// Only logs and shows the label; switching the timer itself is done through SetRetryTimerEnabled.
void TMountControl::RetryTimerStarted()
{
  AddToLog(QStringLiteral("- RETRY MOUNT TIMER: Started 1 minute timer for remount attempts"), false);
  FPorts.ShowRetryMountLabel(true);
}

void TMountControl::RetryTimerStopped()
{
  AddToLog(QStringLiteral("- RETRY MOUNT TIMER: Stopping timer"), false);
  FPorts.ShowRetryMountLabel(false);
}

void TMountControl::MountAttemptTimer()
{
  const double Threshold = NowDays() - double(RetryAfterMS) / 86400000.0;
  qint32 Retries = 0, Fallbacks = 0, Waiting = 0;
  // Identities, not indexes: the requests below may let the GUI change the list.
  QStringList Queue;
  TShareList& L = ShareList();
  const auto FailedComment = [this](const QString& GUID) {
    const QString Reason = LastMountFailure(GUID);
    return Reason.isEmpty() ? QStringLiteral("Mount attempt(s) failed")
                            : QStringLiteral("Mount attempt(s) failed: ") + Reason;
  };

  const auto Retrying = [](const TNetworkShare& S) {
    return S.Enabled && S.LastMountAttempt > 0 && S.ShareType >= stSMB && S.ShareType <= stWOL &&
           !S.AutoMountForceStop && !S.Mounted;
  };
  for (const QString& GUID : ShareGUIDs(Retrying)) {
    const qint32 i = FindShareIndexByGUID(GUID);
    if (i < 0 || !Retrying(std::as_const(L).Share(i)))
      continue;
    TNetworkShare& S = L.Share(i);
    if (S.LastMountAttempt >= Threshold) {
      // Its minute is not over yet: the timer has to keep running for it.
      if (S.MountAttemptsLeft >= 0)
        ++Waiting;
      continue;
    }
    if (S.MountAttemptsLeft >= 1) {
      Queue << GUID;
      ++Retries;
    } else if (S.MountAttemptsLeft == 0) {
      S.MountAttemptsLeft = -1;
      S.LastMountAttempt = 0;
      const QString Title = S.MenuTitle;
      AddToLog(QStringLiteral("- Mounting failed for ") + Quote + Title + Quote, false);
      if (const QString Reason = LastMountFailure(GUID); !Reason.isEmpty())
        AddToLog(QStringLiteral("  Reason: ") + Reason, false);
      if (S.AutoMountOptions.Contains(amOnServerAppear)) {
        const QString URL = S.URL;
        const qint32 FastPing = FPorts.Preferences().FastPing;
        if (FPorts.Ping(URL, FastPing, FastPing)) {
          const qint32 j = FindShareIndexByGUID(GUID);
          if (j >= 0)
            L.Share(j).AutoMountForceStop = true;
          AddToLog(QStringLiteral("- Mount of server appears: Temporary disable mount on appear for ") + URL, false);
        }
      }
      const qint32 j = FindShareIndexByGUID(GUID);
      if (j < 0)
        continue;
      const TNetworkShare& T = L.Share(j);
      if (T.UseFallbackServer && !T.FallbackServerGUID.isEmpty()) {
        ++Fallbacks;
        AddToLog(QStringLiteral("- Fallback call added for ") + Quote + Title + Quote, false);
        const qint32 F = FindShareIndexByGUID(T.FallbackServerGUID);
        if (F < 0)
          continue;
        const TNetworkShare& FS = L.Share(F);
        AddToLog(QStringLiteral("- Mounting ") + Quote + Title + Quote +
                     QStringLiteral(" failed, trying fallback server ") + Quote + FS.MenuTitle + Quote,
                 false);
        // Only shares that take part in automatic mounting are requested here.
        if (!FS.Enabled) {
          AddToLog(QStringLiteral("- Skipping Inactive Fallback Server (") + FS.MenuTitle + QStringLiteral(")"), false);
          Notify(QStringLiteral("Mount attempt Failed"), Title, FailedComment(GUID));
          continue;
        }
        Queue << FS.ShareGUID;
        Notify(QStringLiteral("Mount attempt Failed"), Title, QStringLiteral("Trying fallback server"));
      } else {
        Notify(QStringLiteral("Mount attempt Failed"), Title, FailedComment(GUID));
      }
    }
  }

  if (Queue.isEmpty() && Waiting == 0)
    FPorts.SetRetryTimerEnabled(false);

  if (Queue.isEmpty() && Fallbacks == 0 && Waiting > 0) {
    // Nothing due yet; the shares in their first minute are served by a later pass.
  } else if (!Queue.isEmpty() || Fallbacks > 0)
    AddToLog(QStringLiteral("- RETRY MOUNT TIMER: \n  - Mount retries:   %1\n  - Fallbackservers: %2")
                 .arg(Retries)
                 .arg(Fallbacks),
             false);
  else
    AddToLog(QStringLiteral("- RETRY MOUNT TIMER: Quiting, nothing left to retry, and no Fallback servers left either"),
             false);

  for (const QString& GUID : Queue) {
    const qint32 i = FindShareIndexByGUID(GUID);
    if (i >= 0 && L.Share(i).Enabled)
      RequestMountAt(i);
  }

  UpdateMountOnAppearList();
}

void TMountControl::AutoMountAtStartup()
{
  AddToLog(QStringLiteral("- Processing Auto mounts that should mount at Startup"), true);
  // With this preference set, a locked screen ends the pass before the network check, and
  // JustStarted stays set.
  if (FPorts.Preferences().MountWhenUnlocked && FPorts.ScreenLocked()) {
    AddToLog(QStringLiteral("Screen is Locked: Exiting AutoMount on Startup"), true);
    return;
  }
  const bool Active = FPorts.IsNetworkActive();
  // Stored before the requests go out, so that code reading the status thread's network flag sees
  // this fresh result.
  FPorts.SetStatusNetworkActive(Active);
  AddToLog(QStringLiteral("- Quick network check: ") +
               (Active ? QStringLiteral("Network available") : QStringLiteral("No network vailable")),
           false);

  qint32 Count = 0;
  TShareList& L = ShareList();
  const auto AtStartup = [](const TNetworkShare& S) {
    return S.Enabled && S.ShareType >= stSMB && S.ShareType <= stScript && !S.Mounted &&
           S.AutoMountOptions.Contains(amAtStartup);
  };
  for (const QString& GUID : ShareGUIDs(AtStartup)) {
    const qint32 i = FindShareIndexByGUID(GUID);
    if (i < 0)
      continue;
    TNetworkShare& S = L.Share(i);
    if (AtStartup(S)) {
      // A start-up mount begins with a clean slate: a stop left by earlier failures is lifted
      // before the request.
      S.AutoMountForceStop = false;
      ++Count;
      RequestMountAt(i);
    }
  }
  if (Count > 0)
    AddToLog(QStringLiteral("- Auto mounts requested for %1 defined share%2").arg(Count).arg(Plural(Count)), false);
  else
    AddToLog(QStringLiteral("- No auto mount shares defined") + (JustStarted
                                                                     ? QStringLiteral(" (Application just started)")
                                                                     : QStringLiteral(" or all are already mounted")),
             false);
  // Cleared after the message above has used it, so a later call that finds nothing says "or all
  // are already mounted" instead.
  JustStarted = false;
}

// Mounts the shares bound to the gateway now in use, plus those with no gateway set. StatusUpdate
// calls it after storing the new gateway and clearing the force stops.
void TMountControl::AutoMountOnNetworkChange()
{
  AddToLog(QStringLiteral("- Processing AutoMount on Network change"), false);
  if (FPorts.Preferences().MountWhenUnlocked && FPorts.ScreenLocked()) {
    AddToLog(QStringLiteral("- Screen is locked, exiting AutoMount on Network change"), false);
    return;
  }
  qint32 Count = 0;
  TShareList& L = ShareList();
  // Only shares that take part in automatic mounting; the unset MAC means any network.
  const auto OnThisNetwork = [this](const TNetworkShare& S) {
    return S.Enabled && S.ShareType >= stSMB && S.ShareType <= stScript && !S.Mounted &&
           S.AutoMountOptions.Contains(amOnNetworkChange) &&
           (GatewayMatches(S.AutoMountGatewayMAC, NoMAC) ||
            GatewayMatches(S.AutoMountGatewayMAC, FPorts.StatusGatewayMAC()));
  };
  for (const QString& GUID : ShareGUIDs(OnThisNetwork)) {
    const qint32 i = FindShareIndexByGUID(GUID);
    if (i < 0)
      continue;
    const TNetworkShare& S = std::as_const(L).Share(i);
    // Tested once more, gateway included, because the requests before this one may have changed
    // the share or the network.
    if (OnThisNetwork(S)) {
      ++Count;
      RequestMountAt(i);
    }
  }
  if (Count > 0)
    AddToLog(QStringLiteral("- Auto mounts requested for %1 defined share%2").arg(Count).arg(Plural(Count)), false);
  else
    AddToLog(QStringLiteral("- No auto mount shares defined"), false);
}

// Hands the status thread the servers to look for, one per line, for example "nas1" and "nas2"
// joined by a line break. With no share waiting the text is empty, which replaces the earlier
// list. Must be called again after a change to Mounted or AutoMountForceStop.
void TMountControl::UpdateMountOnAppearList()
{
  AddToLog(QStringLiteral("- Updating \"Mount onAppear\" list"), false);
  QStringList Watched;
  const TShareList& L = ShareList();
  for (qint32 i = 0; i < L.Count(); ++i) {
    const TNetworkShare& S = L.Share(i);
    if (S.Enabled && !S.Mounted && !S.AutoMountForceStop && S.AutoMountOptions.Contains(amOnServerAppear))
      Watched << S.URL;
  }
  FPorts.SetWatchedServers(Watched.join(u'\n'));
}
