/*
 * Reacts to system events (volumes, network, screen lock, sleep, wake, ended processes) by logging
 * them, updating the global share list and asking FPorts for the actual work. Sleep and wake form
 * a pair: sleep stores the time and each share's mounted state when remounting is enabled, and
 * wake derives the nap length and the shares to remount from them. Alias lookups also come in two
 * halves, a request per server URL and a later result that is matched back to the shares by that
 * URL.
 */
#include "app/main/SystemEventControl.h"

#include <QSet>
#include <algorithm>
#include <utility>

#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "platform/Clock.h"
#include "platform/DiskArbitration.h"

namespace {

bool IsFileServerType(TNetworkShareType T)
{
  // Relies on the order of the enum: a new file server type has to stand between stSMB and stSSH
  // to be looked up.
  return T >= stSMB && T <= stSSH;
}

QString Plural(qint64 N, const QString& Word)
{
  return QString::number(N) + u' ' + Word + (N == 1 ? QString() : QStringLiteral("s"));
}

QString Quoted(const QString& S)
{
  return u'"' + S + u'"';
}

} // namespace

qint64 NapMinutes(double SleepStart, double Now)
{
  // The times are day counts. Whole seconds are divided by 60 and truncated, so 119 seconds give 1
  // minute and 59 give 0.
  const qint64 Seconds = DaysToDateTime(SleepStart).secsTo(DaysToDateTime(Now));
  return Seconds / 60;
}

// Takes out weeks, days and hours in turn and passes the remainder on. For example 11581 minutes
// leave 1501 after one week, 61 after one day and 1 after one hour, giving "1 weeks, 1 day, 1 hour
// and 1 minute". Zero minutes give an empty text.
void FormatNapDuration(QString& Text, qint64 Minutes)
{
  Text.clear();
  auto Part = [&Text](const QString& P) {
    if (!Text.isEmpty())
      Text += QStringLiteral(", ");
    Text += P;
  };
  if (Minutes >= 10080) {
    Text = QString::number(Minutes / 10080) + QStringLiteral(" weeks"); // also for one week
    Minutes %= 10080;
  }
  if (Minutes >= 1440) {
    Part(Plural(Minutes / 1440, QStringLiteral("day")));
    Minutes %= 1440;
  }
  if (Minutes >= 60) {
    Part(Plural(Minutes / 60, QStringLiteral("hour")));
    Minutes %= 60;
  }
  if (Minutes > 0)
    Part(Plural(Minutes, QStringLiteral("minute")));
  // Turns the last comma alone into " and"; the blank behind it stays, so "1 day, 2 hours" becomes
  // "1 day and 2 hours". A single part has no comma and is left as it is.
  const qsizetype Comma = Text.lastIndexOf(u',');
  if (Comma >= 0)
    Text.replace(Comma, 1, QStringLiteral(" and"));
}

// Several volumes can share one disk. Their devices are reduced to the whole disk's name and each
// name is kept once, so that a disk is not ejected repeatedly.
QStringList WholeDisksToEject(const TMacVolumes& Volumes)
{
  QSet<QString> Seen;
  QStringList Names;
  for (const TMacVolume& V : Volumes) {
    QString Name;
    GetWholeDiskName(Name, V.Device);
    if (!Seen.contains(Name)) {
      Seen.insert(Name);
      Names << Name;
    }
  }
  // Plain text order makes the result independent of the order of the volumes; "disk10" comes
  // before "disk2".
  std::sort(Names.begin(), Names.end());
  QStringList Disks;
  // Filters the reduced names, so a device that yields no whole disk name is dropped here.
  for (const QString& N : Names)
    if (IsWholeDiskDeviceName(N))
      Disks << N;
  return Disks;
}

// Example: "nas,NAS.local" becomes "[nas][nas.local]", and an empty list becomes "[]".
// AliasLookupResult compares against this exact form.
QString BracketedAliases(const QString& Aliases)
{
  QString Text = Aliases.toLower();
  Text.replace(u',', QStringLiteral("]["));
  return u'[' + Text + u']';
}

