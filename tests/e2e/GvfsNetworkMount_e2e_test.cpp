#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "harness/PrivateBus.h"
#include "harness/SambaServer.h"
#include "harness/ServerProcess.h"
#include "harness/WebDavServer.h"
#include "platform/AppTerminating.h"
#include "platform/LoginPrompt.h"
#include "platform/MountTable.h"
#include "platform/NetworkMountService.h"
#include "platform/VolumeUnmount.h"

namespace {

// Files the servers give out.
const QFile::Permissions Readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// A desktop session of the test's own: a session bus started with the standard service folders
// (so it starts gvfsd, which starts gvfsd-fuse), an owner-only runtime folder and a home. The
// environment is set before GIO first looks at it. Everything the session started is stopped
// by pid at the end (they carry the runtime folder in their environment), and the FUSE folder
// is taken down if gvfsd-fuse left it.
class GvfsSession
{
public:
  GvfsSession() : FDir(QStringLiteral("/tmp/velkaro-gvfs-XXXXXX"))
  {
    FRuntime = FDir.filePath(QStringLiteral("run"));
    FHome = FDir.filePath(QStringLiteral("home"));
    QDir().mkpath(FRuntime);
    QDir().mkpath(FHome);
    QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FRuntimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime));
    FHomeEnv = std::make_unique<ScopedEnv>("HOME", QFile::encodeName(FHome));
    FCacheEnv = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", QFile::encodeName(FHome + "/.cache"));
    FBus.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    FBus.setStandardInputFile(QProcess::nullDevice());
    FBus.setStandardErrorFile(QProcess::nullDevice());
    FBus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!FBus.waitForStarted(5000))
      return;
    for (int i = 0; i < 50 && !FBus.canReadLine(); ++i)
      FBus.waitForReadyRead(100);
    const QByteArray Address = FBus.readLine().trimmed();
    if (!Address.isEmpty())
      FBusEnv = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", Address);
  }
  ~GvfsSession()
  {
    const QByteArray Mark = "XDG_RUNTIME_DIR=" + QFile::encodeName(FRuntime);
    QList<qint64> Started;
    for (const QString& Pid : QDir("/proc").entryList(QDir::Dirs))
      if (Pid.toLongLong() > 0 && Pid.toLongLong() != ::getpid() && Pid.toLongLong() != FBus.processId()) {
        QFile F("/proc/" + Pid + "/environ");
        if (F.open(QIODevice::ReadOnly) && F.readAll().split('\0').contains(Mark))
          Started << Pid.toLongLong();
      }
    StopProcesses(Started);
    if (FBus.state() != QProcess::NotRunning) {
      FBus.terminate();
      if (!FBus.waitForFinished(3000))
        FBus.kill();
      FBus.waitForFinished(3000);
    }
    const QString Fuse = FRuntime + "/gvfs";
    for (const MountEntry& E : ReadMountInfoFile())
      if (E.MountPoint == Fuse)
        RunHarnessTool("fusermount3", {"-u", "-z", Fuse});
  }
  bool Running() const { return FBusEnv != nullptr; }
  QString FuseFolder() const { return FRuntime + "/gvfs"; }
  QString Folder() const { return FDir.path(); }

private:
  QTemporaryDir FDir;
  QString FRuntime, FHome;
  std::unique_ptr<ScopedEnv> FRuntimeEnv, FHomeEnv, FCacheEnv, FBusEnv;
  QProcess FBus;
};

QString MountWithNetFS(const TNetworkShare& Share)
{
  TMountThread T(true);
  T.Share = Share;
  QString Result;
  T.MountWithNetFS(Result);
  return Result;
}

