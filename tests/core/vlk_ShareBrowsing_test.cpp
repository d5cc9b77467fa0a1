/*
 * Checks how SMB shares and NFS exports are listed for macOS and Linux without starting a real
 * tool. A FakeProcessRunner has to be alive before a listing function is called: it answers by
 * program and arguments, and its call record shows how far the lookup went. Results come back
 * through the QString passed in, one path per line, so several tests fill it with "stale" first to
 * prove that old text is replaced. The Linux parsers are also called directly on tool output,
 * which separates reading a listing from sorting it.
 */
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_ShareBrowsing.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeProcessRunner.h"

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives. Inside the unnamed namespace below it would not be found, and failed
// comparisons would be hard to read.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString SmbUtil = QStringLiteral("/usr/bin/smbutil");
const QString MacPingLost = QStringLiteral("1 packets transmitted, 0 packets received, 100.0% packet loss\n");

// Fields other than URL keep their defaults, so a test has no credentials or port unless it sets
// them.
TNetworkShare Server(const QString& URL)
{
  TNetworkShare S;
  S.URL = URL;
  return S;
}

// Keeps the preference that the NFS listing reads.
struct FastPingSetting
{
  // This initializer runs before the constructor body, so it catches the value from before the
  // change. The destructor puts it back even when a failed ASSERT leaves the test early.
  qint32 Old = Preferences.FastPing;
  explicit FastPingSetting(qint32 Value) { Preferences.FastPing = Value; }
  ~FastPingSetting() { Preferences.FastPing = Old; }
};

} // namespace

TEST(vlk_ShareBrowsing_MacSMB, DiskSharesOfTheListingSorted)
{
  FakeProcessRunner Runner;
  // The reply calls the server NAS, yet the view is set up under //nas.local: the address comes
  // from URL, not from the reply.
  Runner.When(SmbUtil, {"status", "nas.local"}, "Workgroup: HOME\nServer: NAS\n");
  Runner.When(SmbUtil, {"view", "//nas.local"}, ReadFixture("macos/smbutil_view.txt"));
  QString Paths = "stale";
  vlk_macos::GetSMBSharesOfServer(Paths, Server("nas.local"));
  // Inner blanks stay, pipes and printers go, twins differing in case both stay, and the
  // name is what stands before the first "  Disk  ".
  EXPECT_EQ(Paths, "/archive\n/Media Library\n/Public\n/public\n");
}

TEST(vlk_ShareBrowsing_MacSMB, CredentialsNeverOnTheCommandLine)
{
  FakeProcessRunner Runner;
  TNetworkShare S = Server("nas.local");
  S.Domain = "WORK";
  S.Username = "anna";
  S.Password = "s3cret:@/";
  QString Paths;
  vlk_macos::GetSMBSharesOfServer(Paths, S);
  ASSERT_EQ(Runner.CallLines(),
            (QStringList{"/usr/bin/smbutil status nas.local", "/usr/bin/smbutil view //nas.local"}));
  // The search leaves out the tail ":@/" of the password, so a percent-encoded form such as
  // s3cret%3A%40%2F would be caught as well.
  for (const QString& Line : Runner.CallLines())
    for (const char* Secret : {"WORK", "anna", "s3cret"})
      EXPECT_FALSE(Line.contains(QLatin1String(Secret))) << qPrintable(Line);
}

