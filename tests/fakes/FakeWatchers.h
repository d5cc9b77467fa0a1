/*
 * The test plays the desktop here: Change and Emit run the registered callbacks at once, in the
 * caller's thread. The lock source holds a single callback, the sleep source a table of them keyed
 * by id. With Present false neither accepts a new callback.
 */
#pragma once
// Screen-lock and sleep sources driven by the test.

#include <QMap>
#include <functional>

#include "platform/ScreenLockState.h"
#include "platform/SleepWakeSource.h"

class FakeScreenLockState : public ScreenLockState
{
public:
  FakeScreenLockState() { SetScreenLockState(this); }
  ~FakeScreenLockState() override { SetScreenLockState(nullptr); }
  bool IsLocked() override { return Locked; }
  bool StartWatch(Changed OnChange) override
  {
    if (!Present)
      return false;
    FOnChange = std::move(OnChange);
    return true;
  }
  void StopWatch() override { FOnChange = nullptr; }
  bool Watching() const { return bool(FOnChange); }
  // What the desktop would report.
  void Change(bool L)
  {
    // Set before the callback runs, so a handler that asks IsLocked gets the new state. It changes
    // even when nobody watches.
    Locked = L;
    if (FOnChange)
      FOnChange(L);
  }
  bool Locked = false;
  bool Present = true;

private:
  Changed FOnChange;
};

class FakeSleepWakeSource : public SleepWakeSource
{
public:
  FakeSleepWakeSource() { SetSleepWakeSource(this); }
  ~FakeSleepWakeSource() override { SetSleepWakeSource(nullptr); }
  int AddObserver(Event E, std::function<void()> Handler) override
  {
    // Ids start at 1, which leaves 0 free to mean that no observer was added.
    if (!Present)
      return 0;
    FObservers.insert(FNext, {E, std::move(Handler)});
    return FNext++;
  }
  void RemoveObserver(int Id) override { FObservers.remove(Id); }
  int Observers() const { return FObservers.size(); }
  void Emit(Event E)
  {
    // Handlers may add or remove observers while the loop walks this copy. One removed during the
    // round is still called in it; one added waits for the next Emit.
    const auto Now = FObservers;
    for (const auto& O : Now)
      if (O.first == E)
        O.second();
  }
  bool Present = true;

private:
  QMap<int, std::pair<Event, std::function<void()>>> FObservers;
  int FNext = 1;
};