void TSystemEventControl::SystemMountCallback(const QString& MountPath)
{
  AddToLog(QStringLiteral("System Mount Callback: ") + Quoted(MountPath), true);
  // The path is just logged; what is mounted now is left to the status update to find out.
  FPorts.ForceStatusUpdate();
}

void TSystemEventControl::SystemUnmountCallback(const QString& MountPath)
{
  AddToLog(QStringLiteral("System UnMount Callback: ") + Quoted(MountPath), true);
  FPorts.ForceStatusUpdate();
}

void TSystemEventControl::NetworkChangeCallback()
{
  AddToLog(QStringLiteral("macOS System Notification: NETWORK CHANGE - Requesting status update and Resetting "
                          "AutoMount on Appear pause"),
           true);
  FPorts.SetGetNetworkInfo();
  TShareList& List = ShareList();
  // Lifts the automount pause for each share, since a share that was unreachable before may be
  // reachable on the new network.
  for (qint32 i = 0; i < List.Count(); ++i)
    List.Share(i).AutoMountForceStop = false;
  RequestAliasLookup(-1);
}

void TSystemEventControl::ScreenLockCallback(bool isScreenLocked)
{
  // Stored before the automount below, so that anything asking for the lock state during it gets
  // the new one.
  FPorts.SetScreenLocked(isScreenLocked);
  AddToLog(QStringLiteral("macOS System Notification: SCREEN ") + (isScreenLocked ? QString() : QStringLiteral("UN")) +
               QStringLiteral("LOCKED"),
           true);
  // Counterpart to the early return in SystemWakeCallback: with MountWhenUnlocked set, a wake
  // behind a locked screen requests no mounts and leaves them to the unlock.
  if (!isScreenLocked && FPorts.Preferences().MountWhenUnlocked)
    FPorts.AutoMountOnNetworkChange();
}

void TSystemEventControl::SystemSleepCallback()
{
  AddToLog(QStringLiteral("POWER STATE CHANGE - Your Mac is going to Sleep Mode."), true);
  FPorts.ProcessEvents();
  // SystemWakeCallback measures the nap from this moment.
  SleepStartTime = NowDays();
  const TSystemEventPreferences P = FPorts.Preferences();
  if (P.RemountOnWakeUp) {
    TShareList& List = ShareList();
    qint32 Active = 0;
    for (qint32 i = 0; i < List.Count(); ++i) {
      TNetworkShare& S = List.Share(i);
      // Written for unmounted shares too, which clears a mark left by an earlier sleep.
      S.MountedBeforeSleep = S.Mounted;
      if (S.Mounted)
        ++Active;
    }
    AddToLog(QStringLiteral("- Active share count: ") + QString::number(Active), false);
  } else {
    AddToLog(QStringLiteral("- Remount after wake up is not enabled"), false);
  }
  if (P.EjectUSBOnSleep)
    EjectRemovableDrives();
  else
    AddToLog(QStringLiteral("- Eject USB on Sleep is not enabed"), false);
}

