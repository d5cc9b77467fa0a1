/*
 * Gives every watch the same function, which looks up the shared handler when a process ends;
 * without a handler the report is dropped.
 */
#include "support/qnh_macOS_ProcessWatch.h"

#include "platform/ProcessExitWatch.h"

namespace {

TPIDWasKilledHandler TheHandler;

void KQueueCallback(qint32 PID)
{
  if (TheHandler)
    TheHandler(PID);
}

} // namespace

void SetPIDWasKilledHandler(TPIDWasKilledHandler Handler)
{
  TheHandler = std::move(Handler);
}

bool WatchPID(void* Info, qint32 PID)
{
  Q_UNUSED(Info);
  if (PID < 2)
    return false;
  return ProcessWatches().Watch(PID, KQueueCallback);
}
