#include "platform/Clock.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <time.h>

namespace {

class LinuxClock : public Clock
{
public:
  qint64 MonotonicMS() const override
  {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return qint64(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
  }
  QDateTime LocalNow() const override
  {
    // The zone's offset is worked out once a second of each thread: for every local time Qt
    // has the system look at the zone file again, a file-system call for each log line.
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    thread_local time_t Second = -1;
    thread_local int Offset = 0;
    if (Now.tv_sec != Second) {
      Offset = QDateTime::fromSecsSinceEpoch(Now.tv_sec).offsetFromUtc();
      Second = Now.tv_sec;
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000, Qt::OffsetFromUTC, Offset);
  }
};

LinuxClock TheSystemClock;
std::atomic<Clock*> TheClock{nullptr};

const QDateTime& Epoch()
{
  static const QDateTime E(QDate(1899, 12, 30), QTime(0, 0));
  return E;
}

} // namespace

void Clock::WaitOn(QWaitCondition& Condition, QMutex& Mutex, qint64 MS) const
{
  // QDeadlineTimer takes -1 as no deadline at all, so a negative MS is raised to 0 and times out
  // at once.
  Condition.wait(&Mutex, QDeadlineTimer(std::max<qint64>(MS, 0)));
}

Clock& SystemClock()
{
  Clock* C = TheClock.load();
  return C ? *C : TheSystemClock;
}

void SetClock(Clock* NewClock)
{
  TheClock.store(NewClock);
}

double DateTimeToDays(const QDateTime& Value)
{
  // Wall-clock fields only, so a value means the same date and time whatever the time zone does.
  const qint64 Days = Epoch().date().daysTo(Value.date());
  return double(Days) + double(Value.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime DaysToDateTime(double Days)
{
  // Floor, not truncation, keeps the fraction positive before the epoch: -0.25 becomes day -1 plus
  // 0.75, which is 18:00 on 29 December 1899.
  const double Whole = std::floor(Days);
  const qint64 MS = std::llround((Days - Whole) * 86400000.0);
  return QDateTime(Epoch().date().addDays(qint64(Whole)), QTime(0, 0)).addMSecs(MS);
}

double NowDays()
{
  return DateTimeToDays(SystemClock().LocalNow());
}
