// A share made from "+" and edited in the share editor alone, to an SSHFS definition
// that mounts for real against an sshd on loopback and unmounts again.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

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
#include "platform/PlatformPaths.h"

namespace {

// Sends real key events, which insert at the cursor and keep existing text. Callers select
// everything first where a field may already hold something.
void Type(QWidget* Edit, const QString& Text)
{
  Edit->setFocus();
  QTest::keyClicks(Edit, Text);
}

// "+" and then only the editor's controls: an SSHFS share "Work" of the server's folder
// "work", one attempt, logging in on Port with Password.
void MakeSSHFSShareInEditor(TVelkaro& Form, const QString& Host, const QString& UserHome, const QString& User,
                            const QString& Options, const QString& MountFolder, quint16 Port, const QString& Password)
{
  Form.btnAddShare->click();
  Form.cbShareType->setCurrentIndex(stSSHFS);
  emit Form.cbShareType->activated(stSSHFS);
  EXPECT_EQ(Form.seServerPort->value(), 22);
  Form.cbEnabled->click();
  Form.edMenuTitle->selectAll();
  Type(Form.edMenuTitle, QStringLiteral("Work"));
  Type(Form.edServerAddress, Host);
  Form.seServerPort->setValue(Port);
  Type(Form.cbServerPath->lineEdit(), UserHome.mid(1) + QStringLiteral("/work"));
  if (!Form.cbUseLogin->isChecked())
    Form.cbUseLogin->click();
  Type(Form.edLoginUsername, User);
  Form.edLoginPassword->setText(Password);
  Form.edOptions->selectAll();
  Type(Form.edOptions, QStringLiteral("-o follow_symlinks -o ") + Options);
  Form.rbCustomMount->click();
  Form.edCustomMountPath->selectAll();
  Type(Form.edCustomMountPath, MountFolder);
  Form.seMaxMountAttempts->setValue(1);
}

} // namespace

namespace {

struct FailedLogin
{
  const char* Name;
  bool WrongPassword; // else nothing listens on the port
  const char* Reason;
  const char* SSHSays;
};

void PrintTo(const FailedLogin& F, std::ostream* Out)
{
  *Out << F.Name;
}

class main_ShareEditor_E2E_FailedLogin : public ::testing::TestWithParam<FailedLogin>
{
};

const FailedLogin FailedLogins[] = {
    {"WrongPassword", true, "Wrong password", "Permission denied"},
    {"ConnectionRefused", false, "Connection refused", "Connection refused"},
};

INSTANTIATE_TEST_SUITE_P(Logins, main_ShareEditor_E2E_FailedLogin, ::testing::ValuesIn(FailedLogins),
                         [](const ::testing::TestParamInfo<FailedLogin>& Info) {
                           return std::string(Info.param.Name);
                         });

} // namespace

// The road of a user's first try: a share made in the editor, mounted from the menu,
// whose login fails. sshfs shows its volume for a moment before the login fails; the
// status reports asked for meanwhile must not count it, and the reason is told.
namespace {

// What the road needs of the server; a run as a desktop user gets it through its environment.
struct LoginFacts
{
  QString Host, User, Password, UserHome, KnownHostsLine;
  quint16 Port = 0;

