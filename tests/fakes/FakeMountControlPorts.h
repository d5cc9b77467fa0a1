/*
 * Lets the mount control run without network, window or worker threads. A test sets the answer
 * fields, calls the control and then reads what the calls recorded. Several setters write the
 * fields that the getters return, so the control sees its own changes at its next question. Two
 * calls lead back out of the fake: a change of the retry timer goes to the control, and a wait
 * moves the clock and then runs the test's callback.
 */
#pragma once
// The ports of TMountControl for tests: settable answers, recorded calls. The retry
// timer and the waits follow the real ones (start/stop events on changes; a wait
// moves an installed FakeClock).

#include <QList>
#include <QStringList>
#include <functional>

#include "core/vlk_MountControl.h"
#include "fakes/FakeClock.h"

// Nothing here is locked, so the control and the test must use one object from the same thread.
class FakeMountControlPorts : public TMountControlPorts
{
public:
  struct Notification
  {
    QString Title, Message, Comment;
  };

  // Neither pointer is owned and both may stay null: the timer flag then changes without events,
  // and waits are recorded while no time passes.
  TMountControl* Control = nullptr; // gets the timer's start and stop events
  FakeClock* Time = nullptr;        // moved by the waits

  // Answers.
  std::function<bool(const QString& Host, int Call)> PingAnswer = [](const QString&, int) { return true; };
  bool WOLSucceeds = true;
  bool NetworkUp = true;
  bool Sshfs = true;
  bool Locked = false;
  bool RawDumps = false;
  bool RevealUsers = false;
  TMountPreferences Prefs;
  TStatusResults Results;
  qint32 SelectedIndex = -1;
  bool IconTools = true;
  // The server's host key as the check finds it (known unless a test says otherwise), the
  // user's answer, and whether saving an accepted key works.
  THostKeyCheck HostKey = [] {
    THostKeyCheck C;
    C.Known = true;
    return C;
  }();
  bool UserSaysYes = false;
  bool AcceptWorks = true;
  QStringList HostKeyChecks; // "host port options"
  QStringList Questions;
  QList<THostKeyCheck> AcceptedKeys;
  // Runs inside a wait, as a GUI event would.
  std::function<void()> DuringWait;

  // Records.
  QStringList Pings;
  QStringList WOLSends;
  QList<qint32> Waits;
  QList<Notification> Notifications;
  QList<TNetworkShare> MountThreads;
  QList<TNetworkShare> UnmountThreads;
  // What each unmount thread was to run after its report (empty when nothing).
  QList<std::function<void()>> UnmountFollowUps;
  bool TimerOn = false;
  bool RetryLabel = false;
  bool NetworkLabel = false;
  bool StatusNetworkActiveValue = true;
  bool ScanMounts = true;
  // Keeps the order of the writes, where ScanMounts shows just the last: switching off and on
  // again leaves false, true.
  QList<bool> ScanMountsWrites;
  bool ForcedUpdate = false;
  bool GetNetworkInfo = true;
  // The start value tells "never set" from "set to an empty list".
  QString WatchedServers = QStringLiteral("(unset)");
  QStringList PreviousGateway;
  QStringList Reveals;
  QList<qint32> WatchedPIDs;
  QList<qint32> NodeLooks;
  QList<qint32> EditorRefreshes;
  qint32 TrayMenuUpdates = 0;

  QStringList NotificationTitles() const
  {
    QStringList T;
    for (const Notification& N : Notifications)
      T << N.Title;
    return T;
  }

