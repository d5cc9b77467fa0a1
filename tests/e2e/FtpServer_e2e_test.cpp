#include <QFileInfo>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <pwd.h>

#include "TestEnvironment.h"
#include "harness/FtpServer.h"

namespace {

// The server's reply to one command (or to the connection, when Command is empty).
QByteArray Reply(QTcpSocket& S, const QByteArray& Command)
{
  if (!Command.isEmpty())
    S.write(Command + "\r\n");
  QByteArray R;
  while (!R.endsWith('\n') && S.waitForReadyRead(5000))
    R += S.readAll();
  return R;
}

// Logs in on a connection of its own; the reply to the password.
QByteArray LogIn(const FtpServer& Server, const QString& Password)
{
  QTcpSocket S;
  S.connectToHost(QStringLiteral("127.0.0.1"), Server.Port());
  if (!S.waitForConnected(5000) || !Reply(S, {}).startsWith("220"))
    return "no greeting";
  Reply(S, "USER " + Server.User().toUtf8());
  return Reply(S, "PASS " + Password.toUtf8());
}

} // namespace

// The harness gives a server that takes its user's password, refuses another, and leaves
// nothing behind.
TEST(FtpServer_E2E, LogsInWithThePasswordAndCleansUp)
{
  VELKARO_REQUIRE_ROOT();
  QString User, Home;
  quint16 Port = 0;
  {
    FtpServer Server;
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
    User = Server.User();
    Home = Server.UserHome();
    Port = Server.Port();
    EXPECT_TRUE(LogIn(Server, Server.Password()).startsWith("230")) << qPrintable(Server.LogText());
    EXPECT_TRUE(LogIn(Server, QStringLiteral("wrong")).startsWith("530"));
  }
  EXPECT_EQ(::getpwnam(User.toUtf8().constData()), nullptr);
  EXPECT_FALSE(QFileInfo::exists(Home));
  QTcpSocket S;
  S.connectToHost(QStringLiteral("127.0.0.1"), Port);
  EXPECT_FALSE(S.waitForConnected(1000));
}
