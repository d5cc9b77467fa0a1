/*
 * Connects the desktop's lock reports to one stored callback and lets the watch end either on
 * request or with the application object.
 */
#include "support/qnh_macOS_ScreenLocked.h"

#include <QCoreApplication>

#include "platform/ScreenLockState.h"

namespace {

TScreenLockUnlockCallback TheCallback;
bool FinalizationRegistered = false;
bool Watching = false;

void LockNotificationCallback(bool Locked)
{
  if (TheCallback)
    TheCallback(Locked);
}

} // namespace

bool IsScreenLocked()
{
  return ScreenLock().IsLocked();
}

bool StartScreenLockWatch(TScreenLockUnlockCallback Callback)
{
  TheCallback = std::move(Callback);
  if (!FinalizationRegistered) {
    // The watch ends with the program.
    qAddPostRoutine(StopScreenLockWatch);
    FinalizationRegistered = true;
  }
  Watching = true;
  return ScreenLock().StartWatch(LockNotificationCallback);
}

void StopScreenLockWatch()
{
  // The exit routine also runs after an explicit stop; the flag turns that call into nothing.
  if (!Watching)
    return;
  Watching = false;
  ScreenLock().StopWatch();
}
