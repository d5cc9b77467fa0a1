// Reactions to the system: volumes, network changes, sleep and wake, screen lock, ejects.

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_SystemNotifications.h"
#include "core/vlk_preferences.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"
#include "support/qnh_macOS_ProcessWatch.h"
#include "support/qnh_macOS_ScreenLocked.h"
#include "support/qnh_macOS_SleepWake.h"
#include "ui_main.h"

namespace {

// Lets TSystemEventControl work on the window through an interface, without knowing TVelkaro. It
// keeps no state of its own: each call reads or changes the form, its status thread or the global
// settings at that moment.
class TMainFormSystemEventPorts : public TSystemEventPorts
{
public:
  explicit TMainFormSystemEventPorts(TVelkaro& Form) : FForm(Form) {}

  // Builds a fresh copy on each call, so a changed preference counts from the next call on.
  TSystemEventPreferences Preferences() override
  {
    TSystemEventPreferences P;
    // The leading :: is needed because this method has the same name as the global settings and
    // hides them.
    P.RemountOnWakeUp = ::Preferences.RemountOnWakeUp;
    P.EjectUSBOnSleep = ::Preferences.EjectUSBOnSleep;
    P.MountWhenUnlocked = ::Preferences.MountWhenUnlocked;
    P.ShowNotifications = ::Preferences.ShowNotifications;
    return P;
  }
  bool ScreenLocked() override { return FForm.ScreenLocked; }
  void SetScreenLocked(bool Locked) override { FForm.ScreenLocked = Locked; }
  bool StatusNetworkActive() override
  {
    TStatusThread* T = FForm.StatusThread();
    // Without a status thread the network counts as inactive.
    return T && T->ReadNetworkActive();
  }
  void SetGetNetworkInfo() override
  {
    if (TStatusThread* T = FForm.StatusThread())
      T->SetGetNetworkInfo(true);
  }
  void ForceStatusUpdate() override { FForm.ForceStatusUpdate(); }
  void RequestMount(qint32 Index) override { FForm.RequestMount(ShareList().Share(Index)); }
  void AutoMountOnNetworkChange() override { FForm.AutoMountOnNetworkChange(); }
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  // Blocks the calling thread, which handles no events meanwhile; ProcessEvents is the separate
  // call for that.
  void Wait(qint32 MS) override { QThread::msleep(MS); }
  void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) override
  {
    // In the form this is a callable that may be unset; calling an empty one would fail, so the
    // message is dropped instead.
    if (FForm.ShowNotification)
      FForm.ShowNotification(Title, Message, Comment, false);
  }
  void UpdateTreeNodeLook(qint32 Index) override { FForm.UpdateTreeNodeLook(Index); }
  void UpdateTrayMenu() override { FForm.UpdateTrayMenu(); }
  void AddLookupRequest(const QString& NameOrAddress) override
  {
    if (FForm.AliasLookupThread)
      FForm.AliasLookupThread->AddLookupRequest(NameOrAddress);
  }

private:
  // Not owned. The form owns this object through FSystemEventPorts, so the reference lasts as long
  // as it is needed.
  TVelkaro& FForm;
};

} // namespace

// Has to run before any of the callbacks below, since they use FSystemEvents without testing it.
void TVelkaro::SetUpSystemEvents()
{
  FSystemEventPorts = std::make_unique<TMainFormSystemEventPorts>(*this);
  // The control is given a reference to the ports, so they must be created first.
  FSystemEvents = std::make_unique<TSystemEventControl>(*FSystemEventPorts);
  OnAliasLookupResult = [this](const QString& OriginalInput, const QString& Aliases) {
    // Results that come in after the shut-down has begun are dropped.
    if (!FDestroyed)
      AliasLookupResult(AliasLookupThread, OriginalInput, Aliases);
  };
}

TSystemEventControl& TVelkaro::SystemEvents()
{
  return *FSystemEvents;
}

void TVelkaro::SystemMountCallback(const QString& MountPath)
{
  FSystemEvents->SystemMountCallback(MountPath);
}

void TVelkaro::SystemUnmountCallback(const QString& MountPath)
{
  FSystemEvents->SystemUnmountCallback(MountPath);
}

void TVelkaro::NetworkChangeCallback()
{
  FSystemEvents->NetworkChangeCallback();
}

void TVelkaro::ScreenLockCallback(bool isScreenLocked)
{
  FSystemEvents->ScreenLockCallback(isScreenLocked);
}

void TVelkaro::SystemSleepCallback()
{
  FSystemEvents->SystemSleepCallback();
}

void TVelkaro::SystemWakeCallback()
{
  FSystemEvents->SystemWakeCallback();
}

void TVelkaro::ProcessKilledCallback(qint32 PID)
{
  FSystemEvents->ProcessKilledCallback(PID);
}

void TVelkaro::RemovableEjectCallback(const QString& aDisk, const QString& ResultMsg)
{
  FSystemEvents->RemovableEjectCallback(aDisk, ResultMsg);
}

