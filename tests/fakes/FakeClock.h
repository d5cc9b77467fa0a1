#pragma once
// A clock that stands still until a test moves it.

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>

#include "platform/Clock.h"

class FakeClock : public Clock
{
public:
  // Installs itself; starts at Start (default 2026-03-17 09:05:00) and monotonic 1000000 ms.
  explicit FakeClock(const QDateTime& Start = QDateTime(QDate(2026, 3, 17), QTime(9, 5)));
  ~FakeClock() override;
  qint64 MonotonicMS() const override { return FMonotonic.load(); }
  QDateTime LocalNow() const override { return FStart.addMSecs(FMonotonic.load() - FBase); }
  // This time moves only when a test says so: look at it again every few real milliseconds.
  void WaitOn(QWaitCondition& Condition, QMutex& Mutex, qint64 MS) const override
  {
    Condition.wait(&Mutex, QDeadlineTimer(std::clamp<qint64>(MS, 0, 5)));
  }
  // Moves both clocks forward.
  void Advance(qint64 MS) { FMonotonic += MS; }

private:
  QDateTime FStart;
  qint64 FBase = 1000000;
  std::atomic<qint64> FMonotonic{1000000};
};
