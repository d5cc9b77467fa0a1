// The main window's side of a status report: which shares are mounted, what changed,
// network loss and gateway changes, and servers that appeared.

#include "core/vlk_MountControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "core/vlk_LogSink.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_ShareServerIndex.h"
#include "platform/PlatformPaths.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_FileUtils.h"

namespace {

const QString Quote = QStringLiteral("\"");

QString Flag(bool On)
{
  return On ? QStringLiteral("YES") : QStringLiteral("-");
}

// Relies on the order of the enum: the types that mount a folder must stay together between stSMB
// and stSSHFS.
bool IsVolumeType(TNetworkShareType T)
{
  return T >= stSMB && T <= stSSHFS;
}

// Folders the system's own mounts live under are never removed.
bool UnderSystemVolumes(const QString& Path)
{
  // "/Volumes" counts anywhere in the path, so "/data/Volumes/x" is kept as well. The empty check
  // matters because startsWith with an empty string is true for every path and would stop all
  // clean-up.
  const QString Volumes = PlatformPaths::VolumesFolder();
  return Path.contains(QStringLiteral("/Volumes")) || (!Volumes.isEmpty() && Path.startsWith(Volumes));
}

// Where the share's own mounts make their folders: its custom mount folder, when its
// mounts use one. A folder elsewhere with the same volume on it (the user's own mount of
// the export) is the user's, however empty. Compared through the real paths, so that a
// link cannot lead out of the mount folder. Empty when the folder is not the share's.
QString FolderOfShareMount(const TNetworkShare& S, const QString& Path)
{
  const bool UsesCustom = S.ShareType == stSSHFS || S.MountStyle == msCommandline || S.UseCustomPath;
  const QString Custom = S.CustomMountPath.trimmed();
  if (!UsesCustom || Custom.isEmpty())
    return QString();
  const QString Root = QFileInfo(AbsoluteMountPath(Custom)).canonicalFilePath();
  const QString Folder = QFileInfo(Path).canonicalFilePath();
  if (Root.isEmpty() || Folder.isEmpty() || Root == QLatin1String("/"))
    return QString();
  if (Folder.startsWith(Root + u'/') || (S.CustomIsMountPoint && Folder == Root))
    return Folder;
  return QString();
}

// An empty path gives nothing at all, so the log shows no empty brackets.
QString PathInBrackets(const QString& Path)
{
  return Path.isEmpty() ? QString() : u'(' + Path + u')';
}

QString MountedTitle(TNetworkShareType T)
{
  switch (T) {
  case stSSH:
    return QStringLiteral("SSH Sesion started");
  case stWOL:
    return QStringLiteral("WOL Sent");
  case stScript:
    return QStringLiteral("Script Executed");
  default:
    return QStringLiteral("Share Mounted");
  }
}

// The part of Path below Mounted ("/sub/deep" of "/data/sub/deep" below "/data"), without a
// final "/"; empty when Path is Mounted itself.
QString FolderBelow(const QString& Mounted, const QString& Path)
{
  QString Rest = Path.mid(Mounted.endsWith(u'/') ? Mounted.size() - 1 : Mounted.size());
  while (Rest.endsWith(u'/'))
    Rest.chop(1);
  return Rest.isEmpty() || !Rest.startsWith(u'/') ? QString() : Rest;
}

} // namespace

