#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_UnmountThread.h"
#include "harness/RunWorkerThread.h"
#include "harness/ServerProcess.h"
#include "harness/SshdServer.h"
#include "harness/WebDavServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

namespace {

// Returns a pointer into Entries, or null. The caller has to keep the list alive while using it,
// which is why the tests store the table in a variable first.
const MountEntry* FindMount(const QList<MountEntry>& Entries, const QString& MountPoint)
{
  for (const MountEntry& E : Entries)
    if (E.MountPoint == MountPoint)
      return &E;
  return nullptr;
}

bool IsMounted(const QString& MountPoint)
{
  return FindMount(Mounts().Read(), MountPoint) != nullptr;
}

// Detaches whatever is still mounted on the folder when the test ends, failed or not.
struct MountGuard
{
  // An empty path means there is nothing to detach. Tests set it before they mount, so a failure
  // right after the mount is covered as well.
  QString Path;
  ~MountGuard()
  {
    // Mounts can be stacked on one folder and each call removes only the top one, so it repeats
    // while something is left. The limit of five ends the loop when detaching fails.
    for (int i = 0; i < 5 && !Path.isEmpty() && IsMounted(Path); ++i)
      ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH);
  }
};

class SSHFSMount : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VELKARO_REQUIRE_ROOT();
    // An empty text means that the needed tools are there; otherwise it is the reason given for
    // the skip.
    const QString Missing = SshfsToolsMissing();
    if (!Missing.isEmpty())
      VELKARO_E2E_SKIP(Missing);
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
    ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello through sshfs\n"));
  }

  // Builds the share for one of the two logins. Without a password the field stays empty and
  // ClientOptions(true) supplies the key; with one, ClientOptions(false) leaves the key out.
  TNetworkShare Share(bool WithPassword) const
  {
    TNetworkShare S;
    S.MenuTitle = QStringLiteral("e2e sshfs");
    S.ShareType = stSSHFS;
    S.URL = Server.Host();
    S.Port = Server.Port();
    S.Username = Server.User();
    S.Password = WithPassword ? Server.Password() : QString();
    S.RemotePath = Server.UserHome() + QStringLiteral("/data");
    S.CustomMountPath = Home.Path() + QStringLiteral("/Mounts");
    S.CMDOptions = QStringLiteral("-o ") + Server.ClientOptions(!WithPassword);
    return S;
  }

  QString MountFolder() const
  {
    QString Name = Server.UserHome() + QStringLiteral("/data");
    // Drops the first slash and turns the others into underscores: a user home of /home/u gives
    // "home_u_data", to which the host is added in brackets.
    Name = Name.mid(1).replace(u'/', u'_');
    return Home.Path() + QStringLiteral("/Mounts/") + Name + QStringLiteral(" (127.0.0.1)");
  }

  // Mounts, reads the server's file through the mount, unmounts.
  void MountReadUnmount(bool WithPassword)
  {
    // Set before the mount starts, so that the guard also cleans up when an assertion below ends
    // the test.
    Guard.Path = MountFolder();
    const QString Status = RunThread<TMountThread>(Share(WithPassword));
    EXPECT_TRUE(Status.startsWith("Mount/Open Networkshare feedback (SystemDefault): \nAttempting to mount an SSHFS "
                                  "connection"))
        << qPrintable(Status);
    // sshfs errors appear in the report as text, so the server's log is printed with it to show
    // both sides of a failed login.
    EXPECT_FALSE(Status.contains("ERROR")) << qPrintable(Status) << qPrintable(Server.LogText());
    EXPECT_FALSE(Status.contains(Server.Password())) << "password in the report";
    // The password route may still be busy logging in when the report comes.
    (void)QTest::qWaitFor([&] { return IsMounted(MountFolder()); }, 10000);
    // Kept in a variable because E points into it.
    const QList<MountEntry> Table = Mounts().Read();
    const MountEntry* E = FindMount(Table, MountFolder());
    ASSERT_NE(E, nullptr) << qPrintable(Status) << qPrintable(Server.LogText());
    EXPECT_EQ(E->FSType, "sshfs");
    EXPECT_FALSE(E->Local);
    // The mount table names the source as user@host:path, here with a slash at the end although
    // the share's RemotePath has none.
    EXPECT_EQ(E->From, Server.User() + "@127.0.0.1:" + Server.UserHome() + "/data/");
    QFile F(MountFolder() + "/hello.txt");
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), "hello through sshfs\n");
    // An open file would make the unmount below fail as busy, as the BusyVolume test shows.
    F.close();

    // The unmount thread gets a fresh share marked as mounted, with the folder it has to release.
    TNetworkShare Mounted = Share(WithPassword);
    Mounted.Mounted = true;
    Mounted.MountedPath = MountFolder();
    EXPECT_EQ(RunThread<TUnmountThread>(Mounted), "Unmount/Close Networkshare feedback: Request OK");
    EXPECT_FALSE(IsMounted(MountFolder()));
  }

  // The guard is declared last and so destroyed first: the volume is detached while the server
  // still runs and the home folder still exists.
  TemporaryHome Home;
  SshdServer Server;
  MountGuard Guard;
};

