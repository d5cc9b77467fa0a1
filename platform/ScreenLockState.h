#pragma once
// Whether the screen is locked, and a report on every lock and unlock.

#include <functional>

class ScreenLockState
{
public:
  using Changed = std::function<void(bool Locked)>;
  virtual ~ScreenLockState() = default;
  // False also when no source can tell.
  virtual bool IsLocked() = 0;
  // Reports lock changes through OnChange on the calling thread's event loop. False when
  // this desktop has no lock source; nothing is registered then.
  virtual bool StartWatch(Changed OnChange) = 0;
  virtual void StopWatch() = 0;
};

ScreenLockState& ScreenLock();
// Installs State (not owned); nullptr restores the system's.
void SetScreenLockState(ScreenLockState* State);
