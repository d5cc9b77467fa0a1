// The key installation for real: an sshfs share mounted with its password, its key made in
// a fresh home folder and copied to an sshd on loopback with that password, and the share
// mounted again with an empty password field while the server refuses passwords.
//
// ssh finds ~/.ssh through the account's home folder, not through HOME, so the test runs
// in a private mount namespace where the test's home folder lies over the account's.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_WorkerThreads.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/DesktopSession.h"
#include "harness/MountNamespace.h"
#include "harness/ServerProcess.h"
#include "harness/SshdServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"

namespace {

QString MissingTools()
{
  if (!QFileInfo(QStringLiteral("/usr/bin/ssh-copy-id")).isFile())
    return QStringLiteral("ssh-copy-id is not installed");
  return SshfsToolsMissing();
}

} // namespace

TEST(main_SSHKeyInstall_E2E, KeyIsInstalledWithThePasswordAndThenMountsWithout)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = MissingTools(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  TemporaryHome Home;
  PrivateMountNamespace Ns;
  const passwd* Me = ::getpwuid(::getuid());
  if (!Ns.Active() || !Me || !Ns.Bind(Home.Path(), QFile::decodeName(Me->pw_dir)))
    VELKARO_E2E_SKIP(QStringLiteral("no private mount namespace: ") + Ns.Error());
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello through the key\n"));
  // The server is known, so that the first mount (with the password) checks its host key.
  ASSERT_TRUE(QDir().mkpath(Home.Path() + "/.ssh"));
  ASSERT_TRUE(QFile::copy(Server.KnownHostsFile(), Home.Path() + "/.ssh/known_hosts"));
  ASSERT_FALSE(QFileInfo::exists(TVelkaro::SSHKeyFile()));
  MountSweeper Sweeper{Home.Path()};
  RecordingLogSink Log;
  const TPreferences Saved = Preferences;
  SetApplicationTerminating(false);
  ShareList().Clear();

  TVelkaro Form;
  QStringList Dialogs;
  bool PasswordsOff = false;
  Form.ShowMessageDlg = [&](const QString&, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    Dialogs << Msg;
    if (Msg.startsWith("Looks like SSH keys have been installed.")) {
      PasswordsOff = Server.SetPasswordAuthentication(false);
      return mrOK;
    }
    return mrNo;
  };
  Form.FormCreate();
  Dialogs.clear(); // the offer of a first share
  Preferences.ShowNotifications = false;

  TNetworkShare S = SSHFSShareOf(Server, Home.Path() + "/Mounts");
  // No client options of the harness: the mounts use the home folder's own key and known hosts.
  S.CMDOptions.clear();
  ShareList().Add(S);
  Form.SelectNode(0);
  Form.ShareToControls();
  Form.UpdateTrayMenu();

  const auto WaitFor = [&](const std::function<bool()>& Done) { return WaitWithStatusReports(Form, Done); };
  const auto Text = [&] { return (Log.Texts().join(u'\n') + "\n--- sshd:\n" + Server.LogText()).toStdString(); };
  const auto Share = [&]() -> const TNetworkShare& { return ShareList().Share(FindShareIndexByGUID(S.ShareGUID)); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  Form.btnMountShareClick();
  ASSERT_TRUE(WaitFor([&] { return Share().Mounted; })) << Text();
  const qsizetype BeforeInstall = Log.Texts().size();

  Form.btnInstallSSHKeysClick();
  EXPECT_EQ(Dialogs.size(), 1) << qPrintable(Dialogs.join("\n---\n"));
  ASSERT_TRUE(PasswordsOff);
  EXPECT_TRUE(QFileInfo(TVelkaro::SSHKeyFile()).isFile());
  QFile Pub(TVelkaro::SSHKeyFile() + ".pub");
  ASSERT_TRUE(Pub.open(QIODevice::ReadOnly));
  const QByteArray Key = Pub.readAll().trimmed().split(' ').value(1);
  QFile Authorized(Server.UserHome() + "/.ssh/authorized_keys");
  ASSERT_TRUE(Authorized.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Authorized.readAll().contains(Key)) << "the public key did not reach the server";
  EXPECT_EQ(Form.edLoginPassword->text(), "");
  EXPECT_EQ(Share().Password, "");

  // The server takes no password any more.
  EXPECT_NE(RunHarnessTool("/usr/bin/sshpass",
                           {"-e", "ssh", "-p", QString::number(Server.Port()), "-o", "PubkeyAuthentication=no", "-o",
                            "UserKnownHostsFile=" + Server.KnownHostsFile(), "-o", "StrictHostKeyChecking=yes",
                            Server.User() + "@" + Server.Host(), "true"},
                           {}, nullptr, 30000, {{"SSHPASS", Server.Password()}}),
            0);

  // Unmounted, reported, mounted again with the key.
  const auto Latest = [&](const QString& Start) {
    const QStringList T = Log.Texts().mid(BeforeInstall);
    for (auto It = T.crbegin(); It != T.crend(); ++It)
      if (It->startsWith(Start))
        return *It;
    return QString();
  };
  ASSERT_TRUE(WaitFor([&] {
    return Latest("Mount status update:").contains("Authentication: SSH keys") && Share().Mounted &&
           QFileInfo::exists(Share().MountedPath + "/hello.txt");
  })) << Text();
  EXPECT_FALSE(Latest("Mount status update:").contains("ERROR")) << Text();
  const QStringList After = Log.Texts().mid(BeforeInstall);
  qsizetype Report = -1, Request = -1;
  for (qsizetype i = 0; i < After.size(); ++i) {
    if (Report < 0 && After[i].startsWith("Unmount status update"))
      Report = i;
    if (Request < 0 && After[i].startsWith("Mount requested for"))
      Request = i;
  }
  EXPECT_GE(Report, 0) << Text();
  EXPECT_GT(Request, Report) << Text();
  QFile F(Share().MountedPath + "/hello.txt");
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "hello through the key\n");
  F.close();
  EXPECT_TRUE(Server.LogText().contains("Accepted publickey for " + Server.User())) << Text();

  Form.UnmountAllShares();
  EXPECT_TRUE(WaitFor([&] { return !Share().Mounted; }));
  EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkerThreads() == 0; }, 10000));
  Form.FormDestroy();
  ShareList().Clear();
  SetApplicationTerminating(false);
  Preferences = Saved;
}

