#pragma once
// One program-wide flag that says the application is shutting down. Waits that
// keep the GUI running and worker threads look at it and stop early.

#include <QMutex>
#include <QWaitCondition>

bool ApplicationTerminating();
void SetApplicationTerminating(bool Value);

// While it lives, setting the flag wakes every waiter on Condition (taking Mutex for
// it), so a thread that blocks on Condition with no time-out still ends promptly.
// Create it outside Mutex.
class TerminationWake
{
public:
  TerminationWake(QMutex& Mutex, QWaitCondition& Condition);
  ~TerminationWake();
  TerminationWake(const TerminationWake&) = delete;
  TerminationWake& operator=(const TerminationWake&) = delete;

  void Wake();

private:
  QMutex& FMutex;
  QWaitCondition& FCondition;
};