  // Server's facts; no known-hosts line when its file cannot be read.
  static LoginFacts Of(const SshdServer& Server)
  {
    QFile Known(Server.KnownHostsFile());
    const QString Line = Known.open(QIODevice::ReadOnly) ? QString::fromUtf8(Known.readAll()).trimmed() : QString();
    return {Server.Host(), Server.User(), Server.Password(), Server.UserHome(), Line, Server.Port()};
  }
  static LoginFacts FromEnvironment()
  {
    return {qEnvironmentVariable("VLK_HOST"),       qEnvironmentVariable("VLK_USER"),
            qEnvironmentVariable("VLK_PASSWORD"),   qEnvironmentVariable("VLK_HOME"),
            qEnvironmentVariable("VLK_KNOWN_HOST"), quint16(qEnvironmentVariable("VLK_PORT").toUInt())};
  }
  QMap<QString, QString> Environment() const
  {
    return {{"VLK_HOST", Host},     {"VLK_PORT", QString::number(Port)}, {"VLK_USER", User}, {"VLK_PASSWORD", Password},
            {"VLK_HOME", UserHome}, {"VLK_KNOWN_HOST", KnownHostsLine}};
  }
};

void FailedLoginRoad(const FailedLogin& Case, const LoginFacts& Server)
{
  TemporaryHome Home;
  const QString KnownHosts = Home.Path() + QStringLiteral("/known_hosts");
  {
    QFile F(KnownHosts);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Server.KnownHostsLine.toUtf8() + '\n');
  }
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);
  QStringList Notifications;
  Form.ShowNotification = [&](const QString& Title, const QString& Message, const QString& Comment, bool) {
    Notifications << Title + u'|' + Message + u'|' + Comment;
  };
  Preferences.ShowNotifications = true;
  Form.resize(1280, 800);
  Form.show();
  const auto Text = [&] { return (Log.Texts().join(u'\n') + u'\n' + Notifications.join(u'\n')).toStdString(); };
  ASSERT_TRUE(WaitWithStatusReports(Form, [&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  const quint16 Port = Case.WrongPassword ? Server.Port : FreeLoopbackPort();
  MakeSSHFSShareInEditor(Form, Server.Host, Server.UserHome, Server.User,
                         QStringLiteral("UserKnownHostsFile=") + KnownHosts +
                             QStringLiteral(",StrictHostKeyChecking=yes,PubkeyAuthentication=no"),
                         Home.Path() + QStringLiteral("/Mounts"), Port,
                         Case.WrongPassword ? QStringLiteral("not the password") : Server.Password);
  // A second definition of the same folder, as a user makes one to try another login:
  // the volume of the copy's attempt matches the first share too.
  Form.btnCopyShare->click();
  ASSERT_EQ(ShareList().Count(), 2);
  Form.edMenuTitle->selectAll();
  Type(Form.edMenuTitle, QStringLiteral("Work again"));
  const QString GUID = ShareList().Share(1).ShareGUID;
  const QString FirstGUID = ShareList().Share(0).ShareGUID;
  Form.UpdateTrayMenu();
  QAction* Item = TopItem(Form, QStringLiteral("Work again"));
  ASSERT_NE(Item, nullptr);
  Item->trigger();

  // Reports are asked for all the while, as the volume's own mount and unmount events do.
  bool EverMounted = false;
  const auto Reported = [&] {
    EverMounted = EverMounted || ShareList().Share(FindShareIndexByGUID(GUID)).Mounted ||
                  ShareList().Share(FindShareIndexByGUID(FirstGUID)).Mounted;
    return Log.Texts().join(u'\n').contains(QStringLiteral("Mount status update:"));
  };
  ASSERT_TRUE(WaitWithStatusReports(Form, Reported)) << Text();
  // A few more reports after the thread's own.
  WaitWithStatusReports(
      Form, [&] { return Reported() && false; }, 3000);
  EXPECT_FALSE(EverMounted) << Text();
  EXPECT_FALSE(Notifications.join(u'\n').contains(QStringLiteral("Share Mounted"))) << Text();
  EXPECT_FALSE(Log.Texts().join(u'\n').contains(QStringLiteral("New actived share(s)"))) << Text();
  const QString Status = Log.Texts().filter(QStringLiteral("Mount status update:")).join(u'\n');
  EXPECT_TRUE(Status.contains(QStringLiteral("- ERROR: SSHFS mount failed"))) << qPrintable(Status);
  EXPECT_TRUE(Status.contains(QLatin1String(Case.Reason))) << qPrintable(Status);
  EXPECT_TRUE(Status.contains(QLatin1String(Case.SSHSays))) << qPrintable(Status);

  // A minute on, the retry timer finds the attempts used up and says why.
  TNetworkShare& S = ShareList().Share(FindShareIndexByGUID(GUID));
  ASSERT_EQ(S.MountAttemptsLeft, 0) << Text();
  S.LastMountAttempt -= 2.0 / 1440;
  Form.MountAttemptTimer();
  EXPECT_TRUE(Notifications.contains(QStringLiteral("Mount attempt Failed|Work again|Mount attempt(s) failed: ") +
                                     QLatin1String(Case.Reason)))
      << Text();

  Form.FormDestroy();
}

} // namespace

// The road as the desktop user; the test below starts it.
TEST(main_ShareEditor_E2E_User, DISABLED_FailedLogin)
{
  ASSERT_NE(::geteuid(), 0u);
  const LoginFacts F = LoginFacts::FromEnvironment();
  const QString Name = qEnvironmentVariable("VLK_CASE");
  for (const FailedLogin& Case : FailedLogins)
    if (Name == QLatin1String(Case.Name))
      return FailedLoginRoad(Case, F);
  FAIL() << "no such case: " << qPrintable(Name);
}

TEST_P(main_ShareEditor_E2E_FailedLogin, FromTheMenuIsNeverAnnouncedMountedAndSaysWhy)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  const FailedLogin& Case = GetParam();
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("work/notes.txt", "never seen\n"));
  const LoginFacts F = LoginFacts::Of(Server);
  ASSERT_FALSE(F.KnownHostsLine.isEmpty());
  FailedLoginRoad(Case, F);

  // And as the people who use the program: a normal user at a desktop of their own.
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  QMap<QString, QString> Env = F.Environment();
  Env.insert(QStringLiteral("VLK_CASE"), QLatin1String(Case.Name));
  EXPECT_TRUE(Desktop.RunTest(QStringLiteral("main_ShareEditor_E2E_User.DISABLED_FailedLogin"), Env, &Out))
      << Out.constData();
}

