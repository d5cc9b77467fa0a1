// The system clock's local time.

#include <QDateTime>
#include <QThread>
#include <gtest/gtest.h>
#include <time.h>

#include "platform/Clock.h"

namespace {

void WaitForTheNextSecond()
{
  const time_t Start = ::time(nullptr);
  while (::time(nullptr) == Start)
    QThread::msleep(5);
}

} // namespace

// The zone in force, followed from the next second on when it changes.
TEST(Clock_System, LocalTimeFollowsTheZone)
{
  SetClock(nullptr);
  const bool HadZone = qEnvironmentVariableIsSet("TZ");
  const QByteArray Saved = qgetenv("TZ");
  for (const char* Zone : {"UTC0", "<+0530>-5:30", "EST5EDT,M3.2.0,M11.1.0", "<-03>3"}) {
    qputenv("TZ", Zone);
    ::tzset();
    WaitForTheNextSecond();
    const QDateTime Now = SystemClock().LocalNow();
    const QDateTime Reference = QDateTime::currentDateTime();
    EXPECT_EQ(Now.offsetFromUtc(), Reference.offsetFromUtc()) << Zone;
    EXPECT_LE(qAbs(Now.msecsTo(Reference)), 1000) << Zone;
  }
  if (HadZone)
    qputenv("TZ", Saved);
  else
    qunsetenv("TZ");
  ::tzset();
}
