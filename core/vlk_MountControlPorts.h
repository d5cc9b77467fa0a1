#pragma once
// The mount control's ports as the program fills them: the network tools, the
// notifications, the wait that keeps the GUI running, the preferences, the status
// thread, the mount and unmount threads and the retry timer. What belongs to the main
// window is left to the main window's own form of this class.

#include "core/vlk_MountControl.h"

class TIdleTimer;
class TStatusThread;

class TProgramMountPorts : public TMountControlPorts
{
public:
  // The running status thread; nullptr before start-up and after shut-down, when
  // the network counts as absent and the writers do nothing.
  TStatusThread* StatusThread = nullptr;
  // Gets the reports of the mount and unmount threads.
  TMountControl* Control = nullptr;
  // The retry timer; its start and stop events are the owner's to connect.
  TIdleTimer* RetryTimer = nullptr;

  bool Ping(const QString& Host, qint32 Count, qint32 Timeout) override;
  bool WakeOnLAN(const QString& MAC, const QString& BroadcastIP, qint32 Port) override;
  bool IsNetworkActive() override;
  QString NormalizeMAC(const QString& MAC) override;
  void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) override;
  void WaitWithMessages(qint32 MS, qint32 StepMS) override;
  TMountPreferences Preferences() override;
  bool SSHFSInstalled() override;

  bool StatusNetworkActive() override;
  void SetStatusNetworkActive(bool Value) override;
  void SetScanMounts(bool Value) override;
  void SetForcedUpdate(bool Value) override;
  void SetGetNetworkInfo(bool Value) override;
  void SetWatchedServers(const QString& Servers) override;
  void SetPreviousGateway(const QString& IP, const QString& MAC) override;
  QString StatusGatewayMAC() override;
  TStatusResults StatusResults() override;

  // A thread of its own for the copy; it reports to Control and frees itself.
  void StartMountThread(const TNetworkShare& Share) override;
  void StartUnmountThread(const TNetworkShare& Share, std::function<void()> AfterReport = {}) override;
  bool RetryTimerEnabled() override;
  void SetRetryTimerEnabled(bool Value) override;

  void OpenOrReveal(const QString& Path, bool ShowContent) override;
  void WatchPID(qint32 PID) override;
  bool DesktopIconToolsPresent() override;

  THostKeyCheck CheckHostKey(const QString& Host, qint32 Port, const QString& Options, bool ReadServerKeys) override;
  bool AcceptHostKeys(const THostKeyCheck& Check, QString& Error) override;
  // Without a window there is nobody to ask: the answer is no.
  bool AskUser(const QString& Question) override;
};
