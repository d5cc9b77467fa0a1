#pragma once
// The decisions behind the main window's mount and unmount requests, its status
// handling, the retry timer and automatic mounting. Everything the decisions need
// from the rest of the program comes through TMountControlPorts, so that tests drive
// them without a window; the main window forwards its operations here.
//
// The records live in ShareList(). A request that waits (the GUI keeps running) finds
// its share again by ShareGUID afterwards, and gives up when the share is gone or the
// list was reloaded meanwhile (TShareList::Generation). Log lines go to AddToLog,
// scripts to Processes(), time comes from SystemClock()/NowDays().
//
// GUI thread only.

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/vlk_HostKeys.h"
#include "core/vlk_ShareServerIndex.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_networkshares.h"

// The preferences the decisions read.
struct TMountPreferences
{
  bool ShowNotifications = true;
  bool MountWhenUnlocked = false;
  bool AlwaysPingBeforeMount = false;
  qint32 FastPing = 1; // ping count and time-out in seconds
  bool QuickUnMountNetwork = false;
  bool RevealInFinderShowsContent = false;
};

// The status thread's results as a report hands them over (read while the thread waits).
struct TStatusResults
{
  qint64 IntervalMS = 0;
  qint32 StepMS = 0;
  bool GetNetworkInfo = false;
  bool ForcedUpdate = false;
  TMountedShares MountedShares;
  qint64 ScanStartedMS = 0; // when the scan of MountedShares began (monotonic ms)
  QString GatewayIP = QStringLiteral("0.0.0.0");
  QString GatewayMAC = QStringLiteral("00:00:00:00:00:00");
  QString PreviousGatewayIP = QStringLiteral("0.0.0.0");
  QString PreviousGatewayMAC = QStringLiteral("00:00:00:00:00:00");
  bool NetworkActive = false;
  bool ServersAnswered = false;
  QString WatchedServers;
  QString AnsweringServers;
};

class TMountControlPorts
{
public:
  virtual ~TMountControlPorts() = default;

  // --- Network tools
  virtual bool Ping(const QString& Host, qint32 Count, qint32 Timeout) = 0;
  virtual bool WakeOnLAN(const QString& MAC, const QString& BroadcastIP, qint32 Port) = 0;
  virtual bool IsNetworkActive() = 0;
  // The MAC address in the tools' normal form (upper case, six pairs, colons).
  virtual QString NormalizeMAC(const QString& MAC) = 0;

  // --- The user's notifications (never with the application icon)
  virtual void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) = 0;
  // Waits MS milliseconds in steps of StepMS while the GUI keeps running.
  virtual void WaitWithMessages(qint32 MS, qint32 StepMS) = 0;

  // --- Preferences and main-window state
  virtual TMountPreferences Preferences() = 0;
  virtual bool ScreenLocked() = 0;
  // Whether the sshfs program is there now.
  virtual bool SSHFSInstalled() = 0;

  // --- The status thread; each call takes its Lock
  virtual bool StatusNetworkActive() = 0;
  virtual void SetStatusNetworkActive(bool Value) = 0;
  virtual void SetScanMounts(bool Value) = 0;
  virtual void SetForcedUpdate(bool Value) = 0;
  virtual void SetGetNetworkInfo(bool Value) = 0;
  // Replaces the watched servers and clears the answering ones.
  virtual void SetWatchedServers(const QString& Servers) = 0;
  virtual void SetPreviousGateway(const QString& IP, const QString& MAC) = 0;
  virtual QString StatusGatewayMAC() = 0;
  // The result fields during a report.
  virtual TStatusResults StatusResults() = 0;

  // --- Worker threads, each with its own copy of the record
  virtual void StartMountThread(const TNetworkShare& Share) = 0;
  // AfterReport, when given, runs in the GUI thread after the thread's report was handled.
  virtual void StartUnmountThread(const TNetworkShare& Share, std::function<void()> AfterReport = {}) = 0;

  // --- The retry timer; enabling and disabling call RetryTimerStarted/RetryTimerStopped
  // when the state really changes.
  virtual bool RetryTimerEnabled() = 0;
  virtual void SetRetryTimerEnabled(bool Value) = 0;
  virtual void ShowRetryMountLabel(bool Visible) = 0;

  // --- Main window, for the status handling
  virtual bool RawStatusDumps() = 0;         // the log window's raw-dump item is ticked
  virtual bool RevealUsernamePassword() = 0; // user names are shown in match details
  virtual void ShowNetworkStatusLabel(bool Visible) = 0;
  virtual void UpdateTreeNodeLook(qint32 Index) = 0;
  // Refreshes the editor when Index is the selected node.
  virtual void RefreshEditorIfSelected(qint32 Index) = 0;
  virtual void UpdateTrayMenu() = 0;
  virtual void OpenOrReveal(const QString& Path, bool ShowContent) = 0;
  virtual void WatchPID(qint32 PID) = 0;
  // Whether the system has the tools that hide a volume's desktop icon.
  virtual bool DesktopIconToolsPresent() = 0;

  // --- SSH host keys; the user is asked only about a request of the user's own
  virtual THostKeyCheck CheckHostKey(const QString& Host, qint32 Port, const QString& Options, bool ReadServerKeys) = 0;
  virtual bool AcceptHostKeys(const THostKeyCheck& Check, QString& Error) = 0;
  // Puts Question to the user; True for yes.
  virtual bool AskUser(const QString& Question) = 0;
};

