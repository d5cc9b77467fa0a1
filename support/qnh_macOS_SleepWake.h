#pragma once
// A call when the machine is about to sleep, and a call when it has woken.

#include <functional>

using TWillSleepCallback = std::function<void()>;
using TWokeUpCallback = std::function<void()>;

// Each start stores its callback and adds one more observer, so start each once.
// The result is false when this system reports no sleep; nothing is observed then.
bool StartSleepWakeWatch(TWillSleepCallback OnWillSleep, TWokeUpCallback OnWokeUp);
bool StartWillSleepWatch(TWillSleepCallback OnWillSleep);
bool StartWokeUpWatch(TWokeUpCallback OnWokeUp);
// Removes the observers of the watches whose callback is set; the callbacks stay stored.
void StopSleepWakeWatch();
