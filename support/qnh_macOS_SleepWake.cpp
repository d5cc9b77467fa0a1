/*
 * Holds one callback and one observer number for each of the two events. The observers read the
 * stored callback when the event comes, so a later start also changes what an earlier observer
 * calls.
 */
#include "support/qnh_macOS_SleepWake.h"

#include "platform/SleepWakeSource.h"

namespace {

TWillSleepCallback TheWillSleep;
TWokeUpCallback TheWokeUp;
int WillSleepObserver = 0;
int WokeUpObserver = 0;

} // namespace

bool StartWillSleepWatch(TWillSleepCallback OnWillSleep)
{
  TheWillSleep = std::move(OnWillSleep);
  WillSleepObserver = SleepWake().AddObserver(SleepWakeSource::Event::WillSleep, []() {
    if (TheWillSleep)
      TheWillSleep();
  });
  return WillSleepObserver != 0;
}

bool StartWokeUpWatch(TWokeUpCallback OnWokeUp)
{
  TheWokeUp = std::move(OnWokeUp);
  WokeUpObserver = SleepWake().AddObserver(SleepWakeSource::Event::DidWake, []() {
    if (TheWokeUp)
      TheWokeUp();
  });
  return WokeUpObserver != 0;
}

bool StartSleepWakeWatch(TWillSleepCallback OnWillSleep, TWokeUpCallback OnWokeUp)
{
  // Both starts run before their results are joined, so a failed first one does not prevent the
  // second.
  const bool Sleep = StartWillSleepWatch(std::move(OnWillSleep));
  const bool Wake = StartWokeUpWatch(std::move(OnWokeUp));
  return Sleep && Wake;
}

void StopSleepWakeWatch()
{
  if (TheWillSleep && WillSleepObserver != 0) {
    SleepWake().RemoveObserver(WillSleepObserver);
    // Zero means no observer, so a repeated stop removes nothing twice.
    WillSleepObserver = 0;
  }
  if (TheWokeUp && WokeUpObserver != 0) {
    SleepWake().RemoveObserver(WokeUpObserver);
    WokeUpObserver = 0;
  }
}
