#pragma once
// What the main window decides when the system reports an event (volumes, network,
// screen lock, sleep and wake, ended processes, ejects) and when it queues and stores
// server alias lookups. Everything it needs from the window comes through
// TSystemEventPorts, so tests drive it without one. The records live in ShareList();
// log lines go to AddToLog, time comes from SystemClock().
//
// GUI thread only.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "support/qnh_macOS_DiskUtilities.h"

struct TSystemEventPreferences
{
  bool RemountOnWakeUp = false;
  bool EjectUSBOnSleep = false;
  bool MountWhenUnlocked = false;
  bool ShowNotifications = false;
};

class TSystemEventPorts
{
public:
  virtual ~TSystemEventPorts() = default;
  virtual TSystemEventPreferences Preferences() = 0;
  virtual bool ScreenLocked() = 0;
  virtual void SetScreenLocked(bool Locked) = 0;
  // The status thread; each call takes its Lock. Without a thread the network is absent.
  virtual bool StatusNetworkActive() = 0;
  virtual void SetGetNetworkInfo() = 0;
  virtual void ForceStatusUpdate() = 0;
  // The window's mount request for the share at Index of ShareList().
  virtual void RequestMount(qint32 Index) = 0;
  virtual void AutoMountOnNetworkChange() = 0;
  // Lets the GUI handle what is pending once; a plain wait that keeps the GUI running.
  virtual void ProcessEvents() = 0;
  virtual void Wait(qint32 MS) = 0;
  virtual void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) = 0;
  virtual void UpdateTreeNodeLook(qint32 Index) = 0;
  virtual void UpdateTrayMenu() = 0;
  // Queues a name on the alias lookup thread; nothing when there is no thread.
  virtual void AddLookupRequest(const QString& NameOrAddress) = 0;
};

// Whole minutes of a nap, the fraction dropped; both values are days since 1899-12-30.
qint64 NapMinutes(double SleepStart, double Now);
// The nap length in words, "1 weeks, 1 day and 1 minute"; empty for 0 minutes.
void FormatNapDuration(QString& Text, qint64 Minutes);
// The disks to eject for Volumes: each whole disk once, sorted, only disk device names.
QStringList WholeDisksToEject(const TMacVolumes& Volumes);
// "[a][b]" from "A,b": the stored form of an alias answer.
QString BracketedAliases(const QString& Aliases);

class TSystemEventControl
{
public:
  explicit TSystemEventControl(TSystemEventPorts& Ports) : FPorts(Ports) {}

  void SystemMountCallback(const QString& MountPath);
  void SystemUnmountCallback(const QString& MountPath);
  void NetworkChangeCallback();
  void ScreenLockCallback(bool isScreenLocked);
  void SystemSleepCallback();
  void SystemWakeCallback();
  void ProcessKilledCallback(qint32 PID);
  void RemovableEjectCallback(const QString& aDisk, const QString& ResultMsg);
  void EjectRemovableDrives();

  void RequestAliasLookup(qint32 ShareIndex);
  void LookupOne(qint32 Index);
  void AliasLookupResult(const QString& OriginalInput, const QString& Aliases);

  // When the machine went to sleep; 0 (the zero date-time) before the first sleep.
  double SleepStartTime = 0;

private:
  TSystemEventPorts& FPorts;
};
