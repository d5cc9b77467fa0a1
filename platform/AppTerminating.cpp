#include "platform/AppTerminating.h"

#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> Terminating{false};

// The registered waits; their own mutex is taken after this one, never before.
QMutex& RegistryLock()
{
  static QMutex M;
  return M;
}
std::vector<TerminationWake*>& Registry()
{
  static std::vector<TerminationWake*> R;
  return R;
}

} // namespace

bool ApplicationTerminating()
{
  return Terminating.load();
}

void SetApplicationTerminating(bool Value)
{
  Terminating.store(Value);
  if (!Value)
    return;
  QMutexLocker L(&RegistryLock());
  for (TerminationWake* W : Registry())
    W->Wake();
}

TerminationWake::TerminationWake(QMutex& Mutex, QWaitCondition& Condition) : FMutex(Mutex), FCondition(Condition)
{
  QMutexLocker L(&RegistryLock());
  Registry().push_back(this);
}

TerminationWake::~TerminationWake()
{
  QMutexLocker L(&RegistryLock());
  std::vector<TerminationWake*>& R = Registry();
  R.erase(std::remove(R.begin(), R.end(), this), R.end());
}

void TerminationWake::Wake()
{
  // Under the waiter's mutex: a waiter that has just seen the flag clear is then already
  // asleep on the condition, so this wake cannot be lost.
  QMutexLocker L(&FMutex);
  FCondition.wakeAll();
}
