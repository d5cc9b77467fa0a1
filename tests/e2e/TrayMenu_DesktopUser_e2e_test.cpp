// The whole road from the menu-bar menu, as the person at the desktop runs the program: a
// throw-away normal user with a session bus, GVfs and FUSE of its own, and the servers run
// by root beside it in a network namespace of the test's own. Each share is mounted from its
// menu item, found mounted by a status report, its file read at the mounted path, unmounted
// from its sub-menu and gone from the next report.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/LoginPromptDialog.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/DesktopSession.h"
#include "harness/FtpServer.h"
#include "harness/NetNamespace.h"
#include "harness/NfsServer.h"
#include "harness/SambaServer.h"
#include "harness/SshdServer.h"
#include "harness/WebDavServer.h"
#include "harness/WindowSshfsRoad.h"

namespace {

// The share the parent test hands over, in VLK_SHARE_* variables.
TNetworkShare ShareFromEnvironment()
{
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Files");
  S.ShareType = TNetworkShareType(qEnvironmentVariable("VLK_SHARE_TYPE").toInt());
  S.URL = qEnvironmentVariable("VLK_SHARE_SERVER");
  S.Port = qEnvironmentVariable("VLK_SHARE_PORT").toInt();
  S.RemotePath = qEnvironmentVariable("VLK_SHARE_PATH");
  S.UseLogin = qEnvironmentVariable("VLK_SHARE_LOGIN") == QLatin1String("1");
  S.Username = qEnvironmentVariable("VLK_SHARE_USER");
  S.Password = qEnvironmentVariable("VLK_SHARE_PASSWORD");
  S.CustomMountPath = qEnvironmentVariable("VLK_SHARE_MOUNTS");
  S.UseCustomPath = qEnvironmentVariable("VLK_SHARE_USECUSTOM") == QLatin1String("1");
  S.CMDOptions = qEnvironmentVariable("VLK_SHARE_OPTIONS");
  S.UseMountDelay = true;
  S.MountDelay = 0;
  S.MountAttempts = 1;
  S.MountAttemptsLeft = -1;
  return S;
}

QMap<QString, QString> ShareEnvironment(TNetworkShareType Type, const QString& Server, int Port, const QString& Path,
                                        bool Login, const QString& User, const QString& Password)
{
  return {{QStringLiteral("VLK_SHARE_TYPE"), QString::number(int(Type))},
          {QStringLiteral("VLK_SHARE_SERVER"), Server},
          {QStringLiteral("VLK_SHARE_PORT"), QString::number(Port)},
          {QStringLiteral("VLK_SHARE_PATH"), Path},
          {QStringLiteral("VLK_SHARE_LOGIN"), Login ? QStringLiteral("1") : QStringLiteral("0")},
          {QStringLiteral("VLK_SHARE_USER"), User},
          {QStringLiteral("VLK_SHARE_PASSWORD"), Password}};
}

// What the window around a child test needs: the program's start-up with the user's
// notifications recorded instead of shown.
struct DesktopWindow
{
  WindowTestScope Scope;
  TVelkaro Form;
  QStringList Notifications;
  DesktopWindow()
  {
    StartQuietly(Form);
    Preferences.ShowNotifications = true;
    Form.ShowNotification = [this](const QString& Title, const QString&, const QString&, bool) {
      Notifications << Title;
    };
  }
  ~DesktopWindow() { Form.FormDestroy(); }
  QString LogText() const { return Scope.Log.Texts().join(u'\n'); }
  bool WaitFor(const std::function<bool()>& Done, int TimeoutMS = 30000)
  {
    return WaitWithStatusReports(Form, Done, TimeoutMS);
  }
};

#define START_OR_SKIP(Thing)                                                                                           \
  do {                                                                                                                 \
    if (!(Thing).Start())                                                                                              \
      VELKARO_E2E_SKIP((Thing).Error());                                                                               \
  } while (0)

} // namespace

