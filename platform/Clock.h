#pragma once
// Time as the program reads it: a monotonic clock for intervals and the local
// wall clock for what is shown or stored. Tests install a settable clock.

#include <QDateTime>

class Clock
{
public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never jumps.
  virtual qint64 MonotonicMS() const = 0;
  // The current local date and time.
  virtual QDateTime LocalNow() const = 0;
};

Clock& SystemClock();
void SetClock(Clock* NewClock);

// Date-time values kept in records are days since 1899-12-30 (fraction = time of day).
double DateTimeToDays(const QDateTime& Value);
QDateTime DaysToDateTime(double Days);
// Now() as such a value, from the installed clock.
double NowDays();