using vlk_MountThread_E2E_SSHFS = SSHFSMount;

} // namespace

TEST_F(vlk_MountThread_E2E_SSHFS, MountWithKeyReadAndUnmount)
{
  MountReadUnmount(false);
}

TEST_F(vlk_MountThread_E2E_SSHFS, MountWithPasswordReadAndUnmount)
{
  MountReadUnmount(true);
}

// An unknown host key makes sshfs fail, and the report says so, for both logins.
TEST_F(vlk_MountThread_E2E_SSHFS, UnknownHostKeyIsReported)
{
  // An empty file stands in for the known hosts file, so the server's key is unknown to ssh.
  QFile Empty(Home.Path() + "/empty_known_hosts");
  ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
  Empty.close();
  Guard.Path = MountFolder();
  for (bool WithPassword : {false, true}) {
    TNetworkShare S = Share(WithPassword);
    // Swaps only the file name inside the option text and leaves the other client options as they
    // are.
    S.CMDOptions.replace(Server.KnownHostsFile(), Empty.fileName());
    const QString Status = RunThread<TMountThread>(S);
    // The text is matched up to the exit status, so the number itself is left open.
    EXPECT_TRUE(Status.contains("\n- ERROR: SSHFS mount failed (sshfs exit status ")) << qPrintable(Status);
    EXPECT_FALSE(IsMounted(MountFolder()));
  }
}

// A busy volume gives the busy text; once free it unmounts.
TEST_F(vlk_MountThread_E2E_SSHFS, BusyVolume)
{
  Guard.Path = MountFolder();
  RunThread<TMountThread>(Share(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return IsMounted(MountFolder()); }, 10000));
  TNetworkShare Mounted = Share(false);
  Mounted.Mounted = true;
  Mounted.MountedPath = MountFolder();
  {
    // The open file keeps the volume busy. It closes at the end of this block, which is what lets
    // the next unmount succeed.
    QFile Open(MountFolder() + "/hello.txt");
    ASSERT_TRUE(Open.open(QIODevice::ReadOnly));
    EXPECT_EQ(RunThread<TUnmountThread>(Mounted),
              "Unmount/Close Networkshare feedback: ERROR: Device or resource busy (" + MountFolder() + ")");
    EXPECT_TRUE(IsMounted(MountFolder()));
  }
  EXPECT_EQ(RunThread<TUnmountThread>(Mounted), "Unmount/Close Networkshare feedback: Request OK");
  // Gone now: the path is no mount point any more.
  EXPECT_EQ(RunThread<TUnmountThread>(Mounted), "Unmount/Close Networkshare feedback: ERROR: Invalid argument");
}