// As the desktop user: the share mounts from its item, a report marks it mounted, its file
// reads at the mounted path, the sub-menu unmounts it and the next report has it gone.
TEST(TrayMenu_DesktopUser_E2E_User, DISABLED_MountedFromTheMenu)
{
  ASSERT_NE(::geteuid(), 0u);
  DesktopWindow W;
  const TNetworkShare S = ShareFromEnvironment();
  ShareList().Add(S);
  W.Form.UpdateTrayMenu();
  ASSERT_TRUE(W.WaitFor([&] { return !W.Form.MountControl().InitialStatusRound; })) << qPrintable(W.LogText());

  // The program's own login window, where one opens, is answered with what it offers: the
  // share's own login.
  int Prompts = 0;
  QTimer Answer;
  QObject::connect(&Answer, &QTimer::timeout, [&] {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Prompt = qobject_cast<TLoginPromptDialog*>(Window); Prompt && Prompt->isVisible()) {
        ++Prompts;
        EXPECT_EQ(Prompt->edUser->text(), S.Username);
        EXPECT_EQ(Prompt->edPassword->text(), S.Password);
        Prompt->accept();
      }
  });
  Answer.start(50);
  QAction* Mount = TopItem(W.Form, S.MenuTitle);
  ASSERT_NE(Mount, nullptr);
  ASSERT_EQ(Mount->menu(), nullptr);
  Mount->trigger();
  ASSERT_TRUE(W.WaitFor([&] { return SubItem(W.Form, S.MenuTitle, QStringLiteral("Unmount Share")); }))
      << qPrintable(W.LogText());
  const TNetworkShare Mounted = ShareList().Share(FindShareIndexByGUID(S.ShareGUID));
  ASSERT_TRUE(Mounted.Mounted);
  EXPECT_EQ(W.Notifications.count(QStringLiteral("Share Mounted")), 1) << qPrintable(W.Notifications.join(u','));
  // A share that holds its whole login asks for nothing, unless it mounts in a folder of its
  // own: then the login window always shows.
  EXPECT_EQ(Prompts, qEnvironmentVariableIntValue("VLK_PROMPTS"));
  const QString Within = qEnvironmentVariable("VLK_MOUNTED_UNDER");
  EXPECT_TRUE(Mounted.MountedPath.startsWith(Within + u'/')) << qPrintable(Mounted.MountedPath);
  QFile F(Mounted.MountedPath + u'/' + qEnvironmentVariable("VLK_FILE"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(F.fileName());
  EXPECT_EQ(F.readAll(), qgetenv("VLK_CONTENT"));
  F.close();
  // A custom mount folder holds one link, to the share's own folder.
  const QString LinkFile = qEnvironmentVariable("VLK_LINK_FILE");
  const auto InCustomFolder = [&] {
    return QDir(S.CustomMountPath).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
  };
  if (!LinkFile.isEmpty()) {
    const QFileInfoList Links = InCustomFolder();
    ASSERT_EQ(Links.size(), 1);
    EXPECT_TRUE(Links[0].isSymLink());
    QFile L(Links[0].filePath() + u'/' + LinkFile);
    ASSERT_TRUE(L.open(QIODevice::ReadOnly)) << qPrintable(L.fileName());
    EXPECT_EQ(L.readAll(), qgetenv("VLK_CONTENT"));
  }

  SubItem(W.Form, S.MenuTitle, QStringLiteral("Unmount Share"))->trigger();
  ASSERT_TRUE(W.WaitFor([&] {
    QAction* Item = TopItem(W.Form, S.MenuTitle);
    return Item != nullptr && Item->menu() == nullptr;
  })) << qPrintable(W.LogText());
  EXPECT_FALSE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).Mounted);
  EXPECT_FALSE(QFileInfo::exists(Mounted.MountedPath + u'/' + qEnvironmentVariable("VLK_FILE")));
  // The link goes with the mount.
  if (!LinkFile.isEmpty())
    EXPECT_TRUE(InCustomFolder().isEmpty());
}

// As the desktop user: the request fails with the text in VLK_FAILURE, and no report ever
// takes the share for mounted.
TEST(TrayMenu_DesktopUser_E2E_User, DISABLED_RefusedFromTheMenu)
{
  ASSERT_NE(::geteuid(), 0u);
  DesktopWindow W;
  const TNetworkShare S = ShareFromEnvironment();
  ShareList().Add(S);
  W.Form.UpdateTrayMenu();
  ASSERT_TRUE(W.WaitFor([&] { return !W.Form.MountControl().InitialStatusRound; })) << qPrintable(W.LogText());

  // The window keeps answering while the request runs: a timer of the GUI thread is never
  // held up for long.
  QElapsedTimer Since;
  qint64 LongestGap = 0;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] { LongestGap = std::max(LongestGap, Since.restart()); });
  Since.start();
  Tick.start(100);
  TopItem(W.Form, S.MenuTitle)->trigger();
  const QString Failure = qEnvironmentVariable("VLK_FAILURE");
  QElapsedTimer Took;
  Took.start();
  ASSERT_TRUE(W.WaitFor([&] { return W.LogText().contains(Failure); }, qEnvironmentVariableIntValue("VLK_WITHIN_MS")))
      << qPrintable(W.LogText());
  Tick.stop();
  EXPECT_LT(LongestGap, 2000) << "after " << Took.elapsed() << " ms";
  // A few more reports find nothing mounted.
  int Reports = 0;
  W.WaitFor([&] { return ++Reports > 40; }, 3000);
  EXPECT_FALSE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).Mounted);
  EXPECT_EQ(W.Notifications.count(QStringLiteral("Share Mounted")), 0) << qPrintable(W.Notifications.join(u','));
  EXPECT_EQ(SubItem(W.Form, S.MenuTitle, QStringLiteral("Unmount Share")), nullptr);
  EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                  .isEmpty());
}

