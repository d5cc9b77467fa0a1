/*
 * Checks the status thread's reports against real mounts and a real ssh session on a loopback
 * sshd. The first test starts an sshfs mount and an ssh client, lets the thread run, and pumps the
 * event loop until its callback has delivered a share list holding both. It then ends both and
 * waits for a list without them. The GVfs check is split over two processes: a root test prepares
 * the server and the desktop session, then runs the disabled test as the desktop user, passing the
 * server's details in environment variables.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_StatusThread.h"
#include "harness/DesktopSession.h"
#include "harness/SshdServer.h"
#include "platform/MountTable.h"
#include "support/qnh_NetworkTools.h"

namespace {

// Reads the mount table anew on each call, so the answer is current and can be used before and
// after an unmount.
bool MountedAt(const QString& MountPoint)
{
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint == MountPoint)
      return true;
  return false;
}

// Takes the sshfs mount down again, also when the test fails.
struct UnmountGuard
{
  QString MountPoint;
  ~UnmountGuard()
  {
    // The test body normally unmounts by itself, and then this finds nothing to do. The z makes
    // the unmount lazy, so it also works while a failed test still has something open in the
    // folder.
    if (!MountPoint.isEmpty() && MountedAt(MountPoint))
      RunHarnessTool(QStringLiteral("fusermount3"), {QStringLiteral("-uz"), MountPoint});
  }
};

// Ends the ssh session process, also when the test fails.
struct SessionGuard
{
  QProcess Session;
  ~SessionGuard()
  {
    if (Session.state() != QProcess::NotRunning) {
      // Waiting after the kill reaps the child, so QProcess is not destroyed while its process
      // still runs.
      Session.kill();
      Session.waitForFinished(5000);
    }
  }
};

} // namespace

// A real sshfs mount and a real ssh session, both served by a real sshd on loopback, as the
// status thread reports them with the system's own process list and mount table.
TEST(vlk_StatusThread_E2E, RealSSHFSMountAndSessionAreReportedAndGone)
{
  VELKARO_REQUIRE_ROOT();
  if (QStandardPaths::findExecutable("sshfs").isEmpty() || QStandardPaths::findExecutable("fusermount3").isEmpty())
    VELKARO_E2E_SKIP("sshfs and fusermount3 are not installed");
  if (!QFile::exists("/dev/fuse"))
    VELKARO_E2E_SKIP("no /dev/fuse");
  TemporaryHome Home;
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  const QString Port = QString::number(Server.Port());
  const QString Login = Server.User() + "@127.0.0.1";

  QTemporaryDir MountDir;
  ASSERT_TRUE(MountDir.isValid());
  const QString MountPoint = MountDir.path();
  // Declared after MountDir and therefore destroyed before it. The other way round, QTemporaryDir
  // would delete its folder recursively while the server's home is still mounted there.
  UnmountGuard Unmount{MountPoint};
  QByteArray Out;
  // sshfs goes to the background once the mount stands, so exit code 0 means the folder can be
  // checked right away.
  ASSERT_EQ(RunHarnessTool("sshfs",
                           {"-p", Port, Login + ":" + Server.UserHome(), MountPoint, "-o", Server.ClientOptions(true)},
                           {}, &Out),
            0)
      << Out.constData() << qPrintable(Server.LogText());
  ASSERT_TRUE(MountedAt(MountPoint));

  SessionGuard Guard;
  Guard.Session.setProgram("ssh");
  // BatchMode turns any prompt into a failure instead of a hang. The remote command prints a word
  // that proves the login is complete, then sleeps to keep the session open for the reports.
  Guard.Session.setArguments({"-o", "UserKnownHostsFile=" + Server.KnownHostsFile(), "-o", "StrictHostKeyChecking=yes",
                              "-o", "IdentityFile=" + Server.PrivateKeyFile(), "-o", "IdentitiesOnly=yes", "-o",
                              "BatchMode=yes", "-T", Login, "-p", Port, "echo ready; sleep 120"});
  Guard.Session.setStandardInputFile(QProcess::nullDevice());
  Guard.Session.start();
  ASSERT_TRUE(Guard.Session.waitForStarted(5000));
  QByteArray Ready;
  // Output is collected across reads, because the word may arrive in pieces. Waiting in slices of
  // 200 ms lets the loop notice the 15 second limit.
  for (QDeadlineTimer D(15000); !Ready.contains("ready") && !D.hasExpired();)
    if (Guard.Session.waitForReadyRead(200))
      Ready += Guard.Session.readAllStandardOutput();
  ASSERT_TRUE(Ready.contains("ready")) << qPrintable(Server.LogText());
  // sshfs runs an ssh client of its own with the same user and server, so the PID is what
  // identifies this session in Find.
  const qint32 SessionPID = qint32(Guard.Session.processId());

  QPointer<TStatusThread> Thread = new TStatusThread(true);
  TMountedShares Last;
  QString LastText;
  int Reports = 0;
  QString FirstGateway;
  bool FirstActive = false;
  Thread->OnShowStatus = [&](const QString& Status) {
    // The network values are kept from the first report alone, as the callback switches network
    // info off for the later ones.
    if (Reports++ == 0) {
      FirstGateway = Thread->GatewayIP;
      FirstActive = Thread->NetworkActive;
    }
    LastText = Status;
    Last = Thread->MountedShares;
    Thread->SetForcedUpdate(false);
    Thread->SetGetNetworkInfo(false);
  };
  // Ours among whatever else runs on this machine.
  const auto Find = [&](TNetworkShareType Type, bool Process) -> const TMountedShare* {
    // Process picks one of two kinds of entry: true wants a PID and no mount point, false wants
    // PID 0 and exactly this test's folder. The result points into Last, which the next report
    // overwrites, so copy the entry if it must outlive further event processing.
    for (const TMountedShare& S : Last)
      if (S.ShareType == Type && S.User == Server.User() && S.Server == "127.0.0.1" &&
          (Process ? S.PID > 0 && S.MountPoint.isEmpty() : S.PID == 0 && S.MountPoint == MountPoint) &&
          (Type != stSSH || S.PID == SessionPID))
        return &S;
    return nullptr;
  };
  // Asks for reports until Done() holds for one of them.
  const auto ReportUntil = [&](const std::function<bool()>& Done) {
    for (QDeadlineTimer D(20000); !D.hasExpired();) {
      // Done() should judge fresh data, so the count is noted first: with 3 reports seen, the
      // inner loop pumps events until there are 4. The 20 seconds cover all rounds together, and
      // when they run out Done() is tried one last time on what is there.
      const int Seen = Reports;
      while (Reports == Seen && !D.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
      }
      if (Done())
        return true;
      // The callback clears this flag with each report, so it has to be set again to ask for
      // another.
      Thread->SetForcedUpdate(true);
    }
    return false;
  };
  Thread->start();

  // Three entries must be in the same report: the session, the ssh process behind sshfs, and the
  // mounted volume.
  ASSERT_TRUE(ReportUntil([&] { return Find(stSSH, true) && Find(stSSHFS, true) && Find(stSSHFS, false); }))
      << qPrintable(LastText);
  // The first report carries the system's own network state.
  QString Gateway;
  GetDefaultGateway(Gateway);
  EXPECT_EQ(FirstGateway, Gateway);
  EXPECT_EQ(FirstActive, IsNetworkActive());
  // The mount shows twice: as the ssh process that serves it and as the volume.
  const TMountedShare Volume = *Find(stSSHFS, false);
  EXPECT_EQ(Volume.Path, Server.UserHome());
  EXPECT_TRUE(Volume.Port.isEmpty());
  EXPECT_TRUE(LastText.contains(" -> Server     : 127.0.0.1 (" + Login + ":" + Server.UserHome() + ")\n"))
      << qPrintable(LastText);
  EXPECT_TRUE(LastText.contains("    Mountpoint : " + MountPoint + "\n    MountType  : SSHFS (sshfs - "))
      << qPrintable(LastText);
  EXPECT_TRUE(LastText.contains(" -> Server     : 127.0.0.1\n    User       : " + Server.User() +
                                "\n    PID        : " + QString::number(SessionPID) + "\n    MountType  : SSH"))
      << qPrintable(LastText);

  // Without the lazy option this fails on a busy folder, so success means the mount is really gone
  // before the next reports are read.
  ASSERT_EQ(RunHarnessTool("fusermount3", {"-u", MountPoint}, {}, &Out), 0) << Out.constData();
  Guard.Session.terminate();
  ASSERT_TRUE(Guard.Session.waitForFinished(5000));
  EXPECT_TRUE(ReportUntil([&] { return !Find(stSSH, true) && !Find(stSSHFS, true) && !Find(stSSHFS, false); }))
      << qPrintable(LastText);

  EXPECT_TRUE(Thread->StopAndWait(5000));
  // processEvents() alone does not reliably run deferred deletes outside a running event loop, so
  // they are sent explicitly. The QPointer turns null once the thread object has been deleted.
  for (QDeadlineTimer D(5000); !Thread.isNull() && !D.hasExpired();)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), QCoreApplication::processEvents();
  EXPECT_TRUE(Thread.isNull());
}

// Run by the test below as the desktop user: an SFTP mount of the session's GVfs is an
// SSHFS volume to the status thread, at gvfsd-fuse's folder for it.
TEST(vlk_StatusThread_E2E_User, DISABLED_GVfsSftpMount)
{
  // The DISABLED_ prefix keeps this out of normal runs, where the VLK_ variables are not set. A
  // FUSE mount is by default closed to other users, root included, so the check must run as the
  // mount's owner.
  ASSERT_NE(::geteuid(), 0u);
  const QString URL = qEnvironmentVariable("VLK_SFTP_URL");
  const QString Fuse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/");
  // Returns an empty string on exit code 0 and otherwise the tool's output, which the callers
  // print. With the null device as input, a question from gio cannot wait for an answer.
  const auto Gio = [&](const QStringList& Arguments) {
    QProcess P;
    P.setStandardInputFile(QProcess::nullDevice());
    P.start(QStringLiteral("gio"), Arguments);
    EXPECT_TRUE(P.waitForFinished(30000));
    return P.exitCode() == 0 ? QString() : QString::fromUtf8(P.readAllStandardError() + P.readAllStandardOutput());
  };
  const QString Mounted = Gio({QStringLiteral("mount"), URL});
  ASSERT_TRUE(Mounted.isEmpty()) << qPrintable(Mounted);
  QPointer<TStatusThread> Thread = new TStatusThread(true);
  QString Status;
  // The thread is never started here. The scan runs directly in the test, which is why the object
  // is deleted by hand at the end.
  Thread->ScanMountedShares(Status);
  const auto Volume = [&]() -> std::optional<TMountedShare> {
    // Returns a copy, so S stays valid when the later scan changes MountedShares.
    for (const TMountedShare& S : Thread->MountedShares)
      if (S.MountPoint.startsWith(Fuse))
        return S;
    return std::nullopt;
  };
  const std::optional<TMountedShare> S = Volume();
  ASSERT_TRUE(S.has_value()) << qPrintable(Status);
  EXPECT_EQ(S->ShareType, stSSHFS);
  EXPECT_EQ(S->Server, "127.0.0.1");
  EXPECT_EQ(S->Port, qEnvironmentVariable("VLK_SFTP_PORT"));
  EXPECT_EQ(S->User, qEnvironmentVariable("VLK_SFTP_USER"));
  EXPECT_EQ(S->Path, "/") << qPrintable(Status); // the whole server
  // The volume is the whole server, so the file's absolute server path follows the mount point:
  // with VLK_SFTP_PATH /home/u/data it is the mount point plus /home/u/data/hello.txt.
  QFile Hello(S->MountPoint + qEnvironmentVariable("VLK_SFTP_PATH") + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(Hello.open(QIODevice::ReadOnly)) << qPrintable(Hello.fileName());
  EXPECT_EQ(Hello.readAll(), "hello over sftp\n");
  Hello.close();
  const QString Unmounted = Gio({QStringLiteral("mount"), QStringLiteral("-u"), URL});
  ASSERT_TRUE(Unmounted.isEmpty()) << qPrintable(Unmounted);
  Thread->ScanMountedShares(Status);
  EXPECT_FALSE(Volume().has_value()) << qPrintable(Status);
  delete Thread;
}

// The root half of the check: it needs root for the server and session, while the assertions about
// the volume run in the child test. Out collects that test's output, shown if it fails.
TEST(vlk_StatusThread_E2E, GVfsSftpMountOfTheDesktopUserIsAnSSHFSVolume)
{
  VELKARO_REQUIRE_ROOT();
  if (QStandardPaths::findExecutable("gio").isEmpty())
    VELKARO_E2E_SKIP("gio (libglib2.0-bin) is not installed");
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello over sftp\n"));
  // GVfs runs the user's ssh, which takes its key and known host from the user's own files.
  ASSERT_TRUE(Desktop.CopyUserFile(Server.PrivateKeyFile(), ".ssh/id_ed25519"));
  ASSERT_TRUE(Desktop.CopyUserFile(Server.KnownHostsFile(), ".ssh/known_hosts"));
  ASSERT_TRUE(Desktop.WriteUserFile(".ssh/config", ("Host 127.0.0.1\n  IdentityFile " + Desktop.Home() +
                                                    "/.ssh/id_ed25519\n  IdentitiesOnly yes\n"
                                                    "  StrictHostKeyChecking yes\n  UserKnownHostsFile " +
                                                    Desktop.Home() + "/.ssh/known_hosts\n")
                                                       .toUtf8()));
  const QString Data = Server.UserHome() + "/data";
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest(
      "vlk_StatusThread_E2E_User.DISABLED_GVfsSftpMount",
      {{"VLK_SFTP_URL", QStringLiteral("sftp://%1@127.0.0.1:%2%3").arg(Server.User()).arg(Server.Port()).arg(Data)},
       {"VLK_SFTP_PORT", QString::number(Server.Port())},
       {"VLK_SFTP_USER", Server.User()},
       {"VLK_SFTP_PATH", Data}},
      &Out))
      << Out.constData() << qPrintable(Server.LogText());
}
