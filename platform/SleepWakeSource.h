#pragma once
// Reports that the machine is about to sleep and that it has woken.

#include <functional>

class SleepWakeSource
{
public:
  enum class Event { WillSleep, DidWake };
  virtual ~SleepWakeSource() = default;
  // Adds one observer of Event; returns its id, or 0 when this system reports no sleep
  // (nothing is registered then). Handlers run on the event loop of the main thread; the
  // machine waits for the will-sleep handlers before it sleeps.
  virtual int AddObserver(Event E, std::function<void()> Handler) = 0;
  virtual void RemoveObserver(int Id) = 0;
};

SleepWakeSource& SleepWake();
// Installs Source (not owned); nullptr restores the system's.
void SetSleepWakeSource(SleepWakeSource* Source);