class TrayMenu_DesktopUser_E2E : public ::testing::Test
{
protected:
  PrivateNetNamespace Network;
  QByteArray Out;
  const QByteArray Content = "hello, desktop user\n";

  void SetUp() override
  {
    // The servers and the desktop user's session are started in it.
    if (E2ERootMissing().isEmpty() && !(Network.Active() && Network.AddLinkThatIsUp()))
      FAIL() << "no network namespace: " << qPrintable(Network.Error());
  }

  // The share's file, for the desktop user to read.
  bool Serve(const QString& Path) const
  {
    return WriteHarnessFile(Path, Content, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }

  // What the child finds once mounted: File with the content, below MountedUnder.
  QMap<QString, QString> Finds(const QString& File, const QString& MountedUnder) const
  {
    return {{"VLK_FILE", File}, {"VLK_CONTENT", QString::fromUtf8(Content)}, {"VLK_MOUNTED_UNDER", MountedUnder}};
  }

  bool RunAsUser(DesktopSession& Desktop, const char* Child, const QMap<QString, QString>& Env)
  {
    return Desktop.RunTest(QStringLiteral("TrayMenu_DesktopUser_E2E_User.") + QLatin1String(Child), Env, &Out);
  }
};

TEST_F(TrayMenu_DesktopUser_E2E, SMBShareWithALogin)
{
  VELKARO_REQUIRE_ROOT();
  SambaServer Server;
  Server.UseStandardPort();
  START_OR_SKIP(Server);
  ASSERT_TRUE(Serve(Server.Folder() + QStringLiteral("/team/hello.txt")));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  QMap<QString, QString> Env = ShareEnvironment(stSMB, Server.Host(), 0, QStringLiteral("/") + Server.ShareNames()[0],
                                                true, Server.User(), Server.Password());
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.GVfsFolder()));
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, GuestSMBShare)
{
  VELKARO_REQUIRE_ROOT();
  SambaServer Server;
  Server.UseStandardPort();
  Server.AddGuestShare();
  START_OR_SKIP(Server);
  ASSERT_TRUE(Serve(Server.GuestFolder() + QStringLiteral("/hello.txt")));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  // A login without user and password is a guest login.
  QMap<QString, QString> Env =
      ShareEnvironment(stSMB, Server.Host(), 0, QStringLiteral("/") + Server.GuestShareName(), true, {}, {});
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.GVfsFolder()));
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, SMBShareWithAWrongPasswordIsRefused)
{
  VELKARO_REQUIRE_ROOT();
  SambaServer Server;
  Server.UseStandardPort();
  START_OR_SKIP(Server);
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  QMap<QString, QString> Env = ShareEnvironment(stSMB, Server.Host(), 0, QStringLiteral("/") + Server.ShareNames()[0],
                                                true, Server.User(), Server.Password() + QStringLiteral("wrong"));
  Env.insert(
      {{"VLK_FAILURE", "\n- NetFSMountURL: Error - Unknown user or invalid password"}, {"VLK_WITHIN_MS", "30000"}});
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_RefusedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, WebDAVShareWithALogin)
{
  VELKARO_REQUIRE_ROOT();
  // GVfs's WebDAV login sends a password with letters beyond ASCII in a form lighttpd does
  // not take, so this one keeps to ASCII.
  WebDavServer Server(QStringLiteral("dav user"), QStringLiteral("pa$$ \"w@rd#?/%;x"));
  START_OR_SKIP(Server);
  ASSERT_TRUE(Serve(Server.DocumentRoot() + QStringLiteral("/hello.txt")));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  QMap<QString, QString> Env = ShareEnvironment(stWebDav, QStringLiteral("127.0.0.1"), Server.Port(),
                                                QStringLiteral("/"), true, Server.User(), Server.Password());
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.GVfsFolder()));
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, FTPShareWithALogin)
{
  VELKARO_REQUIRE_ROOT();
  FtpServer Server;
  START_OR_SKIP(Server);
  ASSERT_TRUE(Server.WriteUserFile(QStringLiteral("files/hello.txt"), Content));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  ASSERT_TRUE(Desktop.WriteUserFile(QStringLiteral("Mounts/.keep"), {}));
  ASSERT_TRUE(QFile::remove(Desktop.Home() + QStringLiteral("/Mounts/.keep")));
  QMap<QString, QString> Env = ShareEnvironment(stFTP, Server.Host(), Server.Port(), QStringLiteral("/files"), true,
                                                Server.User(), Server.Password());
  // GVfs mounts the whole server: the share's folder in it is where the share is mounted, and
  // the link in the custom mount folder leads straight to it.
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.GVfsFolder()));
  Env.insert({{"VLK_SHARE_MOUNTS", Desktop.Home() + "/Mounts"},
              {"VLK_SHARE_USECUSTOM", "1"},
              {"VLK_LINK_FILE", "hello.txt"},
              {"VLK_PROMPTS", "1"}});
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, NFSExport)
{
  VELKARO_REQUIRE_ROOT();
  NfsServer Server(Network);
  START_OR_SKIP(Server);
  ASSERT_TRUE(Serve(Server.ExportPath() + QStringLiteral("/hello.txt")));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  QMap<QString, QString> Env =
      ShareEnvironment(stNFS, Server.Host(), 0, Server.ExportPath(), false, QString(), QString());
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.GVfsFolder()));
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

