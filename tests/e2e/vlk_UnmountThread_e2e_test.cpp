/*
 * A root test starts an SSH server and a desktop session, then has the session run the disabled
 * child test as a normal user, with port, paths and options passed in VLK_CHILD_ environment
 * variables. The child takes one mount through a busy failure and a forced detach, then a second
 * one through a regular unmount and two failing ones. Each step relies on the mount state the step
 * before it left behind.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_UnmountThread.h"
#include "harness/DesktopSession.h"
#include "harness/RunWorkerThread.h"
#include "harness/SshdServer.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

namespace {

bool IsMounted(const QString& MountPoint)
{
  // The table is read afresh on each call, so callers can poll this; the path has to match
  // exactly.
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint == MountPoint)
      return true;
  return false;
}

} // namespace

// The part that runs as the normal user; the test below starts it through setpriv.
TEST(vlk_UnmountThread_E2E_User, DISABLED_Child)
{
  ASSERT_NE(::geteuid(), 0u);
  const QString Mounts = qEnvironmentVariable("VLK_CHILD_MOUNTS");
  // Without the parent's environment, as when disabled tests are run by hand, the child ends here
  // before it mounts anything.
  ASSERT_FALSE(Mounts.isEmpty());
  TNetworkShare S;
  S.MenuTitle = "user sshfs";
  S.ShareType = stSSHFS;
  S.URL = "127.0.0.1";
  S.Port = qEnvironmentVariable("VLK_CHILD_PORT").toInt();
  S.Username = qEnvironmentVariable("VLK_CHILD_USER");
  S.RemotePath = qEnvironmentVariable("VLK_CHILD_PATH");
  S.CustomMountPath = Mounts;
  S.CustomIsMountPoint = true;
  S.CMDOptions = "-o " + qEnvironmentVariable("VLK_CHILD_OPTIONS");
  const QString Status = RunThread<TMountThread>(S);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsMounted(Mounts); }, 10000)) << qPrintable(Status);
  TNetworkShare M = S;
  M.Mounted = true;
  M.MountedPath = Mounts;
  {
    // This open file keeps the mount busy; the end of the block closes it before the share is
    // mounted again.
    QFile Open(Mounts + "/hello.txt");
    ASSERT_TRUE(Open.open(QIODevice::ReadOnly));
    EXPECT_EQ(Open.readAll(), "hello, normal user\n");
    EXPECT_EQ(RunThread<TUnmountThread>(M),
              "Unmount/Close Networkshare feedback: ERROR: Device or resource busy (" + Mounts + ")");
    // Forced while busy: the user's lazy detach.
    M.AllowForcedUnMount = true;
    EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: ERROR: Device or resource busy (" +
                                                Mounts + ")\n  Regular unmount failed - requesting forced unmount");
    // A lazy detach takes the mount out of the table while the file is still open, hence the check
    // inside the block.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsMounted(Mounts); }, 5000));
  }
  // Mounted again and unmounted regularly; then it is no mount point any more.
  RunThread<TMountThread>(S);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsMounted(Mounts); }, 10000));
  M.AllowForcedUnMount = false;
  EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: Request OK");
  // No polling here, unlike after the forced detach: once the thread reports OK, the mount must
  // already be gone.
  EXPECT_FALSE(IsMounted(Mounts));
  // The folder still exists but is no mount point, which gives EINVAL; the missing path below
  // gives ENOENT.
  EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: ERROR: Invalid argument");
  M.MountedPath = Mounts + "/missing";
  EXPECT_EQ(RunThread<TUnmountThread>(M),
            "Unmount/Close Networkshare feedback: ERROR: No such file or directory (" + Mounts + "/missing)");
}

// A normal user mounts an SSHFS share and unmounts it through the FUSE helper.
TEST(vlk_UnmountThread_E2E_User, SSHFSMountAndUnmountAsNormalUser)
{
  VELKARO_REQUIRE_ROOT();
  for (const char* Tool : {"/usr/bin/sshfs", "/usr/bin/fusermount3"})
    if (!QFileInfo(Tool).isFile())
      VELKARO_E2E_SKIP(QString(Tool) + " is not installed");
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello, normal user\n"));
  ASSERT_TRUE(Desktop.CopyUserFile(Server.PrivateKeyFile(), "client/id"));
  ASSERT_TRUE(Desktop.CopyUserFile(Server.KnownHostsFile(), "client/known_hosts"));
  ASSERT_TRUE(Desktop.WriteUserFile("mnt/.keep", ""));
  // The mount lives in the desktop user's own mount namespace and goes with it.
  const QString Mounts = Desktop.Home() + "/mnt";
  // Joined by commas to fit behind the single -o of the child. BatchMode makes ssh fail instead of
  // waiting at a prompt that nobody would answer.
  const QString Options = "UserKnownHostsFile=" + Desktop.Home() + "/client/known_hosts,StrictHostKeyChecking=yes," +
                          "IdentityFile=" + Desktop.Home() + "/client/id,IdentitiesOnly=yes,BatchMode=yes";
  QByteArray Out;
  // This text must follow the child's suite and test name when either is renamed.
  EXPECT_TRUE(Desktop.RunTest("vlk_UnmountThread_E2E_User.DISABLED_Child",
                              {{"VLK_CHILD_MOUNTS", Mounts},
                               {"VLK_CHILD_PORT", QString::number(Server.Port())},
                               {"VLK_CHILD_USER", Server.User()},
                               {"VLK_CHILD_PATH", Server.UserHome() + "/data"},
                               {"VLK_CHILD_OPTIONS", Options}},
                              &Out))
      << Out.constData();
}