bool TMountControl::MatchMountedShare(const TMountedShare& M)
{
  if (FPorts.RawStatusDumps()) {
    QString TypeName;
    ShareTypeToName(TypeName, M.ShareType);
    AddToLog(QStringLiteral("- Looking for a match for:\n    Share type : ") + TypeName +
                 QStringLiteral("\n    Server     : ") + M.Server + QStringLiteral("\n    Port       : ") + M.Port +
                 QStringLiteral("\n    Full path  : ") + QStringLiteral("\n    Path       : ") + M.Path +
                 QStringLiteral("\n    User       : ") +
                 (FPorts.RevealUsernamePassword() ? M.User : QStringLiteral("********")) +
                 QStringLiteral("\n    Mountpoint : ") + M.MountPoint + QStringLiteral("\n    PID        : ") +
                 QString::number(M.PID),
             false);
  }

  TShareList& L = ShareList();
  const QString Alias = u'[' + M.Server.toLower() + u']';
  // Within a report only the shares that name this server are looked at.
  const bool All = FMatchIndex == nullptr || !TShareServerIndex::Indexable(M.Server);
  const QList<qint32> Candidates = All ? QList<qint32>() : FMatchIndex->Candidates(M.Server);
  const auto Matches = [&](const TNetworkShare& S) {
    if (S.ShareType < stSMB || S.ShareType > stSSH || S.ShareType != M.ShareType)
      return false;
    if (S.URL != M.Server && !S.ServerAliases.toLower().contains(Alias))
      return false;
    // SMB share names know no case, and GVfs gives them in lower case.
    const Qt::CaseSensitivity Case = S.ShareType == stSMB ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto Same = [Case](const QString& A, const QString& B) { return A.compare(B, Case) == 0; };
    bool PathFits = S.ShareType == stSSH || Same(S.RemotePath, M.Path) || Same(S.RemotePath, M.Path + u'/') ||
                    Same(S.RemotePath + u'/', M.Path);
    if (!PathFits && M.CoversSubfolders)
      PathFits = S.RemotePath.startsWith(M.Path.endsWith(u'/') ? M.Path : M.Path + u'/', Case);
    if (!PathFits)
      return false;
    return S.ShareType == stSMB || S.ShareType == stNFS || S.ShareType == stWebDav || S.Username == M.User;
  };
  const qint32 Count = All ? L.Count() : qint32(Candidates.size());
  for (qint32 k = 0; k < Count; ++k) {
    const qint32 i = All ? k : Candidates[k];
    // Read only: a row taken for writing is looked at again by the next GUID look-up.
    const TNetworkShare& S = std::as_const(L).Share(i);
    if (!Matches(S))
      continue;
    if (!S.WasMounted) {
      // The volume may be the one a running attempt shows for a moment while its login
      // fails: that attempt's share or another definition of the same folder. The attempt's
      // own result decides; until then nobody gets it.
      // An attempt that failed after this report's scan began counts as running: the scan
      // may have caught its volume in that moment.
      const auto Attempting = [&](const TNetworkShare& T) {
        const auto Failed = FMountFailedAt.constFind(T.ShareGUID);
        return MountAttemptRunning(T.ShareGUID) ||
               (Failed != FMountFailedAt.constEnd() && *Failed >= FReportScanStartedMS);
      };
      const TNetworkShare* Attempt = Attempting(S) ? &S : nullptr;
      for (qint32 j = k + 1; j < Count && !Attempt; ++j) {
        const TNetworkShare& T = std::as_const(L).Share(All ? j : Candidates[j]);
        if (!T.WasMounted && Matches(T) && Attempting(T))
          Attempt = &T;
      }
      if (Attempt) {
        AddToLog(QStringLiteral("- Mount attempt still running: ") + Attempt->MenuTitle +
                     QStringLiteral(" (not counted yet)"),
                 false);
        return true;
      }
    }

    TNetworkShare& Found = L.Share(i);
    Found.Mounted = true;
    if (FMatchedRows != nullptr)
      FMatchedRows->push_back(i);
    Found.MountedPath = M.MountPoint;
    // A share of a folder below what the volume holds is that folder in it.
    if (M.CoversSubfolders && !M.MountPoint.isEmpty())
      Found.MountedPath += FolderBelow(M.Path, Found.RemotePath);
    if (Found.PID != M.PID) {
      FPorts.WatchPID(M.PID);
      Found.PID = M.PID;
    }
    QString Line = QStringLiteral("- Active share: ") + (Found.Enabled ? QString() : QStringLiteral("[DISABLED] ")) +
                   Found.MenuTitle;
    if (Found.ShareType == stSSH) {
      if (Found.PID >= 2)
        Line += QStringLiteral("(PID: %1)").arg(Found.PID);
    } else if (!Found.MountedPath.isEmpty()) {
      Line += QStringLiteral("(Path: ") + Found.MountedPath + u')';
    }
    AddToLog(Line, false);
    return true;
  }
  return false;
}

