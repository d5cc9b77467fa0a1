/*
 * Mounts and unmounts an SSHFS share as a normal user against a local SSH server. The root test
 * prepares the server, the user's files and /dev/fuse, then starts this same program again through
 * setpriv with only the disabled child test selected. The child takes its settings from VLK_CHILD_
 * environment variables, runs the mount and unmount threads, and checks both their status texts
 * and the mount table. Its exit status and output carry the result back.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_UnmountThread.h"
#include "harness/RunWorkerThread.h"
#include "harness/SshdServer.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

namespace {

bool IsMounted(const QString& MountPoint)
{
  // The table is read anew on each call, so the function can be polled; paths are compared as
  // exact text.
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint == MountPoint)
      return true;
  return false;
}

// Opens /dev/fuse to everyone for the test, as desktop systems have it, and puts the mode back.
struct FuseDeviceOpen
{
  mode_t Old = 0;
  bool Changed = false;
  FuseDeviceOpen()
  {
    struct stat St;
    if (::stat("/dev/fuse", &St) == 0) {
      // Keeps the permission bits without the file type: 020660 becomes 0660.
      Old = St.st_mode & 07777;
      Changed = ::chmod("/dev/fuse", 0666) == 0;
    }
  }
  ~FuseDeviceOpen()
  {
    if (Changed)
      ::chmod("/dev/fuse", Old);
  }
};

} // namespace

// The part that runs as the normal user; the test below starts it through setpriv.
TEST(vlk_UnmountThread_E2E_User, DISABLED_Child)
{
  ASSERT_NE(::geteuid(), 0u);
  // Hides the function Mounts() in this test, so the mount table is reached through IsMounted.
  const QString Mounts = qEnvironmentVariable("VLK_CHILD_MOUNTS");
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
    // This open file keeps the file system busy, so the regular unmount must fail; the end of the
    // block closes it before the second round.
    QFile Open(Mounts + "/hello.txt");
    ASSERT_TRUE(Open.open(QIODevice::ReadOnly));
    EXPECT_EQ(Open.readAll(), "hello, normal user\n");
    EXPECT_EQ(RunThread<TUnmountThread>(M),
              "Unmount/Close Networkshare feedback: ERROR: Device or resource busy (" + Mounts + ")");
    // Forced while busy: the user's lazy detach.
    M.AllowForcedUnMount = true;
    // The text still reports the regular attempt's error; that the forced one worked shows only in
    // the mount table.
    EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: ERROR: Device or resource busy (" +
                                                Mounts + ")\n  Regular unmount failed - requesting forced unmount");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsMounted(Mounts); }, 5000));
  }
  // Mounted again and unmounted regularly; then it is no mount point any more.
  RunThread<TMountThread>(S);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsMounted(Mounts); }, 10000));
  // Back to regular only, so that Request OK cannot come from a forced unmount.
  M.AllowForcedUnMount = false;
  EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: Request OK");
  EXPECT_FALSE(IsMounted(Mounts));
  EXPECT_EQ(RunThread<TUnmountThread>(M), "Unmount/Close Networkshare feedback: ERROR: Invalid argument");
  M.MountedPath = Mounts + "/missing";
  EXPECT_EQ(RunThread<TUnmountThread>(M),
            "Unmount/Close Networkshare feedback: ERROR: No such file or directory (" + Mounts + "/missing)");
}

// A normal user mounts an SSHFS share and unmounts it through the FUSE helper.
TEST(vlk_UnmountThread_E2E_User, SSHFSMountAndUnmountAsNormalUser)
{
  VELKARO_REQUIRE_ROOT();
  for (const char* Tool : {"/usr/bin/sshfs", "/usr/bin/fusermount3", "/usr/bin/setpriv"})
    if (!QFileInfo(Tool).isFile())
      VELKARO_E2E_SKIP(QString(Tool) + " is not installed");
  if (!QFileInfo::exists("/dev/fuse"))
    VELKARO_E2E_SKIP("no /dev/fuse");
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  QFile Key(Server.PrivateKeyFile()), Known(Server.KnownHostsFile());
  ASSERT_TRUE(Key.open(QIODevice::ReadOnly) && Known.open(QIODevice::ReadOnly));
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello, normal user\n"));
  ASSERT_TRUE(Server.WriteUserFile("client/id", Key.readAll()));
  // The SSH client refuses a private key that others can read.
  ASSERT_TRUE(QFile::setPermissions(Server.UserHome() + "/client/id", QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_TRUE(Server.WriteUserFile("client/known_hosts", Known.readAll()));
  ASSERT_TRUE(Server.WriteUserFile("mnt/.keep", ""));
  const QString Mounts = Server.UserHome() + "/mnt";
  // Detaches a mount the child left behind, even a busy one. Guard is declared after Server, so it
  // runs before the server is destroyed.
  struct Detach
  {
    QString Path;
    ~Detach()
    {
      if (IsMounted(Path))
        ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH);
    }
  } Guard{Mounts};
  FuseDeviceOpen Fuse;
  if (!Fuse.Changed)
    VELKARO_E2E_SKIP("/dev/fuse cannot be opened to users");

  const QString Binary = QCoreApplication::applicationFilePath();
  QByteArray Out;
  const QString Uid = QString::number(Server.UserId());
  // Tries first whether the user can reach and execute the program; a build directory closed to
  // that user leads to a skip, not a failure.
  if (RunHarnessTool("setpriv", {"--reuid", Uid, "--regid", Uid, "--clear-groups", "test", "-x", Binary}) != 0)
    VELKARO_E2E_SKIP("the test program cannot be run by a normal user from " + Binary);
  // An unknown host key or a refused login must fail at once; a prompt would leave the child
  // waiting.
  const QString Options = "UserKnownHostsFile=" + Server.UserHome() + "/client/known_hosts,StrictHostKeyChecking=yes," +
                          "IdentityFile=" + Server.UserHome() + "/client/id,IdentitiesOnly=yes,BatchMode=yes";
  // The child's DISABLED_ prefix needs the extra flag, and the filter keeps the second run from
  // entering this test again.
  const int Status =
      RunHarnessTool("setpriv",
                     {"--reuid", Uid, "--regid", Uid, "--clear-groups", Binary, "--gtest_also_run_disabled_tests",
                      "--gtest_filter=vlk_UnmountThread_E2E_User.DISABLED_Child"},
                     {}, &Out, 120000,
                     {{"HOME", Server.UserHome()},
                      {"USER", Server.User()},
                      {"TMPDIR", "/tmp"},
                      {"VLK_CHILD_MOUNTS", Mounts},
                      {"VLK_CHILD_PORT", QString::number(Server.Port())},
                      {"VLK_CHILD_USER", Server.User()},
                      {"VLK_CHILD_PATH", Server.UserHome() + "/data"},
                      {"VLK_CHILD_OPTIONS", Options}});
  EXPECT_EQ(Status, 0) << Out.constData();
  // Exit status 0 alone is not enough: GoogleTest also returns it when the filter matches no test
  // or the test is skipped.
  EXPECT_TRUE(Out.contains("[       OK ] vlk_UnmountThread_E2E_User.DISABLED_Child")) << Out.constData();
}
