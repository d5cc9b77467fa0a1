// The program itself, started by a desktop user with a settings file written by hand whose
// shares all mount at start: SMB with a login, guest SMB, WebDAV, FTP and NFS, each served
// by root in a network namespace of the test's own. Every one of them is mounted for the
// user through the session's mount service, and the program ends when the system asks.

#include <QFile>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_PassPhrase.h"
#include "harness/GVfsShareServers.h"
#include "harness/NetNamespace.h"
#include "harness/ServerProcess.h"
#include "harness/VelkaroProgram.h"
#include "support/qnh_Encryption.h"

namespace {

struct StartShare
{
  QString Type, Server, Path;
  int Port;
  bool Login;
  QString User, Password;
};

// A settings file as a user would keep it: each share one section, its login enciphered.
QByteArray SettingsFile(const QList<StartShare>& Shares)
{
  QString Text = QStringLiteral("[Info]\nFormatVersion=4\nShareCount=%1\n").arg(Shares.size());
  for (qsizetype i = 0; i < Shares.size(); ++i) {
    const StartShare& S = Shares[i];
    Text += QStringLiteral("\n[Share%1]\n"
                           "ShareGUID={%2-0000-4000-8000-000000000000}\n"
                           "Enabled=Yes\n"
                           "MenuTitle=Share %1\n"
                           "ShareType=%3\n"
                           "URL=%4\n"
                           "RemotePath=%5\n"
                           "Port=%6\n"
                           "MountStyle=SystemDefault\n"
                           "UseLogin=%7\n"
                           "Username=%8\n"
                           "Password=%9\n")
                .arg(i + 1)
                .arg(QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')))
                .arg(S.Type, S.Server, S.Path)
                .arg(S.Port)
                .arg(S.Login ? QStringLiteral("Yes") : QStringLiteral("No"),
                     EncryptToBase64(ProgramPassPhrase(), S.User), EncryptToBase64(ProgramPassPhrase(), S.Password));
    Text += QStringLiteral("WebDavUseSSL=No\nAutoMountOptions_AtStartup=Yes\nMountAttempts=1\n");
  }
  return Text.toUtf8();
}

} // namespace

TEST(main_AutoMount_DesktopUser_E2E, EveryShareTypeMountsAtStartForTheDesktopUser)
{
  VELKARO_REQUIRE_ROOT();
  PrivateNetNamespace Network;
  if (!Network.Active() || !Network.AddLinkThatIsUp())
    FAIL() << "no network namespace: " << qPrintable(Network.Error());
  GVfsShareServers Servers(Network);
  auto& [Smb, Dav, Ftp, Nfs, Desktop] = Servers;
  if (const QString Error = Servers.Start(); !Error.isEmpty())
    VELKARO_E2E_SKIP(Error);
  const QString Unwritten = Servers.WriteShareFiles();
  ASSERT_TRUE(Unwritten.isEmpty()) << qPrintable(Unwritten);
  ASSERT_TRUE(Desktop.WriteUserFile(
      QStringLiteral(".config/com.Quenhart.Velkaro4.ini"),
      SettingsFile({{"stSMB", "127.0.0.1", "/" + Smb.ShareNames()[0], 0, true, Smb.User(), Smb.Password()},
                    {"stSMB", "127.0.0.1", "/" + Smb.GuestShareName(), 0, true, {}, {}},
                    {"stWebDav", "127.0.0.1", "", Dav.Port(), true, Dav.User(), Dav.Password()},
                    {"stFTP", "127.0.0.1", "/files", Ftp.Port(), true, Ftp.User(), Ftp.Password()},
                    {"stNFS", "127.0.0.1", Nfs.ExportPath(), 0, false, {}, {}}})));

  const QString Log = Desktop.Home() + QStringLiteral("/velkaro.log");
  std::unique_ptr<QProcess> Program = Desktop.Launch(
      VelkaroProgram::Path(), {}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}}, Log);
  ASSERT_NE(Program, nullptr);
  const QStringList Wanted{"dav.txt", "ftp.txt", "nfs.txt", "smb-guest.txt", "smb-login.txt"};
  QStringList Found;
  const bool All = QTest::qWaitFor(
      [&] {
        QByteArray Out;
        Desktop.Run(QStringLiteral("/usr/bin/find"),
                    {Desktop.GVfsFolder(), "-mindepth", "2", "-maxdepth", "3", "-name", "*.txt", "-printf", "%f\n"}, {},
                    &Out);
        Found = QString::fromUtf8(Out).split(u'\n', Qt::SkipEmptyParts);
        Found.sort();
        return Found == Wanted || Program->state() != QProcess::Running;
      },
      60000);
  EXPECT_TRUE(All && Found == Wanted) << qPrintable(Found.join(u' '));
  ASSERT_EQ(Program->state(), QProcess::Running);
  // The program ends when asked, mounts or not.
  ::kill(pid_t(Program->processId()), SIGTERM);
  EXPECT_TRUE(Program->waitForFinished(20000));
  StopServerProcess(Program);
  if (::testing::Test::HasFailure()) {
    QFile F(Log);
    F.open(QIODevice::ReadOnly);
    ADD_FAILURE() << F.readAll().right(20000).constData();
  }
}
