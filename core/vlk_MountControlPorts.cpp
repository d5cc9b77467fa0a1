/*
 * Forwards the mount control's port calls to the program's global functions, the status thread,
 * the retry timer and newly started worker threads. The class leaves some ports, such as
 * ScreenLocked, without a body, so only a derived class can be created. Its owner fills the three
 * public pointers; each use tests for null, so a port without its object reads as inactive or
 * drops the request. Worker results come back through the handlers set here, which pass them to
 * the TMountControl that was in Control when the thread was created.
 */
#include "core/vlk_MountControlPorts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTimer>

#include "core/vlk_IdleTimer.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_UnmountThread.h"
#include "core/vlk_preferences.h"
#include "platform/PlatformPaths.h"
#include "support/qnh_ColorTools.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_NetworkTools.h"
#include "support/qnh_XPNotifications.h"
#include "support/qnh_macOS_ProcessWatch.h"

bool TProgramMountPorts::Ping(const QString& Host, qint32 Count, qint32 Timeout)
{
  // The leading :: picks the global function; without it the member would call itself without end.
  // The same holds for the other forwarders of this kind.
  return ::Ping(Host, Count, Timeout);
}

bool TProgramMountPorts::WakeOnLAN(const QString& MAC, const QString& BroadcastIP, qint32 Port)
{
  return ::WakeOnLAN(MAC, BroadcastIP, Port);
}

bool TProgramMountPorts::IsNetworkActive()
{
  return ::IsNetworkActive();
}

QString TProgramMountPorts::NormalizeMAC(const QString& MAC)
{
  // Normal staying empty marks a failed conversion. In that case " abc " becomes "ABC", so two
  // spellings that differ only in case or outer blanks still compare equal.
  QString Normal;
  QStringList Parts;
  ::NormalizeMAC(Normal, MAC, Parts);
  // Text that is no MAC address at all is compared as it stands.
  return Normal.isEmpty() ? MAC.trimmed().toUpper() : Normal;
}

void TProgramMountPorts::ShowNotification(const QString& Title, const QString& Message, const QString& Comment)
{
  ::ShowNotification(Title, Message, Comment, false);
}

void TProgramMountPorts::WaitWithMessages(qint32 MS, qint32 StepMS)
{
  ::WaitWithMessages(MS, StepMS);
}

TMountPreferences TProgramMountPorts::Preferences()
{
  // A copy of the values at this moment: a preference changed later shows up only in the next
  // call.
  TMountPreferences P;
  P.ShowNotifications = ::Preferences.ShowNotifications;
  P.MountWhenUnlocked = ::Preferences.MountWhenUnlocked;
  P.AlwaysPingBeforeMount = ::Preferences.AlwaysPingBeforeMount;
  P.FastPing = ::Preferences.FastPing;
  P.QuickUnMountNetwork = ::Preferences.QuickUnMountNetwork;
  P.RevealInFinderShowsContent = ::Preferences.RevealInFinderShowsContent;
  return P;
}

bool TProgramMountPorts::SSHFSInstalled()
{
  // The disk is asked on each call, so a program installed or removed meanwhile is noticed. A
  // symbolic link whose target is gone counts as not there.
  return QFileInfo::exists(PlatformPaths::SSHFS());
}

bool TProgramMountPorts::StatusNetworkActive()
{
  return StatusThread && StatusThread->ReadNetworkActive();
}

void TProgramMountPorts::SetStatusNetworkActive(bool Value)
{
  if (StatusThread)
    StatusThread->SetNetworkActive(Value);
}

void TProgramMountPorts::SetScanMounts(bool Value)
{
  if (StatusThread)
    StatusThread->SetScanMounts(Value);
}

void TProgramMountPorts::SetForcedUpdate(bool Value)
{
  if (StatusThread)
    StatusThread->SetForcedUpdate(Value);
}

void TProgramMountPorts::SetGetNetworkInfo(bool Value)
{
  if (StatusThread)
    StatusThread->SetGetNetworkInfo(Value);
}

void TProgramMountPorts::SetWatchedServers(const QString& Servers)
{
  if (StatusThread)
    StatusThread->SetWatchedServers(Servers);
}

void TProgramMountPorts::SetPreviousGateway(const QString& IP, const QString& MAC)
{
  if (StatusThread)
    StatusThread->SetPreviousGateway(IP, MAC);
}

QString TProgramMountPorts::StatusGatewayMAC()
{
  if (!StatusThread)
    return QStringLiteral("00:00:00:00:00:00");
  QMutexLocker Locker(&StatusThread->Lock);
  // The returned copy is made before Locker goes out of scope, so the text is read entirely under
  // the lock.
  return StatusThread->GatewayMAC;
}