void TSystemEventControl::SystemWakeCallback()
{
  QString Nap;
  FormatNapDuration(Nap, NapMinutes(SleepStartTime, NowDays()));
  const TSystemEventPreferences P = FPorts.Preferences();
  AddToLog(QStringLiteral("POWER STATE CHANGE - Your Mac is waking up out of Sleep Mode after a ") + Nap +
               QStringLiteral(" nap.") +
               (P.RemountOnWakeUp ? QString() : QStringLiteral(" (Remount after wake up is not enabled)")),
           true);
  // Tested before the remount preference, so a locked screen ends the handler whether or not
  // remounting is enabled.
  if (P.MountWhenUnlocked && FPorts.ScreenLocked()) {
    AddToLog(QStringLiteral("Screen is Locked: Skipping remount on WakeUp"), true);
    return;
  }
  if (P.RemountOnWakeUp) {
    if (!FPorts.StatusNetworkActive()) {
      AddToLog(QStringLiteral("- No active network found, therefor no remounting will take place"), false);
      return;
    }
    AddToLog(QStringLiteral("- Checking if shares need to be remounted (were mounted before sleep, but not anymore)"),
             false);
    // A request may keep the GUI running while it waits: find each share again by its identity.
    QStringList Due;
    // Collects identities first and requests afterwards, so the loop over the list is finished
    // before any request can change it.
    for (const TNetworkShare& S : ShareList().Shares())
      if (S.MountedBeforeSleep && !S.Mounted)
        Due << S.ShareGUID;
    qint32 Count = 0;
    for (const QString& GUID : Due) {
      const qint32 i = FindShareIndexByGUID(GUID);
      // Everything is tested again just before the request: while an earlier one waited, this
      // share may have been deleted (index below 0), unmarked or mounted. Such a share is not
      // counted either.
      if (i < 0 || !ShareList().Share(i).MountedBeforeSleep || ShareList().Share(i).Mounted)
        continue;
      FPorts.RequestMount(i);
      ++Count;
    }
    // A count of 1 reads "1 share was no longer mounted and had a remount requested"; a count of 0
    // reads "0 shares were no longer mounted" without the second half.
    AddToLog(QStringLiteral("- ") + QString::number(Count) +
                 (Count == 1 ? QStringLiteral(" share was") : QStringLiteral(" shares were")) +
                 QStringLiteral(" no longer mounted") +
                 (Count >= 1 ? QStringLiteral(" and had a remount requested") : QString()),
             false);
  }
  FPorts.SetGetNetworkInfo();
}

void TSystemEventControl::ProcessKilledCallback(qint32 PID)
{
  AddToLog(QStringLiteral("Task got killed (PID: %1) - Requesting Forced update").arg(PID), true);
  bool Found = false;
  TShareList& List = ShareList();
  for (qint32 i = 0; i < List.Count(); ++i) {
    TNetworkShare& S = List.Share(i);
    // The loop does not stop at the first hit, so each enabled share recorded with this PID is
    // reset.
    if (!S.Enabled || S.PID != PID)
      continue;
    Found = true;
    AddToLog(QStringLiteral("Detected PID of ") + Quoted(S.MenuTitle) +
                 QStringLiteral(" SSH session being killed/closed"),
             true);
    S.MountAttemptsLeft = -1;
    S.Mounted = false;
    // Clears the link to the ended process, so a second report of the same PID no longer matches
    // this share.
    S.PID = 0;
    // Copied out of the list, so the notification does not depend on the entry that S refers to.
    const QString Title = S.MenuTitle, Path = S.MountedPath;
    if (FPorts.Preferences().ShowNotifications)
      FPorts.ShowNotification(QStringLiteral("SSH Sesion closed"), Title, Path);
    FPorts.UpdateTreeNodeLook(i);
    FPorts.UpdateTrayMenu();
  }
  // A matched share has already been updated by hand above. For an unknown PID the status update
  // has to find out what changed, if anything did.
  if (!Found)
    FPorts.ForceStatusUpdate();
}

void TSystemEventControl::RemovableEjectCallback(const QString& aDisk, const QString& ResultMsg)
{
  AddToLog(QStringLiteral("- Eject Removable device (") + aDisk + QStringLiteral(" partition): ") + ResultMsg, false);
}

void TSystemEventControl::EjectRemovableDrives()
{
  AddToLog(QStringLiteral("- Determining removable devices"), false);
  TMacVolumes Volumes;
  GetMountedVolumes(Volumes, true, true);
  // Works on whole disks and not on volumes, so a disk with two mounted partitions gets one
  // request. The line logged here records the request; RemovableEjectCallback logs an outcome.
  for (const QString& Disk : WholeDisksToEject(Volumes)) {
    EjectDisk(Disk);
    AddToLog(QStringLiteral("- Eject requested for ") + Disk, false);
  }
  FPorts.Wait(100);
}

