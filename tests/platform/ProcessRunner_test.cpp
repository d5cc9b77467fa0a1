/*
 * Runs small system tools through the process runner and checks what comes back: whether the
 * program started, its exit code and its standard output. The other tests cover calls from a
 * worker thread, the time limit, the application's terminating flag and variables given to a
 * single run. That flag and the test's own variable are process-wide, so the tests reset them.
 */
#include <QThread>
#include <gtest/gtest.h>

#include "platform/AppTerminating.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemLog.h"

TEST(ProcessRunner_Run, SuccessOnlyForExitZeroAndOnlyStandardOutput)
{
  struct Case
  {
    QString Program;
    QStringList Arguments;
    bool Started;
    int ExitCode;
    QString Output;
  };
  // An exit code of -1 stands both for a program that never started and for one that was killed;
  // Started tells the two apart. Output is returned for a failed run too, as with exit 3.
  const Case Cases[] = {
      {"/bin/sh", {"-c", "echo out; echo err >&2"}, true, 0, "out\n"},
      {"sh", {"-c", "printf 'x'; exit 3"}, true, 3, "x"},
      {"/bin/echo", {"a b", "$HOME", "`id`"}, true, 0, "a b $HOME `id`\n"}, // no shell: arguments stay as given
      {"/nonexistent/program", {}, false, -1, ""},
      {"/bin/sh", {"-c", "kill -9 $$"}, true, -1, ""}, // killed: not a normal exit
      {"/bin/cat", {}, true, 0, ""},                   // standard input is empty
  };
  for (const Case& C : Cases) {
    const ProcessResult R = Processes().Run(C.Program, C.Arguments);
    EXPECT_EQ(R.Started, C.Started) << qPrintable(C.Program);
    EXPECT_EQ(R.ExitCode, C.ExitCode) << qPrintable(C.Program);
    EXPECT_EQ(R.Output, C.Output) << qPrintable(C.Program);
    EXPECT_EQ(R.Success(), C.Started && C.ExitCode == 0);
  }
}

TEST(ProcessRunner_Run, WorksFromWorkerThreadsAndHonoursTimeouts)
{
  QString FromThread;
  QThread* T = QThread::create([&FromThread] {
    FromThread = Processes().Run("/bin/sh", {"-c", "echo worker"}).Output;
  });
  T->start();
  ASSERT_TRUE(T->wait(10000));
  delete T;
  EXPECT_EQ(FromThread, "worker\n");

  const ProcessResult Slow = Processes().Run("/bin/sleep", {"5"}, 300);
  EXPECT_TRUE(Slow.Started);
  EXPECT_FALSE(Slow.Success());
}

TEST(ProcessRunner_Run, QuittingApplicationStopsARunningTool)
{
  QThread* T = QThread::create([] { Processes().Run("/bin/sleep", {"30"}); });
  T->start();
  // Gives the worker time to have the tool running before the flag is set.
  QThread::msleep(200);
  SetApplicationTerminating(true);
  // Far shorter than the tool's 30 seconds, so a timely end can only come from the flag.
  const bool Ended = T->wait(3000);
  SetApplicationTerminating(false);
  EXPECT_TRUE(Ended);
  // A QThread must not be deleted while it runs, so a failed test waits for the tool to finish.
  if (!Ended)
    T->wait();
  delete T;
}

// Extra variables reach the program through its environment only, and the rest stays.
TEST(ProcessRunner_Environment, AddedForOneRunOnly)
{
  qputenv("VLK_KEEP", "kept");
  const QString Secret = QStringLiteral("pa$$ \"w\u00F6rd.x");
  const ProcessResult R = Processes().RunWithEnvironment("sh", {"-c", "printf '%s|%s' \"$VLK_SECRET\" \"$VLK_KEEP\""},
                                                         {{"VLK_SECRET", Secret}});
  EXPECT_TRUE(R.Success());
  EXPECT_EQ(R.Output, Secret + "|kept");
  EXPECT_FALSE(qEnvironmentVariableIsSet("VLK_SECRET"));
  EXPECT_EQ(Processes().Run("sh", {"-c", "printf '%s' \"$VLK_SECRET\""}).Output, "");
  qunsetenv("VLK_KEEP");
}
