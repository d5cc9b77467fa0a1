/*
 * Runs TUnmountThread against fakes and compares the status text it reports for each share type,
 * error and SSH process check. Most tests go through Run, which calls Execute directly in the
 * test's own thread, so the text is there as soon as it returns. The fakes are never handed to the
 * thread: they take effect by being alive as fixture members, and tests set their answers before
 * Run and read their recorded calls after it. Closing an SSH session signals a real process, so
 * that test starts real children.
 */
#include <QPointer>
#include <QProcess>
#include <QtTest/QTest>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "TestEnvironment.h"
#include "core/vlk_UnmountThread.h"
#include "core/vlk_WorkerThreads.h"
#include "fakes/FakeMounting.h"
#include "fakes/FakeProcessRunner.h"

namespace {

class UnmountTest : public ::testing::Test
{
protected:
  TemporaryHome Home;
  FakeProcessRunner Runner;
  FakeVolumeUnmounter Unmounter;

  // The default path holds a blank and double quotes, the characters that a quoted shell argument
  // or message has to cope with.
  static TNetworkShare Mounted(TNetworkShareType Type, const QString& Path = QStringLiteral("/mnt/My \"Share\""))
  {
    TNetworkShare S;
    S.ShareType = Type;
    S.Mounted = true;
    S.MountedPath = Path;
    return S;
  }

  // The callback captures a local by reference, which works because Execute has finished before
  // Run returns. A later status overwrites an earlier one, and no status at all gives an empty
  // string.
  QString Run(const TNetworkShare& S)
  {
    TUnmountThread T(true);
    T.Share = S;
    QString Shown;
    T.OnShowStatus = [&](const QString& Status) { Shown = Status; };
    T.Execute();
    return Shown;
  }
};

using vlk_UnmountThread_Unmount = UnmountTest;
using vlk_UnmountThread_CloseSession = UnmountTest;
using vlk_UnmountThread_Execute = UnmountTest;

// A child process that ignores nothing and can be watched for a SIGHUP.
struct Sleeper
{
  QProcess P;
  Sleeper()
  {
    P.start("sleep", {"30"});
    // Until the start is confirmed the process ID may still be 0, and Pid() would hand that to the
    // tests.
    P.waitForStarted();
  }
  ~Sleeper()
  {
    P.kill();
    P.waitForFinished(2000);
  }
  qint32 Pid() const { return qint32(P.processId()); }
  // Qt reports CrashExit for a process ended by a signal. A sleep that ran its full 30 seconds
  // would exit normally, and the wait gives up after 3 seconds anyway.
  bool EndedByHangUp() { return P.waitForFinished(3000) && P.exitStatus() == QProcess::CrashExit; }
};

} // namespace