TEST(vlk_ShareBrowsing_MacSMB, StopsEarly)
{
  const struct
  {
    const char* Status;
    const char* View;
    // 1 means that the status reply ended the lookup, 2 that the view ran too. An empty status
    // reply does not stop it.
    int Calls;
  } Cases[] = {
      {"Connection to nas.local timed out\n", "", 1},
      {"nas.local: server is down\n", "", 1},
      {"", " \r\n\t \n", 2},                                       // nothing listed
      {"", "Share  Type  Comments\nIPC$  Pipe  IPC Service\n", 2}, // no disk share
  };
  for (const auto& C : Cases) {
    // A new runner for each case starts the call count at zero.
    FakeProcessRunner Runner;
    Runner.When(SmbUtil, {"status", "nas"}, C.Status);
    Runner.When(SmbUtil, {"view", "//nas"}, C.View);
    QString Paths = "stale";
    vlk_macos::GetSMBSharesOfServer(Paths, Server("nas"));
    EXPECT_EQ(Paths, "") << C.Status << C.View;
    EXPECT_EQ(Runner.Calls().size(), C.Calls) << C.Status << C.View;
  }
  FakeProcessRunner Runner;
  QString Paths = "stale";
  vlk_macos::GetSMBSharesOfServer(Paths, Server(""));
  EXPECT_EQ(Paths, "");
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST(vlk_ShareBrowsing_MacNFS, ExportsAfterAPing)
{
  FastPingSetting Fast(2);
  FakeProcessRunner Runner;
  // The preference value 2 sets both the packet count and the time limit. On macOS "-c 2" is one
  // argument with a blank inside, whereas the Linux call passes "-c" and its number separately.
  Runner.When("/sbin/ping", {"-c 2", "-t 2", "-q", "nas.local"}, ReadFixture("macos/ping_q_partial_loss.txt"));
  Runner.When("/usr/bin/showmount", {"-e", "nas.local"}, ReadFixture("macos/showmount_e.txt"));
  QString Paths;
  vlk_macos::GetNFSExportsOfServer(Paths, Server("nas.local"));
  // The header and an indented line do not begin with "/"; a line without two blanks stays whole.
  EXPECT_EQ(Paths, "/srv/single\n/Users/Shared/Public Files\n/Volumes/Data\n");
}

TEST(vlk_ShareBrowsing_MacNFS, NoAnswerNoListing)
{
  FastPingSetting Fast(1);
  FakeProcessRunner Runner;
  Runner.When("/sbin/ping", {"-c 1", "-t 1", "-q", "nas"}, MacPingLost, 2);
  QString Paths = "stale";
  vlk_macos::GetNFSExportsOfServer(Paths, Server("nas"));
  EXPECT_EQ(Paths, "");
  EXPECT_EQ(Runner.Calls().size(), 1) << qPrintable(Runner.CallLines().join('\n'));
}

TEST(vlk_ShareBrowsing_LinuxParsers, SmbClientGrepableListing)
{
  // The parser keeps the order of the listing, with "/second" before "/Second". Sorting happens
  // later, in GetSMBSharesOfServer, as PortAndListing shows with the same fixture.
  EXPECT_EQ(vlk_linux::SmbClientDiskShares(ReadFixture("linux/smbclient_g_L.txt")),
            (QStringList{"/Data Share", "/second", "/Second", "/print$"}));
  // An error report lists nothing.
  EXPECT_TRUE(vlk_linux::SmbClientDiskShares("session setup failed: NT_STATUS_LOGON_FAILURE\n").isEmpty());
}

TEST(vlk_ShareBrowsing_LinuxParsers, ShowmountListing)
{
  // The longest path has one blank before its clients; blanks inside a path stay.
  EXPECT_EQ(vlk_linux::ShowmountExports(ReadFixture("linux/showmount_e.txt")),
            (QStringList{"/srv/a", "/srv/with  blanks", "/export/longest/path", "/srv/bare"}));
  EXPECT_TRUE(vlk_linux::ShowmountExports("clnt_create: RPC: Unable to receive\n").isEmpty());
}

namespace {

// What smbclient was given: its arguments, environment, and the authentication file's
// content and permissions while it ran.
struct SmbClientCall
{
  QStringList Arguments;
  QMap<QString, QString> Environment;
  // Has to be read while the fake tool runs, because the file is gone once the listing function
  // returns.
  QByteArray AuthContent;
  QFile::Permissions AuthPerms;
  QString AuthFile;
  int TimeoutMS = 0;
};

// Runs one listing against a fake smbclient that prints Output and ends with ExitCode, and returns
// what the tool was given. The listing itself arrives in Paths. Starting more or fewer than one
// process fails the test.
SmbClientCall BrowseSMB(const TNetworkShare& Share, QString& Paths, const QString& Output = QString(), int ExitCode = 0)
{
  SmbClientCall Seen;
  FakeProcessRunner Runner;
  // The handler captures Seen, Output and ExitCode by reference. Runner is declared after Seen and
  // therefore destroyed before it.
  Runner.SetHandler([&](const FakeProcessRunner::Call& C, ProcessResult& R) {
    if (C.Program != vlk_linux::SmbClient)
      return false;
    Seen.Arguments = C.Arguments;
    Seen.Environment = C.Environment;
    Seen.TimeoutMS = C.TimeoutMS;
    const qsizetype A = C.Arguments.indexOf("-A");
    if (A >= 0) {
      // value() gives an empty string if "-A" is the last argument, where operator[] would read
      // past the end.
      Seen.AuthFile = C.Arguments.value(A + 1);
      QFile F(Seen.AuthFile);
      if (F.open(QIODevice::ReadOnly))
        Seen.AuthContent = F.readAll();
      Seen.AuthPerms = F.permissions();
    }
    R.Started = true;
    R.ExitCode = ExitCode;
    R.Output = Output;
    return true;
  });
  vlk_linux::GetSMBSharesOfServer(Paths, Share);
  EXPECT_EQ(Runner.Calls().size(), 1);
  return Seen;
}

} // namespace

TEST(vlk_ShareBrowsing_LinuxSMB, CredentialsTravelOutsideTheCommandLine)
{
  TemporaryHome Home;
  // An empty password adds "-N", which stops the prompt; a user or a domain adds "-A" with the
  // authentication file, shown here as "*". For WORK and anna with a password there is no "-N",
  // the file names both, and the password travels in PASSWD. The " lead" row has neither user nor
  // domain, so no option is added and the leading blank must survive.
  const struct
  {
    const char *Domain, *User, *Password;
    QStringList Arguments;
    QByteArray Auth;
  } Cases[] = {
      {"", "", "", {"-L", "//nas", "-g", "-N"}, ""},
      {"WORK", "anna", "p@ss:w/rd x", {"-L", "//nas", "-g", "-A", "*"}, "username = anna\ndomain = WORK\n"},
      {"", "anna", "", {"-L", "//nas", "-g", "-N", "-A", "*"}, "username = anna\n"},
      {"WORK", "", "pw", {"-L", "//nas", "-g", "-A", "*"}, "domain = WORK\n"},
      {"", "", " lead", {"-L", "//nas", "-g"}, ""},
  };
  for (const auto& C : Cases) {
    TNetworkShare S = Server("nas");
    S.Domain = C.Domain;
    S.Username = C.User;
    S.Password = C.Password;
    QString Paths;
    const SmbClientCall Seen = BrowseSMB(S, Paths);
    QStringList Args = Seen.Arguments;
    // The real path is swapped for "*" so that the table need not know the file's name.
    if (!Seen.AuthFile.isEmpty())
      Args.replace(Args.indexOf(Seen.AuthFile), "*");
    EXPECT_EQ(Args, C.Arguments) << C.User;
    EXPECT_EQ(Seen.AuthContent, C.Auth) << C.User;
    if (!Seen.AuthFile.isEmpty()) {
      // Qt reports the current user's rights next to the owner's. With those bits masked out,
      // exactly owner read and write must remain, so a right for group or others fails here.
      EXPECT_EQ(Seen.AuthPerms & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
      EXPECT_FALSE(QFileInfo::exists(Seen.AuthFile)) << "the authentication file is left behind";
    }
    EXPECT_EQ(Seen.Environment.value("PASSWD"), QString(C.Password)) << C.User;
    // value() above cannot tell an unset variable from an empty one. An empty password must leave
    // PASSWD unset.
    EXPECT_EQ(Seen.Environment.contains("PASSWD"), C.Password[0] != 0) << C.User;
    // Also fails if the handler never saw smbclient, since the field starts at 0.
    EXPECT_GT(Seen.TimeoutMS, 0);
  }
}

TEST(vlk_ShareBrowsing_LinuxSMB, PortAndListing)
{
  TNetworkShare S = Server("127.0.0.1");
  S.Port = 4455;
  QString Paths;
  const SmbClientCall Seen = BrowseSMB(S, Paths, ReadFixture("linux/smbclient_g_L.txt"));
  // The port goes into its own option and stays out of the address.
  EXPECT_EQ(Seen.Arguments, (QStringList{"-L", "//127.0.0.1", "-g", "-p", "4455", "-N"}));
  // Names that differ only in case sort with the capital first, so "/Second" moves ahead of
  // "/second", the reverse of the parser's order.
  EXPECT_EQ(Paths, "/Data Share\n/print$\n/Second\n/second\n");
}

TEST(vlk_ShareBrowsing_LinuxSMB, NothingFromAStoppedToolOrBadInput)
{
  QString Paths = "stale";
  // Stopped at the time-out: whatever it printed so far is not trusted.
  BrowseSMB(Server("nas"), Paths, "Disk|Data Share|\nDisk|seco", -1);
  // Even "Data Share", whose line was complete, is dropped along with the half-printed "seco".
  EXPECT_EQ(Paths, "");

  FakeProcessRunner Runner;
  for (const TNetworkShare& S : {Server(""), [] {
                                   TNetworkShare S = Server("nas");
                                   S.Username = "anna\npassword = x"; // would add a line to the file
                                   return S;
                                 }()}) {
    Paths = "stale";
    vlk_linux::GetSMBSharesOfServer(Paths, S);
    EXPECT_EQ(Paths, "");
  }
  // Both inputs are refused before a process starts, so neither reaches smbclient.
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

TEST(vlk_ShareBrowsing_LinuxNFS, PingThenShowmount)
{
  FastPingSetting Fast(1);
  {
    FakeProcessRunner Runner;
    // "--" ends the options, so a server name that begins with "-" cannot be taken for one.
    Runner.When("/usr/bin/ping", {"-c", "1", "-w", "1", "-q", "--", "nfs.local"},
                "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n");
    Runner.When(vlk_linux::Showmount, {"-e", "--", "nfs.local"}, ReadFixture("linux/showmount_e.txt"));
    QString Paths;
    vlk_linux::GetNFSExportsOfServer(Paths, Server("nfs.local"));
    EXPECT_EQ(Paths, "/export/longest/path\n/srv/a\n/srv/bare\n/srv/with  blanks\n");
    ASSERT_EQ(Runner.Calls().size(), 2);
    EXPECT_GT(Runner.Calls()[1].TimeoutMS, 0);
  }
  {
    FakeProcessRunner Runner;
    // The default answers whatever program is started, so a showmount call would succeed in
    // running and show up in the count below.
    Runner.SetDefault("1 packets transmitted, 0 received, 100% packet loss, time 0ms\n", 1);
    QString Paths = "stale";
    vlk_linux::GetNFSExportsOfServer(Paths, Server("nfs.local"));
    EXPECT_EQ(Paths, "");
    EXPECT_EQ(Runner.Calls().size(), 1) << "showmount ran without an answer to the ping";
  }
}