namespace {

// The ssh client's pid whose arguments hold Needle, or 0.
qint64 FindSSHProcess(const QString& Needle)
{
  for (const QString& Name : QDir("/proc").entryList(QDir::Dirs)) {
    bool Ok = false;
    // Only the folders with a number for a name belong to processes; the others fail the
    // conversion and are skipped.
    const qint64 Pid = Name.toLongLong(&Ok);
    if (!Ok)
      continue;
    QFile F("/proc/" + Name + "/cmdline");
    // A process may end between the listing and this open, so a failure just moves on to the next
    // one.
    if (!F.open(QIODevice::ReadOnly))
      continue;
    const QList<QByteArray> Args = F.readAll().split('\0');
    if (!Args.isEmpty() && (Args[0] == "ssh" || Args[0].endsWith("/ssh")) && Args.contains(Needle.toUtf8()))
      return Pid;
  }
  return 0;
}

// tmux as the terminal window: the program runs "$TERMINAL -e script". The server runs in a
// private mount namespace whose root home folder is a scratch folder, so that ssh's known_hosts
// never lands in the real one.
class TmuxTerminal
{
public:
  explicit TmuxTerminal(const QString& Folder)
      : FSocket(Folder + "/tmux.sock"), FWrapper(Folder + "/terminal"), FScratchHome(Folder + "/roothome")
  {
    QDir().mkpath(FScratchHome);
    // ssh takes the home folder from the password database and not from HOME, so the folder to
    // cover is looked up in the same way.
    const passwd* Pw = ::getpwuid(::geteuid());
    const QString RealHome = Pw ? QFile::decodeName(Pw->pw_dir) : QStringLiteral("/root");
    QFile W(FWrapper);
    W.open(QIODevice::WriteOnly);
    // The single quotes leave the inner variables to the inner shell: $0 is the scratch home, $1
    // the real home, $2 the socket and $3 the script, which the wrapper itself received as its
    // second argument after -e. The bind mount exists only in the new namespace, so other
    // processes keep seeing the real home. With -d the tmux client returns while its server goes
    // on running the script.
    W.write("#!/bin/sh\n[ \"$1\" = -e ] || exit 2\n"
            "exec unshare --mount --propagation private sh -c "
            "'mount --bind \"$0\" \"$1\" && exec tmux -S \"$2\" new-session -d -x 160 -y 40 \"$3\"' \"" +
            QFile::encodeName(FScratchHome) + "\" \"" + QFile::encodeName(RealHome) + "\" \"" +
            QFile::encodeName(FSocket) + "\" \"$2\"\n");
    W.close();
    W.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FOld = qgetenv("TERMINAL");
    // qgetenv returns an empty value for an unset variable too, so this flag tells the destructor
    // whether to restore the variable or to remove it.
    FHadOld = qEnvironmentVariableIsSet("TERMINAL");
    qputenv("TERMINAL", QFile::encodeName(FWrapper));
  }
  ~TmuxTerminal()
  {
    if (FHadOld)
      qputenv("TERMINAL", FOld);
    else
      qunsetenv("TERMINAL");
    QByteArray Out;
    // The server's pid has to be read before kill-server, as nothing answers afterwards. If no
    // server was started, the call fails and there is nothing to stop.
    if (RunHarnessTool("tmux", {"-S", FSocket, "display-message", "-p", "#{pid}"}, {}, &Out, 5000) == 0) {
      const qint64 Pid = Out.trimmed().toLongLong();
      RunHarnessTool("tmux", {"-S", FSocket, "kill-server"}, {}, nullptr, 5000);
      // Leaves out 0, which a failed conversion gives, and process 1.
      if (Pid > 1)
        StopProcesses({Pid});
    }
  }
  bool Available() const { return QFileInfo::exists("/usr/bin/tmux") && QFileInfo::exists("/usr/bin/unshare"); }

private:
  QString FSocket, FWrapper, FScratchHome;
  QByteArray FOld;
  bool FHadOld = false;
};

} // namespace