// The desktop user's part of the test below: a server never seen before. Its fingerprint is
// shown before the password goes anywhere; No installs nothing, Yes keeps the key in the
// user's known hosts and the key is copied.
TEST(main_SSHKeyInstall_E2E_User, DISABLED_UnknownServer)
{
  ASSERT_NE(::geteuid(), 0u);
  const QString KnownHosts = QDir::homePath() + "/.ssh/known_hosts";
  ASSERT_FALSE(QFileInfo::exists(KnownHosts));
  WindowTestScope Scope;
  TVelkaro Form;
  StartQuietly(Form);
  QStringList Dialogs;
  TModalResult HostKeyAnswer = mrNo;
  Form.ShowMessageDlg = [&](const QString&, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    Dialogs << Msg;
    return Msg.startsWith("The server ") ? HostKeyAnswer : mrNo;
  };
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.MenuTitle = "Data";
  S.ShareType = stSSHFS;
  S.URL = "127.0.0.1";
  S.Port = qEnvironmentVariable("VLK_PORT").toInt();
  S.UseLogin = true;
  S.Username = qEnvironmentVariable("VLK_USER");
  S.Password = qEnvironmentVariable("VLK_PASSWORD");
  S.RemotePath = "/";
  ShareList().Add(S);
  Form.SelectNode(0);
  Form.ShareToControls();
  const auto Text = [&] { return (Scope.Log.Texts().join(u'\n') + "\n---\n" + Dialogs.join("\n---\n")).toStdString(); };

  Form.btnInstallSSHKeysClick();
  ASSERT_EQ(Dialogs.size(), 1) << Text();
  EXPECT_TRUE(Dialogs[0].startsWith(QString("The server [127.0.0.1]:%1 is not known yet").arg(S.Port))) << Text();
  EXPECT_TRUE(Dialogs[0].contains(qEnvironmentVariable("VLK_FINGERPRINT"))) << Text();
  EXPECT_FALSE(QFileInfo::exists(KnownHosts));
  EXPECT_TRUE(Scope.Log.Texts().last().endsWith(") - SSH keys not installed")) << Text();

  HostKeyAnswer = mrYes;
  Dialogs.clear();
  Form.btnInstallSSHKeysClick();
  ASSERT_EQ(Dialogs.size(), 2) << Text();
  EXPECT_TRUE(Dialogs[1].startsWith("Looks like SSH keys have been installed.")) << Text();
  QByteArray Found;
  EXPECT_EQ(RunHarnessTool("ssh-keygen", {"-F", QString("[127.0.0.1]:%1").arg(S.Port), "-f", KnownHosts}, {}, &Found),
            0)
      << Text();
  Form.FormDestroy();
}

TEST(main_SSHKeyInstall_E2E, UnknownServerAsADesktopUser)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = MissingTools(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  const QString Fingerprint = Server.HostKeyFingerprint();
  ASSERT_FALSE(Fingerprint.isEmpty());
  QByteArray Out;
  EXPECT_TRUE(Desktop.RunTest("main_SSHKeyInstall_E2E_User.DISABLED_UnknownServer",
                              {{"VLK_PORT", QString::number(Server.Port())},
                               {"VLK_USER", Server.User()},
                               {"VLK_PASSWORD", Server.Password()},
                               {"VLK_FINGERPRINT", Fingerprint}},
                              &Out))
      << Out.constData();
  // The desktop user's new key reached the server.
  QFile Pub(Desktop.Home() + "/.ssh/id_rsa.pub");
  ASSERT_TRUE(Pub.open(QIODevice::ReadOnly));
  QFile Authorized(Server.UserHome() + "/.ssh/authorized_keys");
  ASSERT_TRUE(Authorized.open(QIODevice::ReadOnly));
  EXPECT_TRUE(Authorized.readAll().contains(Pub.readAll().trimmed().split(' ').value(1)));
}
