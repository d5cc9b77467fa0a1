// The whole road from the menu-bar menu: a real sshfs share mounted from its menu item
// and unmounted from its sub-menu, with the program's own start-up, status thread and
// mount and unmount threads, against an sshd on loopback.

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/DesktopSession.h"
#include "harness/ServerProcess.h"
#include "harness/SshdServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

namespace {

TEST(TrayMenu_E2E, ShareMountsFromItsItemAndUnmountsFromItsSubMenu)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  TemporaryHome Home;
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello from the menu\n"));
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);

  const TNetworkShare S = SSHFSShareOf(Server, Home.Path() + QStringLiteral("/Mounts"));
  ShareList().Add(S);
  Form.UpdateTrayMenu();

  // Waits while the GUI runs, asking the status thread for a report now and then.
  const auto WaitFor = [&](const std::function<bool()>& Done) { return WaitWithStatusReports(Form, Done); };
  const auto Text = [&] { return Log.Texts().join(u'\n').toStdString(); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  QAction* Mount = TopItem(Form, QStringLiteral("Data"));
  ASSERT_NE(Mount, nullptr);
  ASSERT_EQ(Mount->menu(), nullptr);
  Mount->trigger();
  ASSERT_TRUE(WaitFor([&] { return SubItem(Form, QStringLiteral("Data"), QStringLiteral("Unmount Share")); }))
      << Text();
  const TNetworkShare& Mounted = ShareList().Share(FindShareIndexByGUID(S.ShareGUID));
  ASSERT_TRUE(Mounted.Mounted);
  QFile F(Mounted.MountedPath + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Mounted.MountedPath);
  EXPECT_EQ(F.readAll(), "hello from the menu\n");
  F.close();

  SubItem(Form, QStringLiteral("Data"), QStringLiteral("Unmount Share"))->trigger();
  ASSERT_TRUE(WaitFor([&] {
    QAction* Item = TopItem(Form, QStringLiteral("Data"));
    return Item != nullptr && Item->menu() == nullptr;
  })) << Text();
  EXPECT_FALSE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).Mounted);
  // Unmounted by hand: automatic mounting leaves it alone until a mount by hand.
  EXPECT_TRUE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).AutoMountForceStop);

  Form.FormDestroy();
}

// What the road below needs of the server; a test run as a desktop user gets it through
// its environment.
struct SshdFacts
{
  QString Host, User, Password, DataFolder, Fingerprint;
  quint16 Port = 0;
};

