#pragma once
// The mount control's ports as the program fills them: the network tools, the
// notifications, the wait that keeps the GUI running, the preferences and the status
// thread. What belongs to the main window and to the worker threads is left to the
// main window's own form of this class.

#include "core/vlk_MountControl.h"

class TStatusThread;

class TProgramMountPorts : public TMountControlPorts
{
public:
  // The running status thread; nullptr before start-up and after shut-down, when
  // the network counts as absent and the writers do nothing.
  TStatusThread* StatusThread = nullptr;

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

  void OpenOrReveal(const QString& Path, bool ShowContent) override;
  void WatchPID(qint32 PID) override;
  bool DesktopIconToolsPresent() override;
};