TEST_F(TrayMenu_DesktopUser_E2E, SSHFSShareAsTheSameUser)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  SshdServer Server;
  START_OR_SKIP(Server);
  ASSERT_TRUE(Server.WriteUserFile(QStringLiteral("data/hello.txt"), Content));
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  ASSERT_TRUE(Desktop.CopyUserFile(Server.KnownHostsFile(), QStringLiteral(".ssh/known_hosts")));
  ASSERT_TRUE(Desktop.WriteUserFile(QStringLiteral("Mounts/.keep"), {}));
  QMap<QString, QString> Env = ShareEnvironment(stSSHFS, Server.Host(), Server.Port(), Server.UserHome() + "/data",
                                                true, Server.User(), Server.Password());
  Env.insert(Finds(QStringLiteral("hello.txt"), Desktop.Home() + "/Mounts"));
  Env.insert({{"VLK_SHARE_MOUNTS", Desktop.Home() + "/Mounts"},
              {"VLK_SHARE_OPTIONS",
               "-o UserKnownHostsFile=" + Desktop.Home() + "/.ssh/known_hosts" + ",StrictHostKeyChecking=yes"}});
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_MountedFromTheMenu", Env))
      << Out.constData() << qPrintable(Server.LogText());
}

// The server takes the connection and then never answers: the request ends as unreachable
// within the mount's time-out, and the window answers all the while.
TEST_F(TrayMenu_DesktopUser_E2E, ServerThatStopsAnsweringEndsTheRequest)
{
  VELKARO_REQUIRE_ROOT();
  SambaServer Server;
  Server.UseStandardPort();
  START_OR_SKIP(Server);
  DesktopSession Desktop;
  START_OR_SKIP(Desktop);
  struct Stopped
  {
    qint64 Pid;
    ~Stopped() { ::kill(pid_t(Pid), SIGCONT); }
  } Paused{Server.Pid()};
  ASSERT_EQ(::kill(pid_t(Server.Pid()), SIGSTOP), 0);
  QMap<QString, QString> Env = ShareEnvironment(stSMB, Server.Host(), 0, QStringLiteral("/") + Server.ShareNames()[0],
                                                true, Server.User(), Server.Password());
  // A minute of time-out, and some room for the machine.
  Env.insert({{"VLK_FAILURE", "\n- NetFSMountURL: Error - Unable to reach server"}, {"VLK_WITHIN_MS", "80000"}});
  EXPECT_TRUE(RunAsUser(Desktop, "DISABLED_RefusedFromTheMenu", Env)) << Out.constData();
}