void TSystemEventControl::RequestAliasLookup(qint32 ShareIndex)
{
  AddToLog(QStringLiteral("- Network Alias Lookup Request for ") +
               (ShareIndex == -1 ? QStringLiteral("All Shares") : QStringLiteral("Share Index: %1").arg(ShareIndex)),
           false);
  // Only -1 stands for all shares. Another negative index goes to LookupOne, which logs and
  // ignores it as invalid.
  if (ShareIndex != -1) {
    LookupOne(ShareIndex);
    return;
  }
  for (qint32 i = 0; i < ShareList().Count(); ++i)
    LookupOne(i);
}

void TSystemEventControl::LookupOne(qint32 Index)
{
  if (!ShareList().IsValidIndex(Index)) {
    AddToLog(QStringLiteral("- Network Alias Lookup Request Ignored, Invalid NetworkShare Index (%1)").arg(Index),
             false);
    return;
  }
  const TNetworkShare& S = ShareList().Share(Index);
  if (S.ShareType == stSeparator)
    return; // menu groups name no server
  // Log suffix: a URL "nas" gives " (nas)", and a blank URL gives nothing, which avoids empty
  // brackets.
  const QString Tail = S.URL.trimmed().isEmpty() ? QString() : QStringLiteral(" (") + S.URL + u')';
  if (!S.Enabled) {
    AddToLog(QStringLiteral("- Network Alias Lookup Skipped for Disabled Share: ") + Quoted(S.MenuTitle) + Tail, false);
  } else if (IsFileServerType(S.ShareType)) {
    // The URL is the key of the whole exchange: the result carries no share index, so
    // AliasLookupResult finds the shares by comparing their URLs.
    FPorts.AddLookupRequest(S.URL);
    AddToLog(QStringLiteral("- Network Alias Lookup Requested for: ") + Quoted(S.URL) + QStringLiteral(" (") +
                 S.MenuTitle + u')',
             false);
  } else {
    AddToLog(QStringLiteral("- Network Alias Lookup Skipped for Non-Fileserver: ") + Quoted(S.MenuTitle) + Tail, false);
  }
}

void TSystemEventControl::AliasLookupResult(const QString& OriginalInput, const QString& Aliases)
{
  const QString Bracketed = BracketedAliases(Aliases);
  AddToLog(QStringLiteral("- Network Alias Lookup Result for: ") + Quoted(OriginalInput) +
               QStringLiteral("\n  Aliases: ") + Bracketed,
           true);
  // Lower case is needed for the comparison with Bracketed at the end, since BracketedAliases
  // lowers its text too.
  const QString Wanted = OriginalInput.toLower();
  QStringList Updates;
  TShareList& List = ShareList();
  // Once for every server of every share after a network change: a look at each share
  // costs no copy of its URL, and a share is written only when it is the server's.
  for (qint32 i = 0; i < List.Count(); ++i) {
    // as_const selects the read-only access; the writable one is used below just when the aliases
    // differ.
    const TNetworkShare& S = std::as_const(List).Share(i);
    // An empty URL is skipped explicitly, because an empty input would otherwise match each file
    // server share without a URL.
    if (S.URL.isEmpty() || !IsFileServerType(S.ShareType) || S.URL.compare(Wanted, Qt::CaseInsensitive) != 0)
      continue;
    // The same aliases again leave the share as it is.
    if (S.ServerAliases != Bracketed)
      List.Share(i).ServerAliases = Bracketed;
    // Matching shares are listed even when their aliases were already the same, so an empty list
    // below means that no share uses this server.
    Updates << QStringLiteral("  - ") + Quoted(S.MenuTitle) + QStringLiteral(" [%1]").arg(i);
  }
  // The second case is a server known by its own name alone: input "NAS" with aliases "nas" gives
  // "[nas]" on both sides. The shares have still stored that value.
  if (Updates.isEmpty())
    AddToLog(QStringLiteral("  NetworkShare update: No matching servers found in NetworkShares"), false);
  else if (Bracketed == u'[' + Wanted + u']')
    AddToLog(QStringLiteral("  NetworkShare update: No useful aliases found"), false);
  else
    AddToLog(QStringLiteral("  NetworkShares updates:\n") + Updates.join(u'\n'), false);
}