class TMountControl
{
public:
  explicit TMountControl(TMountControlPorts& Ports);

  // ---- Mount and unmount requests
  // Share is a record of ShareList() (found by its address, else by its ShareGUID).
  void RequestMount(TNetworkShare& Share);
  void RequestMountAt(qint32 Index);
  // AfterReport, when given, runs once the unmount thread's report has been handled.
  void RequestUnmount(TNetworkShare Share, std::function<void()> AfterReport = {});
  void UnmountAllShares();
  // The Mount button: a new request by hand for a share that is not mounted.
  void MountByHand(qint32 Index);
  // A new request by hand, with fresh attempt counters, whatever the share's state. A
  // request by hand may ask the user (an unknown host key); an automatic one never does.
  void RequestManualMount(qint32 Index);
  void RequestMountByHand(TNetworkShare& Share);

  // ---- Status handling
  void StatusUpdate(const QString& Status);
  bool MatchMountedShare(const TMountedShare& Share);
  void MountStatusUpdate(const QString& Status);
  void UnmountStatusUpdate(const QString& Status);
  void ForceStatusUpdate();
  // A mount thread for the share with ShareGUID has started, or has ended and reported.
  // While one runs, a status report does not count that share as newly mounted: a tool
  // may show its volume for a moment while its login fails, and the attempt's own
  // result decides.
  // FailureReason, when the attempt's route knows why it failed, is kept for the share and
  // told when its attempts are used up.
  void MountThreadStarted(const QString& ShareGUID);
  void MountThreadEnded(const QString& ShareGUID, const QString& FailureReason = QString());
  bool MountAttemptRunning(const QString& ShareGUID) const;
  QString LastMountFailure(const QString& ShareGUID) const;
  // Hides or shows the desktop icon of the share's mounted volume (HideDesktopIcon).
  void ApplyHideDesktopIcon(TNetworkShare Share);

  // ---- Retry timer and automatic mounting
  void MountAttemptTimer();
  void RetryTimerStarted();
  void RetryTimerStopped();
  void AutoMountAtStartup();
  void AutoMountOnNetworkChange();
  void UpdateMountOnAppearList();

  // Main-window state: on until the end of the first status report, and until the
  // first start-up pass that gets past the screen-lock test.
  bool InitialStatusRound = true;
  bool JustStarted = true;

  // The two spacing rules, in milliseconds.
  static constexpr qint64 MinAttemptSpacingMS = 30000;
  static constexpr qint64 RetryAfterMS = 60000;

private:
  // One request with the shares already tried in its fallback chain.
  void RequestMountChain(qint32 Index, QStringList& Chain, bool ByHand);
  void TryFallbackServer(qint32 Index, QStringList& Chain, bool ByHand);
  // An SSHFS share's host key before its mount: True when the mount may go on.
  bool HostKeyAllowsMount(qint32 Index, bool ByHand);
  bool NotificationsOn();
  void Notify(const QString& Title, const QString& Message, const QString& Comment);
  bool GatewayMatches(const QString& ShareMAC, const QString& GatewayMAC);
  // The GUIDs of the shares that pass Keep, in list order. A loop over them finds each
  // share again (the GUI may have run meanwhile) and asks Keep once more; only the
  // shares it keeps cost a look-up, so a pass over thousands of shares stays light.
  QStringList ShareGUIDs(const std::function<bool(const TNetworkShare&)>& Keep) const;
  void RunScript(const QString& Script);

  TMountControlPorts& FPorts;
  bool FMuteNotifications = false;
  // The shares by server, kept from report to report, and the index a report matches its
  // volumes with while it does.
  TShareServerIndex FServerIndex;
  const TShareServerIndex* FMatchIndex = nullptr;
  // Where a report's count notes the rows it finds mounted.
  std::vector<qint32>* FMatchedRows = nullptr;
  // Running mount threads by share.
  QHash<QString, int> FMountThreads;
  // Why the last attempt of a share failed, and when it ended (monotonic ms), by share.
  QHash<QString, QString> FMountFailures;
  QHash<QString, qint64> FMountFailedAt;
  // When the scan of the report being handled began.
  qint64 FReportScanStartedMS = 0;
};
