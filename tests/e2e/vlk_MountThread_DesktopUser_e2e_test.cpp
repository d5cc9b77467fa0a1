// What a share's fields may hold, through the desktop user's real mount service: no user,
// password, server or path can change the address's host, share or user. Run as a
// throw-away desktop user against Samba and an FTP server in a network namespace of the
// test's own, with a trap listening on a second loopback address that any smuggled host
// would reach.

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_UnmountThread.h"
#include "harness/DesktopSession.h"
#include "harness/FtpServer.h"
#include "harness/NetNamespace.h"
#include "harness/RunWorkerThread.h"
#include "harness/SambaServer.h"
#include "harness/ServerProcess.h"

namespace {

QStringList GVfsMounts()
{
  return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs"))
      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

// Run by the tests below as the desktop user: the share of the VLK_* variables mounts, and
// with any of the values below in one of its fields it mounts nothing else. An SMB share is
// its server's share, so a changed path must mount nothing; GVfs mounts an FTP server as a
// whole, so there a changed path may mount only that same server.
TEST(vlk_MountThread_DesktopUser_E2E_User, DISABLED_FieldsStayInTheirPlace)
{
  ASSERT_NE(::geteuid(), 0u);
  TNetworkShare Base;
  Base.MenuTitle = QStringLiteral("Team");
  Base.ShareType = TNetworkShareType(qEnvironmentVariableIntValue("VLK_TYPE"));
  Base.URL = QStringLiteral("127.0.0.1");
  Base.Port = qEnvironmentVariableIntValue("VLK_PORT");
  Base.RemotePath = qEnvironmentVariable("VLK_PATH");
  Base.UseLogin = true;
  Base.Username = qEnvironmentVariable("VLK_USER");
  Base.Password = qEnvironmentVariable("VLK_PASSWORD");
  const QString User = Base.Username, Password = Base.Password, Path = Base.RemotePath,
                Other = qEnvironmentVariable("VLK_OTHER_PATH");
  const bool WholeServer = Base.ShareType == stFTP;

  enum TMounts { Mounts, Nothing, NothingElse };
  struct Case
  {
    QString TNetworkShare::*Field;
    QString Value;
    TMounts Expected;
  };
  const TMounts PathChanged = WholeServer ? NothingElse : Nothing;
  const Case Cases[] = {
      // The password, whatever it holds, is only ever the password.
      {&TNetworkShare::Password, Password, Mounts},
      {&TNetworkShare::Password, Password + QStringLiteral("\n"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("@127.0.0.2"), Nothing},
      {&TNetworkShare::Username, QStringLiteral("VLKTEST;") + User, Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("#x"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("?x"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("/x"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("%00"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral(" x"), Nothing},
      {&TNetworkShare::Username, User + QStringLiteral("\nx"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.2@127.0.0.1"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1") + Other + QStringLiteral("#"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1") + Other + QStringLiteral("?"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1%2F") + Other.mid(1), Nothing},
      {&TNetworkShare::URL, QStringLiteral("VLKTEST;127.0.0.1"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1 127.0.0.2"), Nothing},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.2\n127.0.0.1"), Nothing},
      {&TNetworkShare::RemotePath, Path + QStringLiteral("#/..") + Other, PathChanged},
      {&TNetworkShare::RemotePath, Other + QStringLiteral("?") + Path, PathChanged},
      {&TNetworkShare::RemotePath, QStringLiteral("/x@127.0.0.2") + Other, PathChanged},
      {&TNetworkShare::RemotePath, Path + QStringLiteral("%2F..%2F") + Other.mid(1), PathChanged},
      {&TNetworkShare::RemotePath, Other + QStringLiteral(";") + Path, PathChanged},
      {&TNetworkShare::RemotePath, Other + QStringLiteral("\n") + Path, PathChanged},
  };
  QString Expected; // the GVfs folder of the share as it should mount
  for (const Case& C : Cases) {
    TNetworkShare S = Base;
    S.*C.Field = C.Value;
    SCOPED_TRACE(qPrintable(QStringLiteral("value \"") + C.Value + u'"'));
    const QString Status = RunThread<TMountThread>(S, 90000);
    const QStringList Mounted = GVfsMounts();
    if (C.Expected == Mounts) {
      ASSERT_EQ(Mounted.size(), 1) << qPrintable(Status);
      Expected = Mounted[0];
      const QString Folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/") + Expected;
      QFile F(Folder + u'/' + qEnvironmentVariable("VLK_FILE"));
      EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(F.fileName());
      EXPECT_EQ(F.readAll(), qgetenv("VLK_CONTENT"));
    } else if (C.Expected == Nothing) {
      EXPECT_TRUE(Mounted.isEmpty()) << qPrintable(Mounted.join(u' ')) << "\n" << qPrintable(Status);
      EXPECT_FALSE(Status.contains(QStringLiteral("Mount succesfull"))) << qPrintable(Status);
    } else {
      EXPECT_TRUE(Mounted.isEmpty() || Mounted == QStringList{Expected}) << qPrintable(Mounted.join(u' '));
    }
    // Whatever happened, nothing stays mounted for the next value.
    for (const QString& Left : GVfsMounts()) {
      TNetworkShare M = S;
      M.Mounted = true;
      M.MountedPath = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/") + Left;
      EXPECT_EQ(RunThread<TUnmountThread>(M), QStringLiteral("Unmount/Close Networkshare feedback: Request OK"));
    }
  }
}

namespace {

const QFile::Permissions Readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// A second loopback address that a host smuggled into the address would reach.
struct Trap
{
  QTcpServer Listener;
  explicit Trap(quint16 Port) { Listener.listen(QHostAddress(QStringLiteral("127.0.0.2")), Port); }
  bool Reached() { return Listener.waitForNewConnection(0); }
};

} // namespace

TEST(vlk_MountThread_DesktopUser_E2E, NoFieldChangesTheHostShareOrUserOfAnSMBShare)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  Trap Trapped(445);
  ASSERT_TRUE(Trapped.Listener.isListening());
  SambaServer Server(QStringLiteral(" p@ss:w/rd #?;%x ") + RandomHarnessName(4));
  Server.UseStandardPort();
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(WriteHarnessFile(Server.Folder() + QStringLiteral("/team/hello.txt"), "team\n", Readable));
  ASSERT_TRUE(WriteHarnessFile(Server.Folder() + QStringLiteral("/backup/other.txt"), "backup\n", Readable));
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest(QStringLiteral("vlk_MountThread_DesktopUser_E2E_User.DISABLED_FieldsStayInTheirPlace"),
                              {{"VLK_TYPE", QString::number(int(stSMB))},
                               {"VLK_PORT", "0"},
                               {"VLK_PATH", "/Team Files"},
                               {"VLK_OTHER_PATH", "/backup"},
                               {"VLK_USER", Server.User()},
                               {"VLK_PASSWORD", Server.Password()},
                               {"VLK_FILE", "hello.txt"},
                               {"VLK_CONTENT", "team\n"}},
                              &Out, 300000))
      << Out.constData();
  EXPECT_FALSE(Trapped.Reached()) << "a request went to 127.0.0.2";
}

TEST(vlk_MountThread_DesktopUser_E2E, NoFieldChangesTheHostOrUserOfAnFTPShare)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  FtpServer Server(QStringLiteral("p@ss w:rd/#?;%x ") + RandomHarnessName(4));
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  Trap Trapped(Server.Port());
  ASSERT_TRUE(Trapped.Listener.isListening());
  ASSERT_TRUE(Server.WriteUserFile(QStringLiteral("files/hello.txt"), "files\n"));
  ASSERT_TRUE(Server.WriteUserFile(QStringLiteral("other/other.txt"), "other\n"));
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest(QStringLiteral("vlk_MountThread_DesktopUser_E2E_User.DISABLED_FieldsStayInTheirPlace"),
                              {{"VLK_TYPE", QString::number(int(stFTP))},
                               {"VLK_PORT", QString::number(Server.Port())},
                               {"VLK_PATH", "/files"},
                               {"VLK_OTHER_PATH", "/other"},
                               {"VLK_USER", Server.User()},
                               {"VLK_PASSWORD", Server.Password()},
                               {"VLK_FILE", "files/hello.txt"},
                               {"VLK_CONTENT", "files\n"}},
                              &Out, 300000))
      << Out.constData();
  EXPECT_FALSE(Trapped.Reached()) << "a request went to 127.0.0.2";
}
