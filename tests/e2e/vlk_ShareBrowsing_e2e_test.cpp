/*
 * Lists the shares of a real Samba server through GetSMBSharesOfServer and checks the returned
 * text, one path per line. While the listing runs, a second thread scans the command lines in
 * /proc to show that the login does not appear there. The other tests cover a refused login and a
 * server that never answers, where the result has to be empty and the call has to end near its
 * time-out.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "TestEnvironment.h"
#include "core/vlk_ShareBrowsing.h"
#include "harness/SambaServer.h"

// GoogleTest finds this through the argument's type, so it has to be in the global namespace like
// QString and not in the unnamed one below.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Reads every process's command line over and over while it lives, noting whether one
// of them held any of the texts.
class CommandLineWatch
{
public:
  // The lambda copies Texts, since the caller's list may be a temporary that is gone while the
  // thread still runs.
  explicit CommandLineWatch(const QStringList& Texts) : FThread([this, Texts] { Watch(Texts); }) {}
  ~CommandLineWatch() { Stop(); }
  // May be called twice: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing more.
  void Stop()
  {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
  }
  // FSeen is a plain string written by the watching thread, so read it only after Stop has joined
  // that thread.
  QString Seen() const { return FSeen; }
  int Rounds() const { return FRounds; }

private:
  void Watch(const QStringList& Texts)
  {
    while (!FStop) {
      for (const QString& Pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile F(QStringLiteral("/proc/") + Pid + QStringLiteral("/cmdline"));
        if (!F.open(QIODevice::ReadOnly))
          continue;
        const QByteArray Line = F.readAll();
        for (const QString& T : Texts)
          if (Line.contains(T.toUtf8()) && FSeen.isEmpty())
            FSeen = QString::fromUtf8(Line).replace(QChar(0), u' ');
      }
      // Counts complete passes, so that the test can tell an empty result from a watch that never
      // ran.
      ++FRounds;
    }
  }
  std::atomic<bool> FStop{false};
  QString FSeen;
  std::atomic<int> FRounds{0};
  // Declared last because the thread starts in the constructor and uses the members above at once.
  std::thread FThread;
};

class vlk_ShareBrowsing_E2E : public ::testing::Test
{
protected:
  void SetUp() override
  {
    VELKARO_REQUIRE_ROOT();
    if (!QFileInfo(vlk_linux::SmbClient).isFile())
      VELKARO_E2E_SKIP("smbclient is not installed");
    if (!Server.Start())
      VELKARO_E2E_SKIP(Server.Error());
  }

  TNetworkShare Share(const QString& Password) const
  {
    TNetworkShare S;
    S.ShareType = stSMB;
    S.URL = Server.Host();
    S.Port = Server.Port();
    S.Domain = Server.Workgroup();
    S.Username = Server.User();
    S.Password = Password;
    return S;
  }

  TemporaryHome Home;
  SambaServer Server;
};

} // namespace

TEST_F(vlk_ShareBrowsing_E2E, ListsTheUsersTwoSharesWithoutShowingTheLogin)
{
  CommandLineWatch Watch({Server.Password(), Server.User(), Server.Workgroup()});
  QString Paths;
  GetSMBSharesOfServer(Paths, Share(Server.Password()));
  Watch.Stop();
  EXPECT_EQ(Paths, "/backup\n/Team Files\n") << qPrintable(Server.LogText());
  EXPECT_GT(Watch.Rounds(), 0);
  EXPECT_EQ(Watch.Seen(), "") << "a command line showed the login";
  // The authentication file is gone.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList(QDir::Files).isEmpty())
      << qPrintable(QDir(QDir::tempPath()).entryList(QDir::Files).join(' '));
}

TEST_F(vlk_ShareBrowsing_E2E, WrongPasswordListsNothing)
{
  // Filled beforehand to show that the call clears the old text when it finds nothing.
  QString Paths = "stale";
  GetSMBSharesOfServer(Paths, Share(Server.Password() + "x"));
  EXPECT_EQ(Paths, "");
}

TEST_F(vlk_ShareBrowsing_E2E, SilentServerEndsWithinTheTimeOut)
{
  // Takes connections (the kernel completes them) but never says a word.
  QTcpServer Silent;
  ASSERT_TRUE(Silent.listen(QHostAddress::LocalHost, 0));
  TNetworkShare S = Share(Server.Password());
  S.Port = Silent.serverPort();
  QElapsedTimer Took;
  Took.start();
  QString Paths = "stale";
  GetSMBSharesOfServer(Paths, S);
  EXPECT_EQ(Paths, "");
  // The lower bound shows that the time-out ended the call and not an early error; the upper one
  // allows three seconds for ending it.
  EXPECT_GE(Took.elapsed(), vlk_linux::BrowseTimeoutMS - 500);
  EXPECT_LT(Took.elapsed(), vlk_linux::BrowseTimeoutMS + 3000);
}
