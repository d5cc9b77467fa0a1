// What a share's fields may hold, through the desktop user's real mount service: no user,
// password, server or path can change the address's host, share or user. Run as a
// throw-away desktop user against Samba in a network namespace of the test's own, with a
// trap listening on a second loopback address that any smuggled host would reach.

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_UnmountThread.h"
#include "harness/DesktopSession.h"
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

// Run by the test below as the desktop user.
TEST(vlk_MountThread_DesktopUser_E2E_User, DISABLED_FieldsStayInTheirPlace)
{
  ASSERT_NE(::geteuid(), 0u);
  TNetworkShare Base;
  Base.MenuTitle = QStringLiteral("Team");
  Base.ShareType = stSMB;
  Base.URL = QStringLiteral("127.0.0.1");
  Base.RemotePath = QStringLiteral("/Team Files");
  Base.UseLogin = true;
  Base.Username = qEnvironmentVariable("VLK_USER");
  Base.Password = qEnvironmentVariable("VLK_PASSWORD");
  const QString User = Base.Username, Password = Base.Password;

  struct Case
  {
    QString TNetworkShare::*Field;
    QString Value;
    bool Mounts;
  };
  const Case Cases[] = {
      // The password, whatever it holds, is only ever the password.
      {&TNetworkShare::Password, Password, true},
      {&TNetworkShare::Password, Password + QStringLiteral("\n"), false},
      {&TNetworkShare::Username, User + QStringLiteral("@127.0.0.2"), false},
      {&TNetworkShare::Username, QStringLiteral("VLKTEST;") + User, false},
      {&TNetworkShare::Username, User + QStringLiteral("#x"), false},
      {&TNetworkShare::Username, User + QStringLiteral("?x"), false},
      {&TNetworkShare::Username, User + QStringLiteral("/x"), false},
      {&TNetworkShare::Username, User + QStringLiteral("%00"), false},
      {&TNetworkShare::Username, User + QStringLiteral(" x"), false},
      {&TNetworkShare::Username, User + QStringLiteral("\nx"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.2@127.0.0.1"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1/backup#"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1/backup?"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1%2Fbackup"), false},
      {&TNetworkShare::URL, QStringLiteral("VLKTEST;127.0.0.1"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.1 127.0.0.2"), false},
      {&TNetworkShare::URL, QStringLiteral("127.0.0.2\n127.0.0.1"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/Team Files#/../backup"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/backup?/Team Files"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/x@127.0.0.2/backup"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/Team Files%2F..%2Fbackup"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/backup;/Team Files"), false},
      {&TNetworkShare::RemotePath, QStringLiteral("/backup\n/Team Files"), false},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = Base;
    S.*C.Field = C.Value;
    SCOPED_TRACE(qPrintable(QStringLiteral("value \"") + C.Value + u'"'));
    const QString Status = RunThread<TMountThread>(S, 90000);
    const QStringList Mounted = GVfsMounts();
    if (!C.Mounts) {
      EXPECT_TRUE(Mounted.isEmpty()) << qPrintable(Mounted.join(u' ')) << "\n" << qPrintable(Status);
      EXPECT_FALSE(Status.contains(QStringLiteral("Mount succesfull"))) << qPrintable(Status);
    } else {
      ASSERT_EQ(Mounted, QStringList{QStringLiteral("smb-share:server=127.0.0.1,share=team%20files")})
          << qPrintable(Status);
      const QString Path = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/") + Mounted[0];
      QFile F(Path + QStringLiteral("/hello.txt"));
      EXPECT_TRUE(F.open(QIODevice::ReadOnly));
      EXPECT_EQ(F.readAll(), "team\n");
      F.close();
      TNetworkShare M = S;
      M.Mounted = true;
      M.MountedPath = Path;
      EXPECT_EQ(RunThread<TUnmountThread>(M), QStringLiteral("Unmount/Close Networkshare feedback: Request OK"));
    }
    // Whatever happened, nothing stays mounted for the next value.
    for (const QString& Left : GVfsMounts()) {
      TNetworkShare M = S;
      M.MountedPath = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/") + Left;
      RunThread<TUnmountThread>(M);
    }
  }
}

TEST(vlk_MountThread_DesktopUser_E2E, NoFieldChangesTheHostShareOrUser)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  // A second loopback address that a host smuggled into the address would reach.
  QTcpServer Trap;
  ASSERT_TRUE(Trap.listen(QHostAddress(QStringLiteral("127.0.0.2")), 445));
  SambaServer Server(QStringLiteral(" p@ss:w/rd #?;%x ") + RandomHarnessName(4));
  Server.UseStandardPort();
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(WriteHarnessFile(Server.Folder() + QStringLiteral("/team/hello.txt"), "team\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  ASSERT_TRUE(WriteHarnessFile(Server.Folder() + QStringLiteral("/backup/other.txt"), "backup\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest(
      QStringLiteral("vlk_MountThread_DesktopUser_E2E_User.DISABLED_FieldsStayInTheirPlace"),
      {{QStringLiteral("VLK_USER"), Server.User()}, {QStringLiteral("VLK_PASSWORD"), Server.Password()}}, &Out, 300000))
      << Out.constData();
  EXPECT_FALSE(Trap.waitForNewConnection(0)) << "a request went to 127.0.0.2";
}