TEST_F(vlk_UnmountThread_Unmount, ErrorTextsAndForcedUnmount)
{
  const QString P = "/mnt/My \"Share\"";
  struct Case
  {
    int Error;
    QString Text;
  };
  // EIO stands for the errors without a text of their own, which share one general message.
  const Case Cases[] = {
      {0, "Request OK"},
      {EPERM, "ERROR: Unmount Operation not permitted on \"" + P + "\""},
      {ENOENT, "ERROR: No such file or directory (" + P + ")"},
      {ENOMEM, "ERROR: Out of memory"},
      {EFAULT, "ERROR: Bad address"},
      {EBUSY, "ERROR: Device or resource busy (" + P + ")"},
      {EINVAL, "ERROR: Invalid argument"},
      {ENAMETOOLONG, "ERROR: File name too long (" + P + ")"},
      {EIO, "ERROR: Unknow error while attempting unmounting \"" + P + "\""},
  };
  for (bool Forced : {false, true}) {
    for (const Case& C : Cases) {
      Unmounter.Error = C.Error;
      Runner.ClearCalls();
      TNetworkShare S = Mounted(stSMB, P);
      S.AllowForcedUnMount = Forced;
      QString Expected = "Unmount/Close Networkshare feedback: " + C.Text;
      // Permission to force is not enough, the regular unmount must fail too. Of the 18 runs here,
      // 8 reach the forced step.
      if (Forced && C.Error != 0)
        Expected += "\n  Regular unmount failed - requesting forced unmount";
      EXPECT_EQ(Run(S), Expected) << C.Error;
      EXPECT_EQ(Unmounter.Calls().last(), P);
      if (Forced && C.Error != 0) {
        ASSERT_EQ(Runner.Calls().size(), 1);
        EXPECT_EQ(Runner.Calls()[0].Program, "/bin/sh");
        // Inside the double quotes each quote of the path gets a backslash, so the shell sees one
        // argument and not a path cut at the first quote.
        EXPECT_EQ(Runner.Calls()[0].Arguments, QStringList({"-c", "umount -f \"/mnt/My \\\"Share\\\"\""}));
      } else {
        EXPECT_TRUE(Runner.Calls().isEmpty()) << C.Error;
      }
    }
  }
  // A blank path is never forced.
  Unmounter.Error = ENOENT;
  Runner.ClearCalls();
  TNetworkShare S = Mounted(stSSHFS, "  ");
  S.AllowForcedUnMount = true;
  EXPECT_EQ(Run(S), "Unmount/Close Networkshare feedback: ERROR: No such file or directory (  )");
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST_F(vlk_UnmountThread_Unmount, ForcedByTheUnmounterItselfRunsNoShell)
{
  const QString P = "/run/user/1000/gvfs/smb-share:server=nas,share=team";
  Unmounter.ForcesItself = true;
  // EBUSY comes first and adds P to the forced list. The run with 0 must add nothing, so the list
  // still holds P once at the end.
  for (int Error : {EBUSY, 0}) {
    Unmounter.Error = Error;
    TNetworkShare S = Mounted(stSMB, P);
    S.AllowForcedUnMount = true;
    const QString Result = Run(S);
    EXPECT_EQ(Result.endsWith("\n  Regular unmount failed - requesting forced unmount"), Error != 0) << Error;
  }
  EXPECT_EQ(Unmounter.Forced(), QStringList{P});
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST_F(vlk_UnmountThread_Unmount, NotMountedTouchesNothing)
{
  for (TNetworkShareType T : {stSMB, stAFP, stNFS, stWebDav, stFTP, stSSHFS}) {
    TNetworkShare S = Mounted(T);
    S.Mounted = false;
    EXPECT_EQ(Run(S),
              "Unmount/Close Networkshare feedback: Unmount Error: Unable to unmount share (share is not mounted)");
  }
  EXPECT_TRUE(Unmounter.Calls().isEmpty());
}

TEST_F(vlk_UnmountThread_CloseSession, ProcessChecks)
{
  Sleeper SSH, Other;
  const QString S1 = QString::number(SSH.Pid()), S2 = QString::number(Other.Pid());
  // ps lines as they come through the greps.
  Runner.WhenContains("grep " + S1 + " ",
                      "  " + S1 + " pts/1    Ss+    0:00 ssh -o StrictHostKeyChecking=accept-new me@nas -p 22\n");
  // Each of these lines contains the PID, but none is an ssh process with that PID. For 4321 they
  // are the sleep itself, process 994321 with 4321 as its port, and process 12 with 4321 in its
  // trailing text.
  Runner.WhenContains("grep " + S2 + " ", S2 +
                                              " ?        S      0:00 sleep 30\n"
                                              "99" +
                                              S2 + " ?        S      0:00 ssh nas -p " + S2 +
                                              "\n"
                                              " 12 ?        S      0:00 /usr/bin/ssh backup@host -p 22 # " +
                                              S2 + "\n");
  struct Case
  {
    bool Mounted;
    qint32 PID;
    QString Text;
  };
  const QString Incorrect = "Close SSH Session Error: Incorrect SSH session Process ID (not matching an SSH process)";
  // IDs 0 and 1 are refused before any signal, since kill() with 0 reaches the caller's whole
  // process group and 1 is the init process. 999999 has no prepared ps line.
  const Case Cases[] = {
      {false, SSH.Pid(), "Close SSH Session Error: SSH session is not active/open"},
      {true, 0, "Close SSH Session Error: Invalid SSH session Process ID (0 or 1)"},
      {true, 1, "Close SSH Session Error: Invalid SSH session Process ID (0 or 1)"},
      {true, Other.Pid(), Incorrect},
      {true, 999999, Incorrect},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = Mounted(stSSH);
    S.Mounted = C.Mounted;
    S.PID = C.PID;
    EXPECT_EQ(Run(S), "Unmount/Close Networkshare feedback: " + C.Text) << C.PID;
  }
  EXPECT_EQ(Runner.CallLines().filter("ps -ax | grep " + S2 + " | grep -v \"grep\"").size(), 1);
  EXPECT_EQ(SSH.P.state(), QProcess::Running);
  EXPECT_EQ(Other.P.state(), QProcess::Running);

  TNetworkShare S = Mounted(stSSH);
  S.PID = SSH.Pid();
  EXPECT_EQ(Run(S), "Unmount/Close Networkshare feedback: Close SSH session: SSH process killed (PID " + S1 + ")");
  // This must be checked before SSH goes out of scope, because the destructor kills the child as
  // well.
  EXPECT_TRUE(SSH.EndedByHangUp());
  EXPECT_EQ(Other.P.state(), QProcess::Running);
  EXPECT_TRUE(Unmounter.Calls().isEmpty());
}

TEST_F(vlk_UnmountThread_Execute, UnsupportedTypesAndThread)
{
  for (TNetworkShareType T : {stWOL, stScript, stSeparator, stUndefined})
    EXPECT_EQ(Run(Mounted(T)), "Unmount/Close Networkshare feedback: ERROR: Unsupported Network Share Type");
  EXPECT_TRUE(Unmounter.Calls().isEmpty());

  auto* T = new TUnmountThread(true);
  // The thread object deletes itself when done, so there is no delete here and the QPointer
  // turning null is the sign of its end.
  QPointer<TUnmountThread> Watch(T);
  EXPECT_EQ(T->stackSize(), 4194304u);
  T->Share = Mounted(stNFS);
  QStringList Shown;
  T->OnShowStatus = [&](const QString& S) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    Shown << S;
  };
  T->Start();
  // qWaitFor keeps the event loop turning, which lets the status callback run in the main thread
  // while the test waits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Watch.isNull(); }, 10000));
  EXPECT_EQ(Shown, QStringList{"Unmount/Close Networkshare feedback: Request OK"});
  EXPECT_EQ(RunningWorkerThreads(), 0);
}