// A server whose host key the user has never seen: mounted from the menu, its fingerprint
// is shown; No leaves it unmounted and unknown, Yes saves the key and mounts. An automatic
// request never asks: it ends naming the cause.
void UnknownHostKeyRoad(const SshdFacts& Server)
{
  TemporaryHome Home;
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);
  QStringList Questions;
  TModalResult Answer = mrNo;
  Form.ShowMessageDlg = [&](const QString&, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    Questions << Msg;
    return Answer;
  };
  const QString KnownHosts = Home.Path() + QStringLiteral("/known_hosts");
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Data");
  S.ShareType = stSSHFS;
  S.URL = Server.Host;
  S.Port = Server.Port;
  S.UseLogin = true;
  S.Username = Server.User;
  S.Password = Server.Password;
  S.RemotePath = Server.DataFolder;
  S.CustomMountPath = Home.Path() + QStringLiteral("/Mounts");
  S.CMDOptions = QStringLiteral("-o UserKnownHostsFile=") + KnownHosts +
                 QStringLiteral(",StrictHostKeyChecking=yes,PubkeyAuthentication=no");
  S.UseMountDelay = true;
  S.MountDelay = 0;
  S.MountAttempts = 1;
  ShareList().Add(S);
  Form.UpdateTrayMenu();
  const auto WaitFor = [&](const std::function<bool()>& Done, int MS = 30000) {
    return WaitWithStatusReports(Form, Done, MS);
  };
  const auto Text = [&] { return Log.Texts().join(u'\n').toStdString(); };
  const auto Share = [&]() -> const TNetworkShare& { return ShareList().Share(FindShareIndexByGUID(S.ShareGUID)); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  TopItem(Form, QStringLiteral("Data"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Questions.isEmpty(); })) << Text();
  WaitFor([] { return false; }, 1000);
  ASSERT_EQ(Questions.size(), 1) << Text();
  EXPECT_TRUE(
      Questions[0].startsWith(QStringLiteral("The server [%1]:%2 is not known yet").arg(Server.Host).arg(Server.Port)))
      << qPrintable(Questions[0]);
  EXPECT_TRUE(Questions[0].contains(Server.Fingerprint)) << qPrintable(Questions[0]);
  EXPECT_FALSE(QFileInfo::exists(KnownHosts));
  EXPECT_FALSE(Log.Texts().join(u'\n').contains(QStringLiteral("- Starting mount background task"))) << Text();
  EXPECT_FALSE(Share().Mounted);

  Answer = mrYes;
  TopItem(Form, QStringLiteral("Data"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return Share().Mounted; })) << Text();
  EXPECT_EQ(Questions.size(), 2) << Text();
  EXPECT_TRUE(QFileInfo::exists(Share().MountedPath + QStringLiteral("/hello.txt")));
  QByteArray Found;
  EXPECT_EQ(RunHarnessTool("ssh-keygen",
                           {"-F", QStringLiteral("[%1]:%2").arg(Server.Host).arg(Server.Port), "-f", KnownHosts}, {},
                           &Found),
            0)
      << "the accepted key is where ssh looks for it";

  SubItem(Form, QStringLiteral("Data"), QStringLiteral("Unmount Share"))->trigger();
  ASSERT_TRUE(WaitFor([&] { return !Share().Mounted; })) << Text();

  // Forgotten again, and asked for by the program itself: no question, the cause in the log.
  ASSERT_TRUE(QFile::remove(KnownHosts));
  Log.Clear();
  // As after a network change, which ends the pause of a share unmounted by hand.
  ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).AutoMountForceStop = false;
  Form.MountControl().RequestMountAt(FindShareIndexByGUID(S.ShareGUID));
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Request denied: Unknown host key of [%1]:%2 (never "
                                                  "accepted by the user); mount the share by hand to see its "
                                                  "fingerprint and accept it")
                                       .arg(Server.Host)
                                       .arg(Server.Port)))
      << Text();
  EXPECT_FALSE(QFileInfo::exists(KnownHosts));
  WaitFor([] { return false; }, 2000);
  EXPECT_FALSE(Share().Mounted);

  Form.FormDestroy();
}

// The road as the desktop user; the test below starts it.
TEST(TrayMenu_E2E_User, DISABLED_UnknownHostKey)
{
  ASSERT_NE(::geteuid(), 0u);
  SshdFacts F;
  F.Host = qEnvironmentVariable("VLK_HOST");
  F.Port = quint16(qEnvironmentVariable("VLK_PORT").toUInt());
  F.User = qEnvironmentVariable("VLK_USER");
  F.Password = qEnvironmentVariable("VLK_PASSWORD");
  F.DataFolder = qEnvironmentVariable("VLK_DATA");
  F.Fingerprint = qEnvironmentVariable("VLK_FINGERPRINT");
  ASSERT_FALSE(F.Host.isEmpty() || F.Fingerprint.isEmpty());
  UnknownHostKeyRoad(F);
}

TEST(TrayMenu_E2E, UnknownHostKeyIsShownAndTakenOnlyOnYes)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello, new server\n"));
  // The fingerprint the user must see, from the server's own key.
  SshdFacts F{Server.Host(),
              Server.User(),
              Server.Password(),
              Server.UserHome() + QStringLiteral("/data"),
              Server.HostKeyFingerprint(),
              Server.Port()};
  ASSERT_TRUE(F.Fingerprint.startsWith(QStringLiteral("SHA256:"))) << qPrintable(F.Fingerprint);
  UnknownHostKeyRoad(F);

  // And as the people who use the program: a normal user at a desktop of their own.
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest(QStringLiteral("TrayMenu_E2E_User.DISABLED_UnknownHostKey"),
                              {{"VLK_HOST", F.Host},
                               {"VLK_PORT", QString::number(F.Port)},
                               {"VLK_USER", F.User},
                               {"VLK_PASSWORD", F.Password},
                               {"VLK_DATA", F.DataFolder},
                               {"VLK_FINGERPRINT", F.Fingerprint}},
                              &Out))
      << Out.constData();
}

} // namespace
