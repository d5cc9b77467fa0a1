// Shares of every network type mounted by the window for a desktop user, through the
// session's GVfs: each is seen by the status reports as mounted at gvfsd-fuse's folder for
// it, matched to its own definition, reported by the volume watch, and the window's unmount
// takes it away again, as it does a kernel mount. The servers run as root in a network
// namespace of the test's own.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "harness/GVfsShareServers.h"
#include "harness/NetNamespace.h"
#include "harness/ServerProcess.h"
#include "harness/WebDavServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"

// Run by the test below as the desktop user; VLK_SHARES lists the shares (JSON).
TEST(main_StatusHandling_DesktopUser_E2E_User, DISABLED_Child)
{
  ASSERT_NE(::geteuid(), 0u);
  const QString Fuse = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs/");
  const QJsonArray List = QJsonDocument::fromJson(qgetenv("VLK_SHARES")).array();
  ASSERT_EQ(List.size(), 6);
  WindowTestScope Scope;
  TemporaryHome Home;
  const auto Text = [&] { return Scope.Log.Texts().join(u'\n').toStdString(); };
  TVelkaro Form;
  Form.ShowMessageDlg = [](const QString&, const QString&, TMsgDlgType, TMsgDlgButtons) { return mrNo; };
  Form.FormCreate();
  Preferences.ShowNotifications = false;

  struct Wanted
  {
    QString GUID, Title, File;
  };
  QList<Wanted> Shares;
  for (const QJsonValue& V : List) {
    const QJsonObject O = V.toObject();
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = O["title"].toString();
    S.ShareType = TNetworkShareType(ShareTypeFromName(O["type"].toString()));
    S.URL = O["server"].toString(QStringLiteral("127.0.0.1"));
    S.RemotePath = O["path"].toString();
    S.Port = O["port"].toInt();
    S.Username = O["user"].toString();
    S.Password = O["password"].toString();
    S.UseLogin = !S.Username.isEmpty();
    S.MountAttempts = 1;
    S.MountAttemptsLeft = -1;
    ShareList().Add(S);
    Shares << Wanted{S.ShareGUID, S.MenuTitle, O["file"].toString()};
  }
  Form.UpdateTrayMenu();
  ASSERT_TRUE(WaitWithStatusReports(
      Form, [&] { return !Form.MountControl().InitialStatusRound; }, 30000))
      << Text();
  const auto Share = [](const QString& GUID) -> TNetworkShare& {
    return ShareList().Share(FindShareIndexByGUID(GUID));
  };
  for (const Wanted& W : Shares)
    Form.RequestMount(Share(W.GUID));

  for (const Wanted& W : Shares) {
    SCOPED_TRACE(W.Title.toStdString());
    EXPECT_TRUE(WaitWithStatusReports(
        Form, [&] { return Share(W.GUID).Mounted; }, 60000))
        << Text();
    const QString Folder = Share(W.GUID).MountedPath;
    EXPECT_TRUE(Folder.startsWith(Fuse)) << qPrintable(Folder);
    // Its own definition, no other: the share's file is in the folder it was matched to (its
    // own folder, also where the mount holds the whole server).
    EXPECT_TRUE(QFileInfo::exists(Folder + u'/' + W.File)) << qPrintable(Folder) << " " << qPrintable(W.File);
    EXPECT_TRUE(Scope.Log.Texts().contains(QStringLiteral("- Active share: ") + W.Title + QStringLiteral("(Path: ") +
                                           Folder + u')'))
        << Text();
  }
  const QStringList Volumes = Scope.Log.Texts().filter(QStringLiteral("System Mount Callback: \"") + Fuse);
  EXPECT_EQ(Volumes.size(), 6) << Text();

  // The window's unmount, as the menu asks for it.
  for (const Wanted& W : Shares)
    Form.RequestUnmount(Share(W.GUID));
  for (const Wanted& W : Shares) {
    SCOPED_TRACE(W.Title.toStdString());
    EXPECT_TRUE(WaitWithStatusReports(
        Form, [&] { return !Share(W.GUID).Mounted; }, 30000))
        << Text();
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Scope.Log.Texts().filter(QStringLiteral("System UnMount Callback: \"") + Fuse).size() == 6; },
      10000))
      << Text();
  Form.FormDestroy();
}

TEST(main_StatusHandling_DesktopUser_E2E, EveryGVfsShareIsSeenMountedMatchedAndUnmounted)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active() || !Network.AddLinkThatIsUp())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  GVfsShareServers Servers(Network);
  auto& [Smb, Dav, Ftp, Nfs, Desktop] = Servers;
  // A share of a folder: the server redirects the folder's address without its final "/".
  WebDavServer DavTeam(QStringLiteral("team user"), QStringLiteral("team pass"));
  if (const QString Error = Servers.Start(); !Error.isEmpty())
    VELKARO_E2E_SKIP(Error);
  if (!DavTeam.Start())
    VELKARO_E2E_SKIP(DavTeam.Error());
  const QString Unwritten = Servers.WriteShareFiles();
  ASSERT_TRUE(Unwritten.isEmpty()) << qPrintable(Unwritten);
  ASSERT_TRUE(QDir().mkpath(DavTeam.DocumentRoot() + QStringLiteral("/team")));
  ASSERT_TRUE(WriteHarnessFile(DavTeam.DocumentRoot() + QStringLiteral("/team/dav-team.txt"), "6\n",
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

  const auto Entry = [](const char* Title, const char* Type, const QString& Path, int Port, const QString& User,
                        const QString& Password, const char* File) {
    return QJsonObject{{"title", Title}, {"type", Type}, {"path", Path},        {"port", Port},
                       {"user", User},   {"file", File}, {"password", Password}};
  };
  // By another name of the server: shares are told apart by server and path, not by port.
  QJsonObject Team =
      Entry("WebDAV folder", "stWebDav", "/team", DavTeam.Port(), DavTeam.User(), DavTeam.Password(), "dav-team.txt");
  Team["server"] = "localhost";
  const QJsonArray Shares{
      Entry("SMB login", "stSMB", "/" + Smb.ShareNames()[0], 0, Smb.User(), Smb.Password(), "smb-login.txt"),
      Entry("SMB guest", "stSMB", "/" + Smb.GuestShareName(), 0, {}, {}, "smb-guest.txt"),
      Entry("WebDAV", "stWebDav", "", Dav.Port(), Dav.User(), Dav.Password(), "dav.txt"),
      Entry("FTP", "stFTP", "/files", Ftp.Port(), Ftp.User(), Ftp.Password(), "ftp.txt"),
      Entry("NFS", "stNFS", Nfs.ExportPath(), 0, {}, {}, "nfs.txt"),
      Team};
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest("main_StatusHandling_DesktopUser_E2E_User.DISABLED_Child",
                              {{"VLK_SHARES", QString::fromUtf8(QJsonDocument(Shares).toJson(QJsonDocument::Compact))}},
                              &Out, 240000))
      << Out.constData();
}