TStatusResults TProgramMountPorts::StatusResults()
{
  TStatusResults R;
  if (!StatusThread)
    return R;
  // Read while the thread waits for the report to be handled; the lock is free then.
  QMutexLocker Locker(&StatusThread->Lock);
  // All fields are copied under one lock, so they belong together, and the caller can use them
  // after the thread moves on.
  const TStatusThread& T = *StatusThread;
  R.IntervalMS = T.IntervalMS;
  R.StepMS = T.StepMS;
  R.GetNetworkInfo = T.GetNetworkInfo;
  R.ForcedUpdate = T.ForcedUpdate;
  R.MountedShares = T.MountedShares;
  R.ScanStartedMS = T.ScanStartedMS;
  R.GatewayIP = T.GatewayIP;
  R.GatewayMAC = T.GatewayMAC;
  R.PreviousGatewayIP = T.PreviousGatewayIP;
  R.PreviousGatewayMAC = T.PreviousGatewayMAC;
  R.NetworkActive = T.NetworkActive;
  R.ServersAnswered = T.ServersAnswered;
  R.WatchedServers = T.WatchedServers;
  R.AnsweringServers = T.AnsweringServers;
  return R;
}

void TProgramMountPorts::OpenOrReveal(const QString& Path, bool ShowContent)
{
  ::OpenOrReveal(Path, ShowContent);
}

void TProgramMountPorts::WatchPID(qint32 PID)
{
  ::WatchPID(nullptr, PID);
}

bool TProgramMountPorts::DesktopIconToolsPresent()
{
  // The Finder's icon flag needs the xattr tool; systems without it have no such icons.
  return !QStandardPaths::findExecutable(QStringLiteral("xattr")).isEmpty();
}

void TProgramMountPorts::StartMountThread(const TNetworkShare& Share)
{
  auto* Thread = new TMountThread(true);
  Thread->SSHPassDir = PlatformPaths::SSHPassDir();
  TMountControl* Receiver = Control;
  // Share is a reference that may be gone by the time the thread reports, so the handler keeps its
  // own copy of the GUID.
  const QString GUID = Share.ShareGUID;
  // The thread waits in the synchronise call while this runs, so its fields hold.
  Thread->OnShowStatus = [Receiver, GUID, Thread](const QString& Status) {
    if (!Receiver)
      return;
    // The attempt is ended first, so that MountStatusUpdate finds it no longer running and its
    // failure reason already kept.
    Receiver->MountThreadEnded(GUID, Thread->FailureReason);
    Receiver->MountStatusUpdate(Status);
  };
  Thread->Share = Share;
  // Noted before Start, so the share counts as having a running attempt from before the thread can
  // touch its volume.
  if (Receiver)
    Receiver->MountThreadStarted(GUID);
  Thread->Start();
}

void TProgramMountPorts::StartUnmountThread(const TNetworkShare& Share, std::function<void()> AfterReport)
{
  auto* Thread = new TUnmountThread(true);
  TMountControl* Receiver = Control;
  // AfterReport is held by value and runs even when there is no Receiver; an empty one is skipped,
  // since calling it would throw.
  Thread->OnShowStatus = [Receiver, AfterReport](const QString& Status) {
    if (Receiver)
      Receiver->UnmountStatusUpdate(Status);
    // Once the thread no longer waits for this handler.
    if (AfterReport)
      QTimer::singleShot(0, QCoreApplication::instance(), AfterReport);
  };
  Thread->Share = Share;
  Thread->Start();
}

bool TProgramMountPorts::RetryTimerEnabled()
{
  return RetryTimer && RetryTimer->Enabled();
}

void TProgramMountPorts::SetRetryTimerEnabled(bool Value)
{
  // Without a timer the request is dropped, and RetryTimerEnabled goes on answering false even
  // after a call with true.
  if (RetryTimer)
    RetryTimer->SetEnabled(Value);
}

THostKeyCheck TProgramMountPorts::CheckHostKey(const QString& Host, qint32 Port, const QString& Options,
                                               bool ReadServerKeys)
{
  return ::CheckHostKey(Host, Port, Options, ReadServerKeys);
}

bool TProgramMountPorts::AcceptHostKeys(const THostKeyCheck& Check, QString& Error)
{
  return ::AcceptHostKeys(Check, Error);
}

bool TProgramMountPorts::AskUser(const QString&)
{
  return false;
}