void TVelkaro::EjectRemovableDrives()
{
  FSystemEvents->EjectRemovableDrives();
}

void TVelkaro::FormatNapDuration(QString& Text, qint64 Minutes)
{
  ::FormatNapDuration(Text, Minutes);
}

namespace {

// The watchers outlive any one window: each call goes to the window only while it
// exists and has not begun to shut down.
template <typename F> auto ToWindow(TVelkaro* Form, const bool* Destroyed, F Handler)
{
  // The order of the two tests matters. Destroyed points into the window, so it may be read only
  // after the QPointer, which turns null when the window is deleted, has shown that the window
  // still exists.
  return [Self = QPointer<TVelkaro>(Form), Destroyed, Handler](auto&&... Args) {
    if (Self && !*Destroyed)
      (Self->*Handler)(std::forward<decltype(Args)>(Args)...);
  };
}

} // namespace

void TVelkaro::RegisterNetworkChangeWatcher()
{
  QString Error;
  // The callback has no window of its own: it reaches the program's main window.
  const bool Ok = StartNetworkChangeWatch(
      [] {
        if (Velkaro && !Velkaro->FDestroyed)
          Velkaro->NetworkChangeCallback();
      },
      &Error);
  if (Ok)
    AddToLog(QStringLiteral("- Registered: System Change Network Callback functions"), false);
  else
    AddToLog(QStringLiteral("- Not registered: System Change Network Callback functions (") + Error + u')', false);
}

void TVelkaro::StopNetworkChangeWatcher()
{
  StopNetworkChangeWatch();
}

// Starts the watchers one by one. A failure is only logged and does not hold back the next one, so
// the program runs on with whatever the system offers.
void TVelkaro::RegisterSystemWatchers()
{
  // Set before the first start, so that StopSystemWatchers does its work even if some of the
  // watchers did not start.
  FWatchersRegistered = true;
  QString Error;
  if (StartMountWatch(ToWindow(this, &FDestroyed, &TVelkaro::SystemMountCallback),
                      ToWindow(this, &FDestroyed, &TVelkaro::SystemUnmountCallback), &Error))
    AddToLog(QStringLiteral("- Registered: System Mount/Unmount Callback functions"), false);
  else
    AddToLog(QStringLiteral("- Not registered: System Mount/Unmount Callback functions (") + Error + u')', false);

  RegisterNetworkChangeWatcher();

  // This start call takes no error text, so the log line for a failure names the cause itself.
  if (StartSleepWakeWatch(ToWindow(this, &FDestroyed, &TVelkaro::SystemSleepCallback),
                          ToWindow(this, &FDestroyed, &TVelkaro::SystemWakeCallback)))
    AddToLog(QStringLiteral("- Registered: System Sleep/Wake Up Callback functions"), false);
  else
    AddToLog(QStringLiteral("- Not registered: System Sleep/Wake Up Callback functions (logind does not answer on "
                            "the system bus)"),
             false);

  // Setting the handler returns no result, which is why the log line after it has no failure
  // branch.
  SetPIDWasKilledHandler(ToWindow(this, &FDestroyed, &TVelkaro::ProcessKilledCallback));
  AddToLog(QStringLiteral("- Registered: System PID Kernel Callback function"), false);
}

void TVelkaro::RegisterScreenLockWatch()
{
  const bool Watching = StartScreenLockWatch(ToWindow(this, &FDestroyed, &TVelkaro::ScreenLockCallback));
  // Read after the watch has started: a change before this line shows in the value read, a later
  // one arrives through the callback. Without a watch it still gives the state at the start.
  ScreenLocked = IsScreenLocked();
  const QString State = QStringLiteral("(Current State: ") +
                        (ScreenLocked ? QStringLiteral("Locked") : QStringLiteral("Unlocked")) + u')';
  if (Watching)
    AddToLog(QStringLiteral("- Registered: Screen Lock/Unlock Callback function ") + State, false);
  else
    AddToLog(QStringLiteral("- Not registered: Screen Lock/Unlock Callback function, no screen locker reports here ") +
                 State,
             false);
}

void TVelkaro::RegisterEjectCallback()
{
  // Goes through ToWindow, so an eject that finishes after the window has begun to shut down is
  // ignored.
  SetUnMountEjectCallback(ToWindow(this, &FDestroyed, &TVelkaro::RemovableEjectCallback));
}

// Ends the mount, network and sleep watches. The handlers for killed processes, screen lock and
// ejects are not taken back here; ToWindow silences them once FDestroyed is set or the window is
// gone.
void TVelkaro::StopSystemWatchers()
{
  // Makes a second call, or one without an earlier registration, do nothing.
  if (!FWatchersRegistered)
    return;
  FWatchersRegistered = false;
  StopMountWatch();
  StopNetworkChangeWatcher();
  StopSleepWakeWatch();
}
