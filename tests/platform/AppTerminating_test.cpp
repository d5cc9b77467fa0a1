#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <gtest/gtest.h>
#include <memory>

#include "platform/AppTerminating.h"

namespace {

// A thread that blocks on its condition, with no time-out, until the program terminates.
class BlockedUntilTerminating : public QThread
{
public:
  void run() override
  {
    QMutexLocker L(&Lock);
    Waiting = true;
    while (!ApplicationTerminating())
      Condition.wait(&Lock);
  }
  // True once the thread is blocked: it holds Lock from setting it until the wait lets go.
  bool Blocked()
  {
    QMutexLocker L(&Lock);
    return Waiting;
  }
  bool Waiting = false;
  QMutex Lock;
  QWaitCondition Condition;
  std::unique_ptr<TerminationWake> Wake = std::make_unique<TerminationWake>(Lock, Condition);
};

} // namespace

TEST(AppTerminating_Wake, EndsWaitsWithoutTimeOut)
{
  BlockedUntilTerminating Waiters[3];
  for (BlockedUntilTerminating& W : Waiters)
    W.start();
  // A wait that no longer takes part must not be woken (nor be touched once it is gone).
  Waiters[2].Wake.reset();
  for (BlockedUntilTerminating& W : Waiters)
    while (!W.Blocked())
      QThread::msleep(1);
  SetApplicationTerminating(true);
  EXPECT_TRUE(Waiters[0].wait(3000));
  EXPECT_TRUE(Waiters[1].wait(3000));
  EXPECT_FALSE(Waiters[2].wait(200));
  SetApplicationTerminating(false);
  {
    QMutexLocker L(&Waiters[2].Lock);
    SetApplicationTerminating(true); // seen by the waiter once woken by hand
    Waiters[2].Condition.wakeAll();
  }
  EXPECT_TRUE(Waiters[2].wait(3000));
  SetApplicationTerminating(false);
}