// A session through the terminal logs in with the password from the pipe; the unmount
// thread then closes it.
TEST(vlk_MountThread_E2E_SSHSession, OpenWithPasswordAndClose)
{
  VELKARO_REQUIRE_ROOT();
  const QString Missing = SshfsToolsMissing();
  if (!Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  TemporaryHome Home;
  // Declared after Home and so destroyed before it, while the socket needed to end tmux is still
  // in the folder.
  TmuxTerminal Terminal(Home.Path());
  if (!Terminal.Available())
    VELKARO_E2E_SKIP("tmux or unshare is not installed");
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());

  TNetworkShare S;
  S.MenuTitle = "e2e session";
  S.ShareType = stSSH;
  S.URL = Server.Host();
  S.Port = Server.Port();
  S.UseLogin = true;
  S.Username = Server.User();
  S.Password = Server.Password();
  const QString Status = RunThread<TMountThread>(S, 90000);
  // The report only tells of the attempt. Whether the login worked is checked below through the
  // client process and the server's log.
  EXPECT_EQ(Status, "Mount/Open Networkshare feedback (SystemDefault): \nAttempt to open an SSH connection to "
                    "\"127.0.0.1\" as user \"" +
                        Server.User() + "\"");
  qint64 Pid = 0;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (Pid = FindSSHProcess(Server.User() + "@127.0.0.1")) > 0; }, 10000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Server.LogText().contains("Accepted password for " + Server.User()); }, 10000))
      << qPrintable(Server.LogText());
  // The script removed itself, and the pipe is gone.
  EXPECT_TRUE(QDir(Home.Path() + "/tmp").entryList(QDir::Files | QDir::System).isEmpty())
      << qPrintable(QDir(Home.Path() + "/tmp").entryList(QDir::Files | QDir::System).join(", "));
  // The checks above only record failures, but without a process there is no session to close, so
  // the test ends here.
  ASSERT_GT(Pid, 0);

  // A session has no mount folder; the unmount thread finds it by its PID.
  S.Mounted = true;
  S.PID = qint32(Pid);
  EXPECT_EQ(RunThread<TUnmountThread>(S),
            "Unmount/Close Networkshare feedback: Close SSH session: SSH process killed (PID " + QString::number(Pid) +
                ")");
  EXPECT_TRUE(QTest::qWaitFor([&] { return FindSSHProcess(Server.User() + "@127.0.0.1") == 0; }, 10000));
}

namespace {

// davfs2 keeps a cache folder per mount under /var/cache/davfs2, named after the URL and
// the mount folder; the ones of this test's folder go once their mount.davfs has ended.
struct DavfsCacheGuard
{
  QString Marker; // a part of the mount folder that only this test has
  ~DavfsCacheGuard()
  {
    QByteArray Out;
    // Waits up to 50 * 100 ms, about five seconds plus the time ps takes, until no command line
    // holds the marker. A mount.davfs still running could go on using its cache folder.
    for (int i = 0; i < 50; ++i) {
      RunHarnessTool("ps", {"-axo", "command"}, {}, &Out, 5000);
      if (!Out.contains(Marker.toUtf8()))
        break;
      QThread::msleep(100);
    }
    QDir Cache("/var/cache/davfs2");
    // Only folders whose name holds the marker are removed; the caches of other mounts stay.
    for (const QString& Name : Cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (Name.contains(Marker))
        QDir(Cache.filePath(Name)).removeRecursively();
  }
};

} // namespace

// A WebDAV share through the system-mount-service route: the Linux service mounts it with
// mount.davfs against lighttpd on loopback.
class vlk_MountThread_E2E_WebDAV : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VELKARO_REQUIRE_ROOT();
    if (!QFileInfo::exists("/usr/sbin/mount.davfs") && !QFileInfo::exists("/sbin/mount.davfs"))
      VELKARO_E2E_SKIP("davfs2 is not installed");
    if (!QFileInfo::exists("/dev/fuse"))
      VELKARO_E2E_SKIP("no /dev/fuse");
    if (!Dav.Start())
      VELKARO_E2E_SKIP(Dav.Error());
    ASSERT_TRUE(QDir().mkpath(Dav.DocumentRoot() + "/team-files"));
    QFile File(Dav.DocumentRoot() + "/team-files/hello.txt");
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("hello through webdav\n");
    File.close();

    S.MenuTitle = "e2e webdav";
    S.ShareType = stWebDav;
    S.MountStyle = msSystemDefault;
    S.URL = "127.0.0.1";
    S.Port = Dav.Port();
    // (A blank in the path makes davfs2 time out against lighttpd, so the path has none.)
    S.RemotePath = "/team-files";
    S.UseLogin = true;
    S.Username = Dav.User();
    S.Password = Dav.Password();
    S.UseCustomPath = true;
    S.CustomMountPath = Home.Path() + "/Mounts";
  }

  TemporaryHome Home;
  WebDavServer Dav;
  TNetworkShare S;
  const QString Folder = Home.Path() + "/Mounts/team-files";
  DavfsCacheGuard Cache{QFileInfo(Home.Path()).fileName()};
  MountGuard Guard{Folder};
};