void TMountControl::StatusUpdate(const QString& Status)
{
  AddToLog(QStringLiteral("-- STATUS UPDATE - THREAD CALLBACK ") + QString(48, u'-') + u'\n', true);
  if (FPorts.RawStatusDumps())
    AddToLog(QStringLiteral("- RAW DUMP: \n\n") + Status, false);

  const TStatusResults R = FPorts.StatusResults();
  const bool First = InitialStatusRound;
  AddToLog(
      QStringLiteral("Update type\n - Initial read     : ") + Flag(First) + QStringLiteral("\n - Timed Interval   : ") +
          Flag(!R.GetNetworkInfo && !R.ForcedUpdate && !First) + QStringLiteral("\n - Get Network info : ") +
          Flag(R.GetNetworkInfo) + QStringLiteral("\n - Forced Update    : ") + Flag(R.ForcedUpdate) +
          QStringLiteral("\n\nStatus Interval     : %1 milliseconds\nInterval Interrupts : %2 "
                         "milliseconds\nFailed mount after  : ")
              .arg(R.IntervalMS)
              .arg(R.StepMS) +
          QStringLiteral("30000") + QStringLiteral(" milliseconds\n\n") +
          (R.GatewayIP != QStringLiteral("0.0.0.0") ? QStringLiteral("Default gateway     : ") + R.GatewayIP +
                                                          QStringLiteral(" (MAC: ") + R.GatewayMAC + u')'
                                                    : QStringLiteral("Network             : No network available")) +
          u'\n',
      false);

  if (!R.NetworkActive && FPorts.Preferences().QuickUnMountNetwork)
    UnmountAllShares();

  FPorts.SetForcedUpdate(false);
  FPorts.SetGetNetworkInfo(false);
  FPorts.SetScanMounts(false);

  const bool WasMuted = FMuteNotifications;
  if (First) {
    AddToLog(QStringLiteral("- First status check - Muting notifications for already active shares"), false);
    FMuteNotifications = true;
  }

  AddToLog(QStringLiteral("- Mount Status Updated: Counted %1 active share(s)").arg(R.MountedShares.size()), false);

  TShareList& L = ShareList();
  // Only the rows that were mounted and those the count finds mounted can change their
  // mounted state, so they are all that is looked at for changes below.
  std::vector<qint32> MayChange;
  L.StartMountCount(&MayChange);

  qint32 Matched = 0, Unmatched = 0;
  FReportScanStartedMS = R.ScanStartedMS;
  FServerIndex.Follow(L);
  FMatchIndex = &FServerIndex;
  FMatchedRows = &MayChange;
  for (const TMountedShare& M : R.MountedShares)
    MatchMountedShare(M) ? ++Matched : ++Unmatched;
  FMatchedRows = nullptr;
  FMatchIndex = nullptr;
  AddToLog(QStringLiteral("- Matched %1 Network shares.").arg(Matched) +
               (Unmatched > 0 ? QStringLiteral(" (%1 unknown)").arg(Unmatched) : QStringLiteral(" (matched all)")),
           false);

  QString NewList, GoneList;
  // By identity: scripts and reveals below may let the GUI run.
  const auto MountChanged = [](const TNetworkShare& S) { return S.WasMounted != S.Mounted; };
  std::sort(MayChange.begin(), MayChange.end());
  MayChange.erase(std::unique(MayChange.begin(), MayChange.end()), MayChange.end());
  QStringList Changed;
  for (const qint32 Row : MayChange)
    if (MountChanged(std::as_const(L).Share(Row)))
      Changed << std::as_const(L).Share(Row).ShareGUID;
  for (const QString& GUID : std::as_const(Changed)) {
    qint32 i = FindShareIndexByGUID(GUID);
    if (i < 0 || !MountChanged(std::as_const(L).Share(i)))
      continue;
    TNetworkShare* S = &L.Share(i);
    if (S->ShareType != stUndefined && S->ShareType != stSeparator) {
      S->MountAttemptsLeft = -1;
      S->LastMountAttempt = 0;
      const TNetworkShare Copy = *S;
      if (Copy.WasMounted && !Copy.Mounted) {
        GoneList += QStringLiteral("\n  - ") + Copy.MenuTitle + PathInBrackets(Copy.MountedPath);
        Notify(Copy.ShareType == stSSH ? QStringLiteral("SSH Sesion closed") : QStringLiteral("Share Unmounted"),
               Copy.MenuTitle, Copy.MountedPath);
        const QString& P = Copy.MountedPath;
        if (!P.isEmpty() && QFileInfo(P).isDir() && !UnderSystemVolumes(P) && IsDirectoryEmpty(P)) {
          if (const QString Own = FolderOfShareMount(Copy, P); !Own.isEmpty()) {
            // Empty but for the Finder's file, which would keep the folder alive.
            QFile::remove(Own + QStringLiteral("/.DS_Store"));
            QDir().rmdir(Own); // a failing removal is not looked at
            GoneList += QStringLiteral("\nCleanup: removing dir ") + P;
          }
        }
      } else if (!Copy.WasMounted && Copy.Mounted) {
        NewList += QStringLiteral("\n  - ") + Copy.MenuTitle + PathInBrackets(Copy.MountedPath);
        if (Copy.RevealOnMount && IsVolumeType(Copy.ShareType))
          FPorts.OpenOrReveal(Copy.MountedPath, FPorts.Preferences().RevealInFinderShowsContent);
        if ((Copy.UseAutoRunScript || Copy.ShareType == stScript) && !Copy.AutoRunScript.isEmpty())
          RunScript(Copy.AutoRunScript);
        if (Copy.HideDesktopIcon)
          ApplyHideDesktopIcon(Copy);
        Notify(MountedTitle(Copy.ShareType), Copy.MenuTitle, Copy.MountedPath);
      }
      if ((i = FindShareIndexByGUID(GUID)) < 0)
        continue;
      FPorts.UpdateTreeNodeLook(i);
      if ((i = FindShareIndexByGUID(GUID)) < 0)
        continue;
    }
    S = &L.Share(i);
    S->WasMounted = S->Mounted;
    if (!S->Mounted)
      S->MountedPath.clear();
    FPorts.RefreshEditorIfSelected(i);
  }
  if (!NewList.trimmed().isEmpty())
    AddToLog(QStringLiteral("- New actived share(s): ") + NewList, false);
  if (!GoneList.trimmed().isEmpty())
    AddToLog(QStringLiteral("- Unmounted share(s): ") + GoneList, false);

  FMuteNotifications = WasMuted;
  FPorts.SetScanMounts(true);

  FPorts.ShowNetworkStatusLabel(!R.NetworkActive);
  if (!R.NetworkActive)
    FPorts.SetRetryTimerEnabled(false);

  QString PreviousIP = R.PreviousGatewayIP, PreviousMAC = R.PreviousGatewayMAC;
  if (First) {
    PreviousIP = R.GatewayIP;
    PreviousMAC = R.GatewayMAC;
    FPorts.SetPreviousGateway(PreviousIP, PreviousMAC);
  }
  const bool GatewayChange = !GatewayMatches(R.GatewayMAC, PreviousMAC);
  if (GatewayChange && !First) {
    AddToLog(QStringLiteral("- Detected Default gateway change (!)"), false);
    if (PreviousIP == QStringLiteral("0.0.0.0") && PreviousMAC == QStringLiteral("00:00:00:00:00:00"))
      AddToLog(QStringLiteral("  ** Old: Unknown network (Application just started or forced network info reset)"),
               false);
    else
      AddToLog(QStringLiteral("  ** Old: ") + PreviousIP + QStringLiteral(" (MAC: ") + PreviousMAC + u')', false);
    AddToLog(QStringLiteral("  ** New: ") + R.GatewayIP + QStringLiteral(" (MAC: ") + R.GatewayMAC + u')', false);
    FPorts.SetPreviousGateway(R.GatewayIP, R.GatewayMAC);
    for (qint32 i = 0; i < L.Count(); ++i)
      L.Share(i).AutoMountForceStop = false;
    AutoMountOnNetworkChange();
  }

  FPorts.SetForcedUpdate(false);
  InitialStatusRound = false;

  AddToLog(QStringLiteral("\n-- STATUS UPDATE - COMPLETED ") + QString(54, u'-'), false);

  if (GatewayChange && R.NetworkActive) {
    const auto OnNetworkAppear = [&](const TNetworkShare& S) {
      return S.Enabled && !S.Mounted &&
             (S.AutoMountOptions.Contains(amOnNetworkChange) || S.AutoMountOptions.Contains(amOnServerAppear)) &&
             (!S.AutoMountGateway || GatewayMatches(S.AutoMountGatewayMAC, R.GatewayMAC));
    };
    for (const QString& GUID : ShareGUIDs(OnNetworkAppear)) {
      const qint32 i = FindShareIndexByGUID(GUID);
      if (i < 0)
        continue;
      const TNetworkShare& S = std::as_const(L).Share(i);
      if (OnNetworkAppear(S)) {
        AddToLog(QStringLiteral("- Automount ") + Quote + S.MenuTitle + Quote + QStringLiteral(" on Network Appear") +
                     (S.AutoMountGateway ? QStringLiteral(" (GW:") + S.AutoMountGatewayMAC + u')' : QString()),
                 false);
        RequestMountAt(i);
      }
    }
  }

  if (R.NetworkActive && R.ServersAnswered) {
    AddToLog(QStringLiteral("- We found one or more servers matching the mount on appear request"), false);
    AddToLog(QStringLiteral("Looking for:") + R.WatchedServers + QStringLiteral("\nFound:\n") + R.AnsweringServers,
             false);
    QStringList Answering;
    for (const QString& Line : R.AnsweringServers.split(u'\n'))
      if (!Line.trimmed().isEmpty())
        Answering << Line.trimmed();
    // The whole line must be the share's server; a part of a longer name is another server.
    const auto ServerAnswers = [&](const TNetworkShare& S) {
      return S.Enabled && !S.Mounted && S.AutoMountOptions.Contains(amOnServerAppear) && !S.URL.isEmpty() &&
             Answering.contains(S.URL, Qt::CaseInsensitive);
    };
    for (const QString& GUID : ShareGUIDs(ServerAnswers)) {
      const qint32 i = FindShareIndexByGUID(GUID);
      if (i >= 0 && ServerAnswers(std::as_const(L).Share(i)))
        RequestMountAt(i);
    }
  }

  if (FPorts.RetryTimerEnabled())
    MountAttemptTimer();

  UpdateMountOnAppearList();
  FPorts.UpdateTrayMenu();
}

// Sets or removes the Finder attribute on the mounted folder with xattr: -wx writes a value given
// in hex, -d deletes the attribute. Does nothing for an unmounted share, an empty path or missing
// tools.
void TMountControl::ApplyHideDesktopIcon(TNetworkShare Share)
{
  if (!Share.Mounted || Share.MountedPath.isEmpty() || !FPorts.DesktopIconToolsPresent())
    return;
  // Finder information with only the invisible flag (0x40 in byte 8) set.
  const QString FinderInfo = QStringLiteral("com.apple.FinderInfo");
  const QStringList Arguments =
      Share.HideDesktopIcon
          ? QStringList{QStringLiteral("-wx"), FinderInfo,
                        QStringLiteral("0000000000000000400000000000000000000000000000000000000000000000"),
                        Share.MountedPath}
          : QStringList{QStringLiteral("-d"), FinderInfo, Share.MountedPath};
  // Failures of either tool are of no consequence.
  Processes().Run(QStringLiteral("xattr"), Arguments, -1);
  // Has to follow xattr: macOS starts the Finder again after it is ended, and the new one reads
  // the changed attribute.
  Processes().Run(QStringLiteral("killall"), {QStringLiteral("Finder")}, -1);
}
