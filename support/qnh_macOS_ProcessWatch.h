#pragma once
// A call when a watched process has ended.

#include <QtGlobal>
#include <functional>

using TPIDWasKilledHandler = std::function<void(qint32 PID)>;

// The handler serves every watch, also those installed before it was set.
void SetPIDWasKilledHandler(TPIDWasKilledHandler Handler);
// Watches PID from the calling thread's event loop and reports its end once. Info is
// kept with the watch only. False when nothing is watched: PID below 2, or a process
// that is already gone or cannot be watched. A process that has ended but was not
// collected yet is reported at once.
bool WatchPID(void* Info, qint32 PID);