  bool Ping(const QString& Host, qint32 Count, qint32 Timeout) override
  {
    Pings << QStringLiteral("%1 %2 %3").arg(Host).arg(Count).arg(Timeout);
    // The ping is recorded first, so Call starts at 1 and counts across all hosts: an answer of
    // Call >= 3 fails two pings and lets the third succeed. Clearing Pings restarts the count.
    return PingAnswer(Host, int(Pings.size()));
  }
  bool WakeOnLAN(const QString& MAC, const QString& BroadcastIP, qint32 Port) override
  {
    WOLSends << QStringLiteral("%1 %2 %3").arg(MAC, BroadcastIP).arg(Port);
    return WOLSucceeds;
  }
  bool IsNetworkActive() override { return NetworkUp; }
  // Enough of the tools' normal form for these tests: case and separators.
  QString NormalizeMAC(const QString& MAC) override { return MAC.trimmed().toUpper().replace(u'-', u':'); }
  void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) override
  {
    Notifications << Notification{Title, Message, Comment};
  }
  void WaitWithMessages(qint32 MS, qint32 StepMS) override
  {
    Waits << MS;
    Q_UNUSED(StepMS);
    // Time jumps by the whole wait at once, before the callback, so DuringWait sees the clock as
    // it stands at the end of the wait.
    if (Time)
      Time->Advance(MS);
    if (DuringWait) {
      // The copy keeps the running function alive when it replaces or clears DuringWait. A
      // callback that itself leads to another wait has to clear it first, or it is entered again.
      auto F = DuringWait;
      F();
    }
  }
  TMountPreferences Preferences() override { return Prefs; }
  bool ScreenLocked() override { return Locked; }
  bool SSHFSInstalled() override { return Sshfs; }
  bool StatusNetworkActive() override { return StatusNetworkActiveValue; }
  void SetStatusNetworkActive(bool Value) override { StatusNetworkActiveValue = Value; }
  void SetScanMounts(bool Value) override
  {
    ScanMounts = Value;
    ScanMountsWrites << Value;
  }
  void SetForcedUpdate(bool Value) override { ForcedUpdate = Value; }
  void SetGetNetworkInfo(bool Value) override { GetNetworkInfo = Value; }
  void SetWatchedServers(const QString& Servers) override { WatchedServers = Servers; }
  void SetPreviousGateway(const QString& IP, const QString& MAC) override
  {
    PreviousGateway = {IP, MAC};
    // Written into the results too, so the next StatusResults() already carries this gateway as
    // the previous one.
    Results.PreviousGatewayIP = IP;
    Results.PreviousGatewayMAC = MAC;
  }
  QString StatusGatewayMAC() override { return Results.GatewayMAC; }
  TStatusResults StatusResults() override { return Results; }
  void StartMountThread(const TNetworkShare& Share) override { MountThreads << Share; }
  void StartUnmountThread(const TNetworkShare& Share, std::function<void()> AfterReport = {}) override
  {
    UnmountThreads << Share;
    // One entry per unmount, empty or not, so the same index in both lists belongs to the same
    // call. The follow-up is not run here; a test calls it to play the end of the thread, after
    // checking that it is not empty.
    UnmountFollowUps << std::move(AfterReport);
  }
  bool RetryTimerEnabled() override { return TimerOn; }
  void SetRetryTimerEnabled(bool Value) override
  {
    if (Value == TimerOn)
      return;
    // Set before the event, so that a handler asking for the timer state gets the new one, and
    // setting the same value again from there returns above.
    TimerOn = Value;
    if (Control)
      Value ? Control->RetryTimerStarted() : Control->RetryTimerStopped();
  }
  void ShowRetryMountLabel(bool Visible) override { RetryLabel = Visible; }
  bool RawStatusDumps() override { return RawDumps; }
  bool RevealUsernamePassword() override { return RevealUsers; }
  void ShowNetworkStatusLabel(bool Visible) override { NetworkLabel = Visible; }
  void UpdateTreeNodeLook(qint32 Index) override { NodeLooks << Index; }
  void RefreshEditorIfSelected(qint32 Index) override
  {
    // With the default of -1, no index from 0 upwards counts as selected.
    if (Index == SelectedIndex)
      EditorRefreshes << Index;
  }
  void UpdateTrayMenu() override { ++TrayMenuUpdates; }
  void OpenOrReveal(const QString& Path, bool ShowContent) override
  {
    Reveals << Path + (ShowContent ? QStringLiteral(" open") : QStringLiteral(" reveal"));
  }
  void WatchPID(qint32 PID) override { WatchedPIDs << PID; }
  bool DesktopIconToolsPresent() override { return IconTools; }

  THostKeyCheck CheckHostKey(const QString& Host, qint32 Port, const QString& Options, bool ReadServerKeys) override
  {
    // Empty options still leave their blank: host nas and port 22 give "nas 22 ", and with the
    // server keys read "nas 22  +keys".
    HostKeyChecks << QStringLiteral("%1 %2 %3%4").arg(Host).arg(Port).arg(Options, ReadServerKeys ? " +keys" : "");
    return HostKey;
  }
  bool AcceptHostKeys(const THostKeyCheck& Check, QString& Error) override
  {
    // A refused save fills Error and leaves AcceptedKeys alone, so that list holds just the keys
    // that were saved.
    if (!AcceptWorks) {
      Error = QStringLiteral("cannot write");
      return false;
    }
    AcceptedKeys << Check;
    return true;
  }
  bool AskUser(const QString& Question) override
  {
    Questions << Question;
    return UserSaysYes;
  }
};