// A share made from "+" and edited in the editor alone mounts and unmounts, through the
// share page's buttons and through the editor's test buttons.
namespace {

void MountRoad(const LoginFacts& Server)
{
  TemporaryHome Home;
  const QString KnownHosts = Home.Path() + QStringLiteral("/known_hosts");
  {
    QFile F(KnownHosts);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Server.KnownHostsLine.toUtf8() + '\n');
  }
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);
  Form.resize(1280, 800);
  Form.show();

  const auto WaitFor = [&](const std::function<bool()>& Done) { return WaitWithStatusReports(Form, Done); };
  const auto Text = [&] { return Log.Texts().join(u'\n').toStdString(); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  MakeSSHFSShareInEditor(Form, Server.Host, Server.UserHome, Server.User,
                         QStringLiteral("UserKnownHostsFile=") + KnownHosts +
                             QStringLiteral(",StrictHostKeyChecking=yes,PubkeyAuthentication=no"),
                         Home.Path() + QStringLiteral("/Mounts"), Server.Port, Server.Password);
  ASSERT_EQ(ShareList().Count(), 1);

  const TNetworkShare& S = ShareList().Share(0);
  EXPECT_EQ(S.ShareType, stSSHFS);
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.MenuTitle, QStringLiteral("Work"));
  EXPECT_EQ(S.RemotePath, Server.UserHome + QStringLiteral("/work"));
  EXPECT_EQ(S.Password, Server.Password);
  EXPECT_EQ(S.MountStyle, msCommandline);
  const QString GUID = S.ShareGUID;

  // The share page's buttons, then the editor's test buttons, which act the same way.
  const std::pair<QAbstractButton*, QAbstractButton*> Routes[] = {{Form.btnMountShare, Form.btnUnmountShare},
                                                                  {Form.btnMountTest, Form.btnTestUnMount}};
  for (const auto& [Mount, Unmount] : Routes) {
    SCOPED_TRACE(qPrintable(Mount->objectName()));
    ASSERT_TRUE(Mount->isEnabled());
    EXPECT_FALSE(Unmount->isEnabled());
    Mount->click();
    ASSERT_TRUE(WaitFor([&] { return ShareList().Share(FindShareIndexByGUID(GUID)).Mounted; })) << Text();
    const TNetworkShare& Mounted = ShareList().Share(FindShareIndexByGUID(GUID));
    QFile F(Mounted.MountedPath + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Mounted.MountedPath);
    EXPECT_EQ(F.readAll(), QByteArray("made in the editor\n"));
    F.close();
    // The editor shows the share as mounted.
    EXPECT_FALSE(Form.lblMounted->isHidden());

    ASSERT_TRUE(Unmount->isEnabled());
    Unmount->click();
    ASSERT_TRUE(WaitFor([&] { return !ShareList().Share(FindShareIndexByGUID(GUID)).Mounted; })) << Text();
  }

  Form.FormDestroy();
}

} // namespace

// The road as the desktop user; the test below starts it.
TEST(main_ShareEditor_E2E_User, DISABLED_MountsAndUnmounts)
{
  ASSERT_NE(::geteuid(), 0u);
  MountRoad(LoginFacts::FromEnvironment());
}

TEST(main_ShareEditor_E2E, SSHFSShareMadeInTheEditorMounts)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("work/notes.txt", "made in the editor\n"));
  const LoginFacts F = LoginFacts::Of(Server);
  ASSERT_FALSE(F.KnownHostsLine.isEmpty());
  MountRoad(F);

  // And as the people who use the program: a normal user at a desktop of their own.
  DesktopSession Desktop;
  if (!Desktop.Start())
    VELKARO_E2E_SKIP(Desktop.Error());
  QByteArray Out;
  EXPECT_TRUE(
      Desktop.RunTest(QStringLiteral("main_ShareEditor_E2E_User.DISABLED_MountsAndUnmounts"), F.Environment(), &Out))
      << Out.constData();
}
