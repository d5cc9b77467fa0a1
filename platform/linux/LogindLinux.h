#pragma once
// Screen lock and sleep sources of this platform: logind on the system bus (session
// Lock and Unlock, LockedHint, PrepareForSleep with a delay inhibitor) and the
// freedesktop ScreenSaver service on the session bus.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QMap>
#include <QObject>

#include "platform/ScreenLockState.h"
#include "platform/SleepWakeSource.h"

// The logind session object of this process, or an empty text when logind cannot say.
QString LogindSessionPath(const QDBusConnection& SystemBus);

class LinuxScreenLockState : public QObject, public ScreenLockState
{
  Q_OBJECT
public:
  LinuxScreenLockState(const QDBusConnection& SystemBus, const QDBusConnection& SessionBus);
  bool IsLocked() override;
  bool StartWatch(Changed OnChange) override;
  void StopWatch() override;

private slots:
  void ActiveChanged(bool Active);
  void SessionLocked();
  void SessionUnlocked();

private:
  bool ScreenSaverPresent();
  QDBusConnection FSystem;
  QDBusConnection FSession;
  Changed FOnChange;
  QString FWatchedSession; // session whose Lock and Unlock are connected
  bool FWatchingScreenSaver = false;
};

class LinuxSleepWakeSource : public QObject, public SleepWakeSource
{
  Q_OBJECT
public:
  explicit LinuxSleepWakeSource(const QDBusConnection& SystemBus);
  int AddObserver(Event E, std::function<void()> Handler) override;
  void RemoveObserver(int Id) override;
  // Whether a delay inhibitor is held right now (for tests and diagnostics).
  bool HoldsInhibitor() const { return FInhibitor.isValid(); }

private slots:
  void PrepareForSleep(bool Sleeping);

private:
  bool LogindPresent();
  void TakeInhibitor();
  bool HasObservers(Event E) const;
  struct Observer
  {
    Event Kind;
    std::function<void()> Handler;
  };
  QDBusConnection FBus;
  QMap<int, Observer> FObservers;
  int FNextId = 1;
  bool FConnected = false;
  QDBusUnixFileDescriptor FInhibitor;
};
