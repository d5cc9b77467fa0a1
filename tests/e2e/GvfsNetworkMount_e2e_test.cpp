#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "harness/PrivateBus.h"
#include "harness/SambaServer.h"
#include "harness/ServerProcess.h"
#include "platform/MountTable.h"
#include "platform/NetworkMountService.h"
#include "platform/VolumeUnmount.h"

namespace {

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

} // namespace

// A real Samba share on loopback, mounted through GIO and GVfs with the share's login, read
// through gvfsd-fuse's folder and the link in the custom folder, refused with a wrong password,
// found busy while a file is open, and unmounted through GIO.
TEST(GvfsNetworkMount_E2E, SambaThroughGvfs)
{
  VELKARO_REQUIRE_ROOT();
  for (const char* Tool : {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd-fuse", "/usr/libexec/gvfsd-smb"})
    if (!QFileInfo(QString::fromLatin1(Tool)).isExecutable())
      VELKARO_E2E_SKIP(QStringLiteral("GVfs is not installed (") + Tool + ')');
  SambaServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  GvfsSession Session;
  if (!Session.Running())
    VELKARO_E2E_SKIP("no session bus");

  const NetworkMountRouteChoice& Route = ChosenNetworkMountRoute();
  ASSERT_EQ(Route.Route, NetworkMountRoute::GVfs) << qPrintable(Route.Reason);
  EXPECT_TRUE(Route.Reason.contains(Session.FuseFolder())) << qPrintable(Route.Reason);

  const QString Data = Server.Folder() + "/team";
  QFile Marker(Data + "/hello.txt");
  ASSERT_TRUE(Marker.open(QIODevice::WriteOnly));
  Marker.write("from samba\n");
  Marker.close();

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

  // Mounted again, and unmounted the regular way by its link.
  ASSERT_TRUE(MountWithNetFS(S).contains("Mount succesfull"));
  ASSERT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Unmounter().Unmount(Link), 0);
  EXPECT_FALSE(FolderMounted(Folder));
  EXPECT_FALSE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Unmounter().Unmount(Folder), ENOENT);
}
