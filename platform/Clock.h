#pragma once
// Time as the program reads it: a monotonic clock for intervals and the local
// wall clock for what is shown or stored. Tests install a settable clock.

#include <QDateTime>
#include <QMutex>
#include <QWaitCondition>

class Clock
{
public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never jumps.
  virtual qint64 MonotonicMS() const = 0;
  // The current local date and time.
  virtual QDateTime LocalNow() const = 0;
  // Waits on Condition (Mutex held by the caller) until woken or until MS milliseconds of
  // this clock have passed; may return early, so callers test their deadline again.
  virtual void WaitOn(QWaitCondition& Condition, QMutex& Mutex, qint64 MS) const;
};

Clock& SystemClock();
void SetClock(Clock* NewClock);

// Date-time values kept in records are days since 1899-12-30 (fraction = time of day).
double DateTimeToDays(const QDateTime& Value);
QDateTime DaysToDateTime(double Days);
// Now() as such a value, from the installed clock.
double NowDays();