TEST_F(vlk_MountThread_E2E_WebDAV, MountThroughServiceReadAndUnmount)
{
  S.Password = "wrong";
  QString Status = RunThread<TMountThread>(S, 120000);
  EXPECT_TRUE(Status.endsWith("\n- NetFSMountURL: Error - Unknown user or invalid password")) << qPrintable(Status);
  EXPECT_FALSE(IsMounted(Folder));

  S.Password = Dav.Password();
  Status = RunThread<TMountThread>(S, 120000);
  EXPECT_TRUE(Status.contains("\n  URL: http://127.0.0.1:" + QString::number(Dav.Port()) + "/team-files\n"))
      << qPrintable(Status);
  EXPECT_TRUE(Status.endsWith("\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for "
                              "confirmation"))
      << qPrintable(Status) << qPrintable(Dav.LogText());
  EXPECT_FALSE(Status.contains(Dav.Password()));
  const QList<MountEntry> Table = Mounts().Read();
  const MountEntry* E = FindMount(Table, Folder);
  ASSERT_NE(E, nullptr) << qPrintable(Status);
  EXPECT_EQ(E->From, "http://127.0.0.1:" + QString::number(Dav.Port()) + "/team-files");
  EXPECT_EQ(E->FSType, "webdav");
  EXPECT_FALSE(E->Local);
  QFile Through(Folder + "/hello.txt");
  ASSERT_TRUE(Through.open(QIODevice::ReadOnly));
  EXPECT_EQ(Through.readAll(), "hello through webdav\n");
  Through.close();

  // Asked again while it is mounted: already mounted.
  Status = RunThread<TMountThread>(S, 120000);
  EXPECT_TRUE(Status.endsWith("\n- NetFSMountURL: Information - Share already mounted")) << qPrintable(Status);

  S.Mounted = true;
  S.MountedPath = Folder;
  EXPECT_EQ(RunThread<TUnmountThread>(S), "Unmount/Close Networkshare feedback: Request OK");
  EXPECT_FALSE(IsMounted(Folder));

  // A server that is gone is unreachable, not "mounted anyway".
  Dav.Stop();
  S.Mounted = false;
  Status = RunThread<TMountThread>(S, 120000);
  EXPECT_TRUE(Status.endsWith("\n- NetFSMountURL: Error - Unable to reach server")) << qPrintable(Status);
  EXPECT_FALSE(IsMounted(Folder));
}

// The daemon of the folder's last mount may still be writing back its cache after the
// unmount returned; the next mount waits for it to end instead of failing.
TEST_F(vlk_MountThread_E2E_WebDAV, NextMountWaitsForTheLastDaemonToEnd)
{
  ASSERT_TRUE(QDir().mkpath(Folder));
  // davfs2's own record of a daemon that holds the folder, as a live one leaves it.
  QProcess Daemon;
  Daemon.start("sleep", {"30"});
  ASSERT_TRUE(Daemon.waitForStarted());
  const QString PidFile = "/var/run/mount.davfs/" + Folder.mid(1).replace(u'/', u'-') + ".pid";
  ASSERT_TRUE(QDir().mkpath("/var/run/mount.davfs"));
  ASSERT_TRUE(
      WriteHarnessFile(PidFile, QByteArray::number(Daemon.processId()) + "\n", QFile::ReadOwner | QFile::WriteOwner));
  QTimer::singleShot(1500, [&] {
    Daemon.kill();
    QFile::remove(PidFile);
  });
  const QString Status = RunThread<TMountThread>(S, 120000);
  QFile::remove(PidFile);
  EXPECT_TRUE(Status.endsWith("\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for "
                              "confirmation"))
      << qPrintable(Status);
  EXPECT_TRUE(IsMounted(Folder));
}
