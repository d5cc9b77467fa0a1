#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/qnh_macOS_ProcessWatch.h"

namespace {

// A child of our own running "sleep 30"; killed and collected at the end at the latest.
class Child
{
public:
  Child()
  {
    Pid = ::fork();
    if (Pid == 0) {
      ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Child() { Reap(); }
  void Kill() { ::kill(Pid, SIGKILL); }
  void Reap()
  {
    if (Reaped || Pid <= 0)
      return;
    Kill();
    ::waitpid(Pid, nullptr, 0);
    Reaped = true;
  }
  // Waits until the child has ended without collecting it.
  void WaitEnded()
  {
    siginfo_t Info{};
    ::waitid(P_PID, id_t(Pid), &Info, WEXITED | WNOWAIT);
  }
  pid_t Pid = -1;
  bool Reaped = false;
};

class Reports
{
public:
  Reports()
  {
    SetPIDWasKilledHandler([this](qint32 P) { Got << P; });
  }
  ~Reports() { SetPIDWasKilledHandler(nullptr); }
  void Pump(int Want, int MaxMS = 3000)
  {
    QElapsedTimer T;
    T.start();
    while (Got.size() < Want && T.elapsed() < MaxMS)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Give a duplicate report the chance to show up.
    for (int i = 0; i < 10; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QList<qint32> Got;
};

} // namespace

TEST(qnh_macOS_ProcessWatch, ReportsTheEndOfARunningChildOnce)
{
  Reports R;
  Child C;
  ASSERT_GT(C.Pid, 0);
  ASSERT_TRUE(WatchPID(nullptr, C.Pid));
  R.Pump(1, 200);
  EXPECT_TRUE(R.Got.isEmpty()) << "reported while the child still runs";
  C.Kill();
  R.Pump(1);
  EXPECT_EQ(R.Got, QList<qint32>({C.Pid}));
}

TEST(qnh_macOS_ProcessWatch, TwoWatchesGiveTwoReports)
{
  Reports R;
  Child C;
  int Info = 7;
  ASSERT_TRUE(WatchPID(&Info, C.Pid));
  ASSERT_TRUE(WatchPID(nullptr, C.Pid));
  C.Reap();
  R.Pump(2);
  EXPECT_EQ(R.Got, QList<qint32>({C.Pid, C.Pid}));
}

TEST(qnh_macOS_ProcessWatch, EndedProcessesAreNeverWatchedInSilence)
{
  Reports R;
  // Ended but not collected: reported at once.
  Child Zombie;
  Zombie.Kill();
  Zombie.WaitEnded();
  ASSERT_TRUE(WatchPID(nullptr, Zombie.Pid));
  R.Pump(1);
  EXPECT_EQ(R.Got, QList<qint32>({Zombie.Pid}));

  // Gone for good: no watch, and so no promise of a report.
  Child Gone;
  Gone.Reap();
  EXPECT_FALSE(WatchPID(nullptr, Gone.Pid));

  EXPECT_FALSE(WatchPID(nullptr, 0));
  EXPECT_FALSE(WatchPID(nullptr, 1));
  EXPECT_FALSE(WatchPID(nullptr, -5));
  R.Pump(2, 100);
  EXPECT_EQ(R.Got.size(), 1);
}

TEST(qnh_macOS_ProcessWatch, TheHandlerSetLaterServesEarlierWatches)
{
  SetPIDWasKilledHandler(nullptr);
  Child C;
  ASSERT_TRUE(WatchPID(nullptr, C.Pid));
  Reports R; // sets the handler after the watch
  C.Kill();
  R.Pump(1);
  EXPECT_EQ(R.Got, QList<qint32>({C.Pid}));
}
