/*
 * Starts a throwaway sshd, logs in once by key and once by password, and checks after the server
 * object is gone that its account, folders and process are gone too.
 */
#include <QFile>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>

#include "TestEnvironment.h"
#include "harness/SshdServer.h"

// The harness gives a server that takes the key and the password, and leaves nothing behind.
TEST(SshdServer_E2E, LogsInWithKeyAndPasswordAndCleansUp)
{
  VELKARO_REQUIRE_ROOT();
  QString User, Folder, Home;
  qint64 Pid = 0;
  {
    // The inner block ends the server's life before the last checks, so the names and the process
    // id are copied out first.
    SshdServer Server;
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
    User = Server.User();
    Folder = Server.Folder();
    Home = Server.UserHome();
    Pid = Server.Pid();
    ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello from the server\n"));

    QByteArray Out;
    // An unknown host key fails instead of asking, agent keys stay out, and BatchMode rules out a
    // password prompt, so success proves the key.
    QStringList Args{"-o",
                     "UserKnownHostsFile=" + Server.KnownHostsFile(),
                     "-o",
                     "StrictHostKeyChecking=yes",
                     "-o",
                     "IdentityFile=" + Server.PrivateKeyFile(),
                     "-o",
                     "IdentitiesOnly=yes",
                     "-o",
                     "BatchMode=yes",
                     "-p",
                     QString::number(Server.Port()),
                     "-T",
                     User + "@127.0.0.1",
                     "cat data/hello.txt"};
    EXPECT_EQ(RunHarnessTool("ssh", Args, {}, &Out), 0) << Out.constData() << qPrintable(Server.LogText());
    EXPECT_EQ(Out, "hello from the server\n");

    // Keys are switched off to force the password, which sshpass -e takes from SSHPASS. BatchMode
    // is absent because it would suppress the prompt.
    Args = QStringList{"-e",    "ssh",
                       "-o",    "UserKnownHostsFile=" + Server.KnownHostsFile(),
                       "-o",    "StrictHostKeyChecking=yes",
                       "-o",    "PubkeyAuthentication=no",
                       "-p",    QString::number(Server.Port()),
                       "-T",    User + "@127.0.0.1",
                       "id -un"};
    EXPECT_EQ(RunHarnessTool("sshpass", Args, {}, &Out, 30000, {{"SSHPASS", Server.Password()}}), 0) << Out.constData();
    EXPECT_EQ(Out.trimmed(), User.toUtf8());

    // A wrong password is refused.
    EXPECT_NE(RunHarnessTool("sshpass", Args, {}, &Out, 30000, {{"SSHPASS", "wrong"}}), 0);
  }
  EXPECT_EQ(::getpwnam(User.toUtf8().constData()), nullptr);
  EXPECT_FALSE(QFile::exists(Home));
  EXPECT_FALSE(QFile::exists(Folder));
  // Signal 0 just tests for existence. Process id 0 would mean the test's own group, hence the
  // check above zero.
  EXPECT_TRUE(Pid > 0 && ::kill(pid_t(Pid), 0) != 0);
}