// gvfsd-fuse lists one folder per mount.
bool FolderMounted(const QString& Folder)
{
  const QFileInfo I(Folder);
  return QDir(I.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(I.fileName());
}

// A GVfs session of the test's own whose route is the one the program takes: skips where this
// machine cannot give it (as root only, with GVfs and its Backend installed).
#define START_GVFS_SESSION(Session, Backend)                                                                           \
  VELKARO_REQUIRE_ROOT();                                                                                              \
  for (const char* Tool_ : {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd-fuse", "/usr/libexec/" Backend})                 \
    if (!QFileInfo(QString::fromLatin1(Tool_)).isExecutable())                                                         \
      VELKARO_E2E_SKIP(QStringLiteral("GVfs is not installed (") + Tool_ + u')');                                      \
  GvfsSession Session;                                                                                                 \
  if (!Session.Running())                                                                                              \
    VELKARO_E2E_SKIP("no session bus");                                                                                \
  ASSERT_EQ(ChosenNetworkMountRoute().Route, NetworkMountRoute::GVfs) << qPrintable(ChosenNetworkMountRoute().Reason)

} // namespace

// A real Samba share on loopback, mounted through GIO and GVfs with the share's login, read
// through gvfsd-fuse's folder and the link in the custom folder, refused with a wrong password,
// found busy while a file is open, and unmounted through GIO; none of it leaks.
TEST(GvfsNetworkMount_E2E, SambaThroughGvfs)
{
  VELKARO_REQUIRE_ROOT();
  SambaServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  START_GVFS_SESSION(Session, "gvfsd-smb");
  EXPECT_TRUE(ChosenNetworkMountRoute().Reason.contains(Session.FuseFolder()))
      << qPrintable(ChosenNetworkMountRoute().Reason);

  const QString Data = Server.Folder() + "/team";
  ASSERT_TRUE(WriteHarnessFile(Data + "/hello.txt", "from samba\n", Readable));

  TNetworkShare S;
  S.MenuTitle = "gvfs team";
  S.ShareType = stSMB;
  S.URL = "127.0.0.1:" + QString::number(Server.Port());
  S.RemotePath = "/" + Server.ShareNames()[0];
  S.UseLogin = true;
  S.Username = Server.User();
  S.Domain = Server.Workgroup();
  S.UseCustomPath = true;
  S.CustomMountPath = Session.Folder() + "/shares";

  // Refused logins and shares end as the table's texts, and mount nothing.
  struct Refusal
  {
    QString User, Password, Path, Server;
    QString Text;
  };
  const Refusal Refusals[] = {
      {S.Username, "wrong", S.RemotePath, S.URL, "\n- NetFSMountURL: Error - Unknown user or invalid password"},
      {S.Username, Server.Password(), "/nosuchshare", S.URL, "\n- NetFSMountURL: Error - Share point not available"},
      {S.Username, Server.Password(), S.RemotePath + "/../backup", S.URL,
       "\n- NetFSMountURL: Error - Invalid argument"},
      {S.Username, Server.Password(), S.RemotePath, S.URL + "/backup#", "\n- NetFSMountURL: Error - Invalid argument"},
  };
  for (const Refusal& R : Refusals) {
    TNetworkShare Bad = S;
    Bad.Username = R.User;
    Bad.Password = R.Password;
    Bad.RemotePath = R.Path;
    Bad.URL = R.Server;
    const QString Result = MountWithNetFS(Bad);
    EXPECT_TRUE(Result.endsWith(R.Text)) << qPrintable(Result);
    EXPECT_TRUE(QDir(Session.FuseFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << qPrintable(R.User + R.Path);
  }

  S.Password = Server.Password();
  const QString Result = MountWithNetFS(S);
  ASSERT_TRUE(
      Result.endsWith("\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for confirmation"))
      << qPrintable(Result);
  const QStringList Mounted = QDir(Session.FuseFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(Mounted.size(), 1);
  const QString Folder = Session.FuseFolder() + "/" + Mounted[0];
  EXPECT_TRUE(Mounted[0].startsWith("smb-share:")) << qPrintable(Mounted[0]);
  const QString Link = S.CustomMountPath + "/" + Server.ShareNames()[0];
  EXPECT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(QFileInfo(Link).symLinkTarget(), Folder);
  QFile Read(Link + "/hello.txt");
  ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
  EXPECT_EQ(Read.readAll(), "from samba\n");
  Read.close();

  EXPECT_TRUE(MountWithNetFS(S).endsWith("\n- NetFSMountURL: Information - Share already mounted"));

  // An open file keeps the volume busy for a regular unmount.
  QFile Held(Folder + "/hello.txt");
  ASSERT_TRUE(Held.open(QIODevice::ReadOnly));
  Held.read(4);
  EXPECT_EQ(Unmounter().Unmount(Folder), EBUSY);
  EXPECT_TRUE(FolderMounted(Folder));
  // Forced: through GIO, not a shell.
  EXPECT_TRUE(Unmounter().ForceUnmount(Folder));
  Held.close();
  EXPECT_FALSE(FolderMounted(Folder));
  EXPECT_FALSE(QFileInfo(Link).isSymLink());

  // Mounted again, readable at once, and unmounted the regular way by its link.
  ASSERT_TRUE(MountWithNetFS(S).contains("Mount succesfull"));
  ASSERT_TRUE(QFileInfo(Link).isSymLink());
  QFile Again(Link + "/hello.txt");
  ASSERT_TRUE(Again.open(QIODevice::ReadOnly));
  EXPECT_EQ(Again.readAll(), "from samba\n");
  Again.close();
  EXPECT_EQ(Unmounter().Unmount(Link), 0);
  EXPECT_FALSE(FolderMounted(Folder));
  EXPECT_FALSE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Unmounter().Unmount(Folder), ENOENT);

  // A path below the share: the link points at that folder, and goes with the share's unmount.
  ASSERT_TRUE(QDir().mkpath(Data + "/sub"));
  QFile Inner(Data + "/sub/inner.txt");
  ASSERT_TRUE(Inner.open(QIODevice::WriteOnly));
  Inner.write("inner\n");
  Inner.close();
  TNetworkShare Below = S;
  Below.RemotePath = S.RemotePath + "/sub";
  ASSERT_TRUE(MountWithNetFS(Below).contains("Mount succesfull"));
  QFile ReadInner(S.CustomMountPath + "/sub/inner.txt");
  ASSERT_TRUE(ReadInner.open(QIODevice::ReadOnly));
  EXPECT_EQ(ReadInner.readAll(), "inner\n");
  ReadInner.close();
  EXPECT_EQ(Unmounter().Unmount(Folder), 0);
  EXPECT_FALSE(QFileInfo(S.CustomMountPath + "/sub").isSymLink());

  // A user without a password: the login window is asked, and what it gives mounts.
  QList<LoginPromptRequest> Asked;
  SetLoginPromptHook([&](const LoginPromptRequest& R) {
    Asked << R;
    return std::optional<LoginPromptAnswer>(LoginPromptAnswer{R.User, R.Domain, Server.Password()});
  });
  TNetworkShare Ask = S;
  Ask.Password.clear();
  Ask.UseCustomPath = false;
  const QString Asking = MountWithNetFS(Ask);
  SetLoginPromptHook({});
  EXPECT_TRUE(Asking.endsWith("Mount succesfull - API did not return an Error code, wait for confirmation"))
      << qPrintable(Asking);
  ASSERT_FALSE(Asked.isEmpty());
  EXPECT_EQ(Asked[0].User, Server.User());
  EXPECT_TRUE(Asked[0].Password.isEmpty());
  EXPECT_EQ(Unmounter().Unmount(Folder), 0);

  // From a QThread of its own, as the program mounts (its event dispatcher's context is the
  // thread's default, dropped when the thread ends): nothing GIO leaves behind is lost with it
  // (this test runs with leak detection in the sanitizer build).
  std::unique_ptr<QThread> Worker(QThread::create([&] {
    EXPECT_TRUE(MountWithNetFS(S).contains("Mount succesfull"));
    EXPECT_TRUE(MountWithNetFS(S).endsWith("Share already mounted"));
    EXPECT_EQ(Unmounter().Unmount(Link), 0);
  }));
  Worker->start();
  ASSERT_TRUE(Worker->wait(60000));
  EXPECT_FALSE(FolderMounted(Folder));
}

// A server that takes the connection and never answers: quitting the program ends the mount
// at once instead of at its time-out.
TEST(GvfsNetworkMount_E2E, SilentServerAndQuit)
{
  START_GVFS_SESSION(Session, "gvfsd-smb");
  // Listening without ever accepting: the kernel completes the connection, nobody speaks.
  const int Listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(Listener, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&A), sizeof A), 0);
  ASSERT_EQ(::listen(Listener, 16), 0);
  socklen_t Len = sizeof A;
  ::getsockname(Listener, reinterpret_cast<sockaddr*>(&A), &Len);

  TNetworkShare S;
  S.MenuTitle = "silent";
  S.ShareType = stSMB;
  S.URL = "127.0.0.1:" + QString::number(ntohs(A.sin_port));
  S.RemotePath = "/team";
  S.UseLogin = true;
  S.Username = "me";
  S.Password = "pw";
  std::thread Quit([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    SetApplicationTerminating(true);
  });
  QElapsedTimer T;
  T.start();
  const QString Result = MountWithNetFS(S);
  const qint64 Took = T.elapsed();
  Quit.join();
  SetApplicationTerminating(false);
  ::close(Listener);
  EXPECT_TRUE(Result.endsWith("\n- NetFSMountURL: Error - Mount failed (Error code: 89)")) << qPrintable(Result);
  EXPECT_LT(Took, 10000);
}

// WebDAV (lighttpd, basic authentication) goes to GVfs as dav://, with its login in the mount
// operation.
TEST(GvfsNetworkMount_E2E, WebDavThroughGvfs)
{
  VELKARO_REQUIRE_ROOT();
  // GVfs sends a basic-authentication password outside ASCII in Latin-1, which lighttpd refuses.
  WebDavServer Server(QStringLiteral("davuser"), QStringLiteral("pa$$ \"w@rd:%41/;#?\\x"));
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  START_GVFS_SESSION(Session, "gvfsd-dav");
  ASSERT_TRUE(WriteHarnessFile(Server.DocumentRoot() + "/dav.txt", "from dav\n", Readable));

  TNetworkShare S;
  S.MenuTitle = "gvfs dav";
  S.ShareType = stWebDav;
  S.URL = "127.0.0.1";
  S.Port = Server.Port();
  S.UseLogin = true;
  S.Username = Server.User();
  S.Password = "wrong";
  QString Result = MountWithNetFS(S);
  EXPECT_TRUE(Result.endsWith("\n- NetFSMountURL: Error - Unknown user or invalid password")) << qPrintable(Result);

  S.Password = Server.Password();
  Result = MountWithNetFS(S);
  ASSERT_TRUE(Result.contains("Mount succesfull")) << qPrintable(Result);
  const QStringList Mounted = QDir(Session.FuseFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(Mounted.size(), 1);
  EXPECT_TRUE(Mounted[0].startsWith("dav:")) << qPrintable(Mounted[0]);
  const QString Folder = Session.FuseFolder() + "/" + Mounted[0];
  QFile Read(Folder + "/dav.txt");
  ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
  EXPECT_EQ(Read.readAll(), "from dav\n");
  Read.close();
  EXPECT_EQ(Unmounter().Unmount(Folder), 0);
  EXPECT_FALSE(FolderMounted(Folder));
}

// A WebDAV share of a folder: lighttpd answers the folder's address without its final "/"
// with a redirect, as most servers do. The share is mounted, its own folder is linked in the
// custom folder and readable, and unmounting by that folder takes the mount away.
TEST(GvfsNetworkMount_E2E, WebDavFolderThroughGvfs)
{
  VELKARO_REQUIRE_ROOT();
  WebDavServer Server(QStringLiteral("davuser"), QStringLiteral("team pass"));
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  START_GVFS_SESSION(Session, "gvfsd-dav");
  ASSERT_TRUE(QDir().mkpath(Server.DocumentRoot() + "/team/docs"));
  ASSERT_TRUE(WriteHarnessFile(Server.DocumentRoot() + "/team/docs/plan.txt", "team plan\n", Readable));

  TNetworkShare S;
  S.MenuTitle = "dav team";
  S.ShareType = stWebDav;
  S.URL = "127.0.0.1";
  S.Port = Server.Port();
  S.UseLogin = true;
  S.Username = Server.User();
  S.Password = Server.Password();
  S.UseCustomPath = true;
  S.CustomMountPath = Session.Folder() + "/shares";

  for (const QString& Path : {QStringLiteral("/team"), QStringLiteral("/team/docs/")}) {
    SCOPED_TRACE(Path.toStdString());
    S.RemotePath = Path;
    const QString Result = MountWithNetFS(S);
    ASSERT_TRUE(Result.endsWith(
        "\n- NetFSMountURL: Mount succesfull - API did not return an Error code, wait for confirmation"))
        << qPrintable(Result) << qPrintable(Server.LogText());
    const QStringList Mounted = QDir(Session.FuseFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(Mounted.size(), 1);
    const QString Folder = Session.FuseFolder() + "/" + Mounted[0];
    const QString Own = Folder + QDir::cleanPath(Path);
    const QString Link = S.CustomMountPath + "/" + QDir::cleanPath(Path).section('/', -1);
    EXPECT_EQ(QFileInfo(Link).symLinkTarget(), Own);
    QFile Read(Link + (Path.startsWith("/team/docs") ? "/plan.txt" : "/docs/plan.txt"));
    ASSERT_TRUE(Read.open(QIODevice::ReadOnly));
    EXPECT_EQ(Read.readAll(), "team plan\n");
    Read.close();
    EXPECT_TRUE(MountWithNetFS(S).endsWith("\n- NetFSMountURL: Information - Share already mounted"));
    // The share's own folder stands for the mount that holds it.
    EXPECT_EQ(Unmounter().Unmount(Own), 0);
    EXPECT_FALSE(FolderMounted(Folder));
    EXPECT_FALSE(QFileInfo(Link).isSymLink());
  }
}
