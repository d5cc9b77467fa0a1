/*
 * Runs the sshfs mount and the ssh session of TMountThread and checks the report text, the
 * commands, the script files and the password pipe they produce. The fakes in the fixture stand in
 * for process runs, detached starts, the mount table, the log and the terminal, so the tests read
 * back what would have been started. A share is filled in, a helper runs one route in the calling
 * thread, and the returned text is then compared together with the recorded calls. Session tests
 * also look at files in a temporary home, and the password case needs a second thread to read the
 * pipe while the route writes it.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "fakes/FakeMounting.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeProcessRunner.h"
#include "platform/PlatformPaths.h"

namespace {

// Home is declared first, so it is built before the fakes and destroyed after them.
class SSHTest : public ::testing::Test
{
protected:
  TemporaryHome Home;
  FakeProcessRunner Runner;
  FakeProcessStarter Starter;
  FakeMountTable Table;
  FakeSystemLog Log;
  FakeTerminalLauncher Terminal;

  // Set from the terminal callback when a password pipe exists; the test must wait on it before it
  // looks at the bytes read.
  QThread* ReaderThread = nullptr;

  QString Custom() const { return Home.Path() + QStringLiteral("/Mounts"); }
  QString Work() const { return Home.Path() + QStringLiteral("/tmp"); }

  // A share without a password, which leads to the key route. Tests change their own copy, so an
  // edit in one case doesn't reach the next.
  TNetworkShare SSHFSShare() const
  {
    TNetworkShare S;
    S.MenuTitle = QStringLiteral("Files");
    S.ShareType = stSSHFS;
    S.URL = QStringLiteral("NAS.local");
    S.Port = 22;
    S.Username = QStringLiteral("me");
    S.RemotePath = QStringLiteral("/volume1/photos");
    S.CustomMountPath = Custom();
    return S;
  }

  // Calls MountSSHFS directly on a thread object that is not started, so the route has finished
  // when the report is returned. Each call uses a new object; only the fakes carry state from one
  // call to the next.
  QString SSHFS(const TNetworkShare& S, TToolForm Form)
  {
    TMountThread T(true);
    T.Share = S;
    T.ToolForm = Form;
    T.SSHPassDir = QStringLiteral("/opt/tools/");
    QString Result;
    T.MountSSHFS(Result);
    return Result;
  }

  // The session counterpart of SSHFS(). The terminal callback runs inside this call, which is why
  // a test has to install it beforehand.
  QString Session(const TNetworkShare& S, TToolForm Form = TToolForm::Linux)
  {
    TMountThread T(true);
    T.Share = S;
    T.ToolForm = Form;
    T.SSHPassDir = QStringLiteral("/opt/tools/");
    T.SessionPipeWaitMS = 3000;
    QString Result;
    T.OpenSSHSession(Result);
    return Result;
  }
};

using vlk_MountThread_SSHFS = SSHTest;
using vlk_MountThread_SSHSession = SSHTest;

// Reads the pipe as sshpass would, once the terminal runs the script.
QByteArray ReadPipe(const QString& Path)
{
  // Opening a FIFO for reading blocks until a writer opens it too, so this must not run in the
  // thread that is to write the password.
  const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY);
  // A text instead of empty data makes a missing pipe show up in the comparison.
  if (Fd < 0)
    return "no pipe";
  QByteArray Data;
  char Buf[256];
  // read() returns 0 once the writer has closed its end, so the loop collects everything written,
  // however many pieces it arrives in.
  for (ssize_t N; (N = ::read(Fd, Buf, sizeof Buf)) > 0;)
    Data.append(Buf, N);
  ::close(Fd);
  return Data;
}

} // namespace

TEST_F(vlk_MountThread_SSHFS, KeyRouteCommands)
{
  // The route is given the path of the installed tool, so the test depends on that file being
  // present, although the runs themselves go to the fake.
  const QString Tool = PlatformPaths::SSHFS();
  if (!QFileInfo(Tool).isFile())
    GTEST_SKIP() << "sshfs is not installed";
  // The two lines come back in the report as one item: the second is indented by two blanks and
  // the final line break is gone.
  Runner.When(Tool, {"-V"}, "SSHFS version 3.7.3\nFUSE library version 3.14.0\n");
  struct Case
  {
    const char* Name;
    TToolForm Form;
    std::function<void(TNetworkShare&)> Edit;
    QString Command; // %M: mount folder
  };
  // The options follow the port after one blank even when they are empty, so a plain command ends
  // in "-p 22 ". On macOS " -o volname=..." is added to that, which gives the two blanks in "-p 22
  // -o volname".
  const Case Cases[] = {
      {"linux", TToolForm::Linux, [](TNetworkShare&) {},
       "\"" + Tool + "\" \"me@NAS.local:/volume1/photos/\" \"%M/volume1_photos (NAS.local)\" -p 22 "},
      {"linux with options, empty path", TToolForm::Linux,
       [](TNetworkShare& S) {
         // An empty remote path becomes "/" in the address, and the mount folder takes the type
         // name SSHFS instead of a path.
         S.RemotePath = "";
         S.CMDOptions = "-o reconnect";
         S.Port = 2222;
       },
       "\"" + Tool + "\" \"me@NAS.local:/\" \"%M/SSHFS (NAS.local)\" -p 2222 -o reconnect"},
      {"macos volume name", TToolForm::MacOS, [](TNetworkShare&) {},
       "\"" + Tool +
           "\" \"me@NAS.local:/volume1/photos/\" \"%M/volume1_photos (NAS.local)\" -p 22  -o volname=\"NAS photos\""},
      {"macos address, no path", TToolForm::MacOS,
       [](TNetworkShare& S) {
         // An address is kept whole as the volume name. Cutting at the first dot, as NAS.local
         // becomes NAS, would leave only "192".
         S.URL = "192.168.1.20";
         S.RemotePath = "";
       },
       "\"" + Tool + "\" \"me@192.168.1.20:/\" \"%M/SSHFS (192.168.1.20)\" -p 22  -o volname=\"192.168.1.20\""},
      {"macos own volume name", TToolForm::MacOS,
       [](TNetworkShare& S) {
         // A volume name in the user's own options is recognised in any letter case here, and no
         // second one is added.
         S.CMDOptions = "-o VolName=Backup";
         S.RemotePath = "home/data";
       },
       "\"" + Tool + "\" \"me@NAS.local:/home/data/\" \"%M/home_data (NAS.local)\" -p 22 -o VolName=Backup"},
      {"quoting", TToolForm::Linux,
       [](TNetworkShare& S) {
         // Inside double quotes sh still interprets the double quote, the dollar sign, the
         // backtick and the backslash, so each gets a backslash in the command. The "User:" line
         // of the report shows the name unescaped.
         S.Username = "a\"$`\\b";
         S.RemotePath = "/x $y";
       },
       "\"" + Tool + "\" \"a\\\"\\$\\`\\\\b@NAS.local:/x \\$y/\" \"%M/x \\$y (NAS.local)\" -p 22 "},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = SSHFSShare();
    C.Edit(S);
    // Only the recorded calls go; the version answer set before the loop must still serve every
    // case.
    Runner.ClearCalls();
    const QString Result = SSHFS(S, C.Form);
    QString Command = C.Command;
    Command.replace("%M", Custom());
    EXPECT_EQ(Result, "Attempting to mount an SSHFS connection\n- Server: " + S.URL + "\n  User: " + S.Username +
                          "\n  Authentication: SSH keys\n- SSHFS version 3.7.3\n  FUSE library version 3.14.0"
                          "\n- Relying on SSH keys being installed on server, or manual password entry\n- CMD: " +
                          Command)
        << C.Name;
    // Stops the test before Calls()[1] is read from a shorter list. The two calls are the version
    // query and the mount.
    ASSERT_EQ(Runner.Calls().size(), 2) << C.Name;
    EXPECT_EQ(Runner.Calls()[1].Program, "sh");
    EXPECT_EQ(Runner.Calls()[1].Arguments, QStringList({"-c", Command})) << C.Name;
  }
  // The key route uses the runner for both tool forms; nothing is started detached.
  EXPECT_TRUE(Starter.Started().isEmpty());

  // Output is appended; a failing sshfs says so.
  Runner.WhenContains("-c", "remote host has disconnected\n", 1);
  // The tool's output keeps its own line break and the error item begins with another, hence the
  // empty line between them in the expected text.
  const QString Result = SSHFS(SSHFSShare(), TToolForm::Linux);
  EXPECT_TRUE(
      Result.endsWith(" -p 22 \n- remote host has disconnected\n\n- ERROR: SSHFS mount failed (sshfs exit status 1)"))
      << qPrintable(Result);
}

// With a password Linux runs sshfs through the runner and waits for its exit code, while macOS
// starts sshpass detached. In both, the password travels in the SSHPASS variable and not in the
// arguments.
TEST_F(vlk_MountThread_SSHFS, PasswordRoutes)
{
  const QString Tool = PlatformPaths::SSHFS();
  if (!QFileInfo(Tool).isFile())
    GTEST_SKIP() << "sshfs is not installed";
  TNetworkShare S = SSHFSShare();
  S.UseLogin = false; // a stored password counts all the same
  // Holds a blank, a quote, dollar signs and a non-ASCII letter, which would suffer if the
  // password passed through a shell or a wrong encoding.
  S.Password = "pa$$ \"w\u00F6rd.x";
  // The double blank stays in the shown command but must not produce an empty word in the argument
  // list.
  S.CMDOptions = "-o reconnect  -o ServerAliveInterval=15";
  const QString Folder = Custom() + "/volume1_photos (NAS.local)";

  QString Result = SSHFS(S, TToolForm::Linux);
  const QString Head = "Attempting to mount an SSHFS connection\n- Server: NAS.local\n  User: me"
                       "\n  Authentication: Password\n- ";
  EXPECT_TRUE(Result.startsWith(Head)) << qPrintable(Result);
  EXPECT_TRUE(
      Result.endsWith("\n- WARNING: Using SSHPASS to login with password which is NOT SECURE!\n\"" + Tool +
                      "\" \"me@NAS.local:/volume1/photos/\" \"" + Folder +
                      "\" -p 22 -o reconnect  -o ServerAliveInterval=15 -o ssh_command=\"/opt/tools/sshpass -e ssh\""))
      << qPrintable(Result);
  EXPECT_FALSE(Result.contains(S.Password));
  const auto Call = Runner.Calls().last();
  EXPECT_EQ(Call.Program, Tool);
  // Target, folder, "-p" and "22" make four, the two user options four more, and "-o" with the ssh
  // command the last two. The report shows that command without its "-E" log file.
  ASSERT_EQ(Call.Arguments.size(), 10);
  EXPECT_EQ(Call.Arguments.mid(0, 9), QStringList({"me@NAS.local:/volume1/photos/", Folder, "-p", "22", "-o",
                                                   "reconnect", "-o", "ServerAliveInterval=15", "-o"}));
  // ssh writes its own messages to a private file, which is gone afterwards.
  const QString Prefix = "ssh_command=/opt/tools/sshpass -e ssh -E ";
  ASSERT_TRUE(Call.Arguments[9].startsWith(Prefix)) << qPrintable(Call.Arguments[9]);
  const QString SSHLog = Call.Arguments[9].mid(Prefix.size());
  EXPECT_TRUE(SSHLog.endsWith("/ssh.log"));
  // The whole folder around the log must be gone, not just the file.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(SSHLog).path()));
  // Comparing the complete map also shows that no other variable is handed over.
  EXPECT_EQ(Call.Environment, (QMap<QString, QString>{{"SSHPASS", S.Password}}));

  // A failed login: sshfs says 1, ssh says why.
  Runner.SetHandler([](const FakeProcessRunner::Call& C, ProcessResult& R) {
    const QString Arg = C.Arguments.value(9);
    if (!Arg.contains(" -E "))
      return false;
    QFile Log(Arg.mid(Arg.indexOf(" -E ") + 4));
    if (Log.open(QIODevice::WriteOnly))
      Log.write("Permission denied, please try again.\n");
    R.Started = true;
    R.ExitCode = 1;
    return true;
  });
  // Built by hand because the helper returns only the text, and FailureReason has to be read from
  // the object.
  TMountThread T(true);
  T.Share = S;
  T.ToolForm = TToolForm::Linux;
  T.SSHPassDir = QStringLiteral("/opt/tools/");
  T.MountSSHFS(Result);
  EXPECT_TRUE(Result.endsWith("\n- ERROR: SSHFS mount failed (sshfs exit status 1): Wrong password"
                              "\n  ssh: Permission denied, please try again."))
      << qPrintable(Result);
  EXPECT_EQ(T.FailureReason, "Wrong password");
  // Without this the handler would go on answering and the rule set next would not be reached.
  Runner.SetHandler({});

  // No log is written this time, so the message ends after the exit status, with no reason behind
  // it.
  Runner.WhenContains("ssh_command", "", 1);
  Result = SSHFS(S, TToolForm::Linux);
  EXPECT_TRUE(Result.endsWith("\n- ERROR: SSHFS mount failed (sshfs exit status 1)")) << qPrintable(Result);

  // macOS: sshfs in the foreground under a detached sshpass.
  Result = SSHFS(S, TToolForm::MacOS);
  EXPECT_TRUE(Result.endsWith("\n\"/opt/tools/sshpass\" -e " + Tool + " -f \"me@NAS.local:/volume1/photos/\" \"" +
                              Folder + "\" -p 22 -o reconnect  -o ServerAliveInterval=15 -o volname=\"NAS photos\""))
      << qPrintable(Result);
  // A single start also shows that none of the Linux runs above used the detached starter.
  ASSERT_EQ(Starter.Started().size(), 1);
  const auto Start = Starter.Started()[0];
  EXPECT_EQ(Start.Program, "/opt/tools/sshpass");
  // The quotes around the volume name belong to the shown text only: no shell takes part, so they
  // would end up in the name.
  EXPECT_EQ(Start.Arguments, QStringList({"-e", Tool, "-f", "me@NAS.local:/volume1/photos/", Folder, "-p", "22", "-o",
                                          "reconnect", "-o", "ServerAliveInterval=15", "-o", "volname=NAS photos"}));
  EXPECT_EQ(Start.Environment.value("SSHPASS"), S.Password);
  Starter.Succeeds = false;
  Result = SSHFS(S, TToolForm::MacOS);
  EXPECT_TRUE(Result.endsWith("\n- ERROR: SSHFS mount failed (sshpass could not be started)"));
}

// Known messages are reduced to a short reason, an unknown one is passed on without its line
// break, and blanks alone give an empty reason.
TEST(vlk_MountThread_SSHFSReason, FromSSHsOwnMessages)
{
  const struct
  {
    const char* Messages;
    const char* Reason;
  } Cases[] = {
      {"Permission denied, please try again.\n", "Wrong password"},
      {"No ED25519 host key is known for [127.0.0.1]:2222 and you have requested strict checking.\n"
       "Host key verification failed.\n",
       "Unknown or changed host key"},
      {"ssh: connect to host 127.0.0.1 port 1: Connection refused\n", "Connection refused"},
      {"ssh: Could not resolve hostname nas.invalid: Name or service not known\n",
       "ssh: Could not resolve hostname nas.invalid: Name or service not known"},
      {"  \n", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SSHFailureReason(QString::fromUtf8(Case.Messages)), QString::fromUtf8(Case.Reason)) << Case.Messages;
}

// sshfs splits its ssh command at blanks and its options at commas, both with backslash
// escapes: a path with either stays one word.
TEST(vlk_MountThread_SSHFSReason, SSHCommandWords)
{
  EXPECT_EQ(SSHCommandWord("/usr/bin/sshpass"), "/usr/bin/sshpass");
  // The blank needs one backslash for the command split, and the option split needs that backslash
  // doubled, so two precede the blank. A comma matters only to the option split and gets one; a
  // literal backslash is doubled twice, making four.
  EXPECT_EQ(SSHCommandWord("/opt/My Tools/sshpass"), "/opt/My\\\\ Tools/sshpass");
  EXPECT_EQ(SSHCommandWord("/tmp/a,b"), "/tmp/a\\,b");
  EXPECT_EQ(SSHCommandWord("/tmp/a\\b"), "/tmp/a\\\\\\\\b");
}

TEST_F(vlk_MountThread_SSHFS, MissingUserAndMountFolder)
{
  if (!QFileInfo(PlatformPaths::SSHFS()).isFile())
    GTEST_SKIP() << "sshfs is not installed";
  TNetworkShare S = SSHFSShare();
  // A name made only of blanks counts as missing, and the refusal comes before even the version
  // query.
  S.Username = "  ";
  EXPECT_TRUE(
      SSHFS(S, TToolForm::Linux).endsWith("\n  Authentication: SSH keys\n- ERROR: Username missing (required)"));
  EXPECT_TRUE(Runner.Calls().isEmpty());
  // Without a mount folder the command is still run, with an empty mount path.
  S = SSHFSShare();
  S.CustomMountPath.clear();
  const QString Result = SSHFS(S, TToolForm::Linux);
  EXPECT_TRUE(Result.contains(":/volume1/photos/\" \"\" -p 22 ")) << qPrintable(Result);
}

// Follows a session from the share to the files it leaves: the script name, the script text, its
// mode, and the pipe that exists only while the password is being handed over.
TEST_F(vlk_MountThread_SSHSession, ScriptsPipesAndCleanUp)
{
  struct Case
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Edit;
    QString ScriptName;
    QString SSHLine;
    QString Result;
  };
  // The password route is also recognised by this beginning further down, so the pipe's content is
  // compared only where a pipe is expected.
  const QString Pass = "\"/opt/tools/sshpass\" -f \"%W/" + SessionScriptPrefix;
  const Case Cases[] = {
      {"password", [](TNetworkShare&) {}, "nas-01",
       Pass + "nas-01.pipe\" ssh -o StrictHostKeyChecking=accept-new \"me\"@\"nas-01\" -p 22",
       "Attempt to open an SSH connection to \"nas-01\" as user \"me\""},
      {"login without password", [](TNetworkShare& S) { S.Password.clear(); }, "nas-01",
       "/usr/bin/ssh \"me\"@\"nas-01\" -p 22", "Attempt to open an SSH connection to \"nas-01\" as user \"me\""},
      {"no login",
       [](TNetworkShare& S) {
         S.UseLogin = false;
         S.Username.clear();
         S.URL = "192.168.1.20";
         S.Port = 2222;
       },
       "192.168.1.20", "/usr/bin/ssh \"192.168.1.20\" -p 2222",
       "Attempt to open an SSH connection to \"192.168.1.20\""},
      {"odd server name",
       [](TNetworkShare& S) {
         // Blank, dollar sign and parentheses drop out of the file name, giving "mynasid", while
         // the ssh line keeps the full name and escapes the dollar sign.
         S.URL = "my nas$(id)";
         S.Password.clear();
       },
       "mynasid", "/usr/bin/ssh \"me\"@\"my nas\\$(id)\" -p 22",
       "Attempt to open an SSH connection to \"my nas$(id)\" as user \"me\""},
      {"non-ASCII server",
       [](TNetworkShare& S) {
         // None of these letters may stay in a file name, so the script gets a numbered name
         // instead.
         S.URL = "\u00E9\u00E8";
         S.UseLogin = false;
       },
       "TMP00000.tmp", "/usr/bin/ssh \"\u00E9\u00E8\" -p 22",
       "Attempt to open an SSH connection to \"\u00E9\u00E8\" as user \"me\""},
  };
  for (const Case& C : Cases) {
    TNetworkShare S;
    S.ShareType = stSSH;
    S.URL = "nas-01";
    S.Port = 22;
    S.UseLogin = true;
    S.Username = "me";
    S.Password = "pa$$ \"w\u00F6rd";
    C.Edit(S);
    Terminal.Launches.clear();
    QByteArray FromPipe;
    QFile::Permissions PipePerms;
    // Runs while the launch is in progress, the moment at which both the script and the pipe
    // exist.
    Terminal.OnRun = [&](const QString& Script) {
      const QString Pipe = Script + ".pipe";
      if (QFileInfo::exists(Pipe)) {
        struct stat St;
        ::lstat(QFile::encodeName(Pipe).constData(), &St);
        PipePerms = QFileInfo(Pipe).permissions();
        EXPECT_TRUE(S_ISFIFO(St.st_mode));
        EXPECT_EQ(St.st_mode & 0777, 0600u);
        // sshpass reads the pipe after the terminal has started.
        auto* Reader = QThread::create([&FromPipe, Pipe] { FromPipe = ReadPipe(Pipe); });
        Reader->start();
        QObject::connect(Reader, &QThread::finished, Reader, &QObject::deleteLater);
        ReaderThread = Reader;
      }
    };
    // A pointer left from the previous case would otherwise be waited on.
    ReaderThread = nullptr;
    EXPECT_EQ(Session(S), C.Result) << C.Name;
    // The session may return before the reader has stored its bytes, so FromPipe must not be
    // compared before the thread has ended.
    if (ReaderThread)
      ReaderThread->wait(5000);
    ASSERT_EQ(Terminal.Launches.size(), 1) << C.Name;
    const auto L = Terminal.Launches[0];
    const QString Script = Work() + "/" + SessionScriptPrefix + C.ScriptName;
    EXPECT_EQ(L.Script, Script) << C.Name;
    QString Line = C.SSHLine;
    Line.replace("%W", Work());
    // The script deletes itself before it starts ssh, so the file name doesn't outlive the launch
    // in real use.
    EXPECT_EQ(QString::fromUtf8(L.Content), "#!/bin/bash\nclear\nrm \"" + ShellQuoted(Script) + "\"\n" + Line + "\n")
        << C.Name;
    // The owner's execute bit must be set, and the three group and other bits in the mask must be
    // clear.
    EXPECT_EQ(L.Permissions & (QFile::ExeOwner | QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::ExeOwner)
        << C.Name;
    if (C.SSHLine.startsWith(Pass)) {
      EXPECT_EQ(FromPipe, S.Password.toUtf8() + "\n") << C.Name;
    }
    EXPECT_FALSE(QFileInfo::exists(Script + ".pipe")) << C.Name;
    // The fake terminal doesn't execute the "rm" line, so the test removes the script; several
    // cases share the name nas-01.
    QFile::remove(Script);
  }
}

TEST_F(vlk_MountThread_SSHSession, CleanUpRemovesOnlyOwnScripts)
{
  QDir().mkpath(Work());
  // Only names with both the prefix and the numbered form are swept. The other list breaks one
  // condition at a time: no prefix, or a prefix followed by a server name.
  const QStringList Mine{SessionScriptPrefix + "TMP00002.tmp", SessionScriptPrefix + "TMP00007.tmp"};
  const QStringList Others{"notes.tmp", "TMP00001.tmp", SessionScriptPrefix + "nas-01", "keep.txt"};
  for (const QString& N : Mine + Others) {
    QFile F(Work() + "/" + N);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  }
  TNetworkShare S;
  S.ShareType = stSSH;
  // Leaves nothing usable for a file name, so the session itself takes a numbered script, here
  // number 00000.
  S.URL = "\u00FC";
  S.Port = 22;
  Session(S);
  for (const QString& N : Mine)
    EXPECT_FALSE(QFileInfo::exists(Work() + "/" + N)) << qPrintable(N);
  for (const QString& N : Others)
    EXPECT_TRUE(QFileInfo::exists(Work() + "/" + N)) << qPrintable(N);
  // The fresh script, not yet run by the terminal, stays.
  ASSERT_EQ(Terminal.Launches.size(), 1);
  EXPECT_EQ(Terminal.Launches[0].Script, Work() + "/" + SessionScriptPrefix + "TMP00000.tmp");
  EXPECT_TRUE(QFileInfo::exists(Terminal.Launches[0].Script));
}

TEST_F(vlk_MountThread_SSHSession, PipeIsOnlyOurFIFO)
{
  QDir().mkpath(Work());
  const QString Script = Work() + "/" + SessionScriptPrefix + "nas";
  // A regular file in the pipe's place is neither written to nor removed.
  {
    QFile F(Script + ".pipe");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("user data");
  }
  TNetworkShare S;
  S.ShareType = stSSH;
  S.URL = "nas";
  S.Port = 22;
  S.UseLogin = true;
  S.Username = "me";
  S.Password = "secret";
  Session(S);
  QFile F(Script + ".pipe");
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), "user data");
  ASSERT_EQ(Terminal.Launches.size(), 1);
  // With the pipe's name occupied, the session falls back to plain ssh without sshpass.
  EXPECT_TRUE(Terminal.Launches[0].Content.endsWith("\n/usr/bin/ssh \"me\"@\"nas\" -p 22\n"))
      << Terminal.Launches[0].Content.constData();
  // Frees the name so that the second session can create its pipe there.
  F.close();
  F.remove();

  // Without a terminal nobody will read the pipe: it goes at once.
  Terminal.Succeeds = false;
  Session(S);
  EXPECT_FALSE(QFileInfo::exists(Script + ".pipe"));
  // The fake counts the failed launch as well, so the two sessions give two entries.
  EXPECT_EQ(Terminal.Launches.size(), 2);
}

// For the macOS form the script is handed over by osascript through the runner, with every
// statement as its own "-e" argument, and the terminal launcher stays unused.
TEST_F(vlk_MountThread_SSHSession, MacOSTerminalStatements)
{
  TNetworkShare S;
  S.ShareType = stSSH;
  S.URL = "nas";
  S.Port = 22;
  EXPECT_EQ(Session(S, TToolForm::MacOS), "Attempt to open an SSH connection to \"nas\"");
  EXPECT_TRUE(Terminal.Launches.isEmpty());
  ASSERT_EQ(Runner.Calls().size(), 1);
  const QString Script = Work() + "/" + SessionScriptPrefix + "nas";
  EXPECT_EQ(Runner.Calls()[0].Program, "osascript");
  EXPECT_EQ(Runner.Calls()[0].Arguments,
            QStringList({"-e", "tell application \"Terminal\"", "-e", "if it is running then", "-e",
                         "tell application \"Terminal\"", "-e", "do script", "-e", "end tell", "-e", "end if", "-e",
                         "activate", "-e", "set currentTab to do script \"" + Script + "\" in front window", "-e",
                         "end tell"}));
}

// The session script names user, server and password pipe: it is owner-only from its
// creation on, whatever the umask, and one that cannot be written in full is neither left
// behind nor handed to the terminal.
TEST_F(vlk_MountThread_SSHSession, ScriptIsOwnerOnlyFromItsCreation)
{
  // With no umask, the mode given at creation is the mode the file gets, so a wider one would be
  // visible.
  const mode_t OldMask = ::umask(0);
  // Restores the mask when an ASSERT leaves the test early, too; it applies to the whole process.
  auto RestoreMask = qScopeGuard([&] { ::umask(OldMask); });
  TNetworkShare S;
  S.ShareType = stSSH;
  S.URL = "nas";
  S.Port = 22;
  S.UseLogin = true;
  S.Username = "me";
  const QString Script = Work() + "/" + SessionScriptPrefix + "nas";

  // A full disk: no byte of the script can be written.
  rlimit Old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
  // Only the soft limit drops to 0; with the hard limit kept, it can be raised again. SIGXFSZ is
  // ignored before the limit is set because its default action ends the process; ignored, the
  // write just fails.
  const rlimit Full{0, Old.rlim_max};
  ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Full), 0);
  // The limit covers every regular file the process writes, so nothing but the session runs under
  // it and it is lifted before the checks.
  Session(S);
  ::setrlimit(RLIMIT_FSIZE, &Old);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_TRUE(Terminal.Launches.isEmpty());
  struct stat St
  {
  };
  if (::lstat(QFile::encodeName(Script).constData(), &St) == 0) {
    ADD_FAILURE() << "a script that could not be written was left behind";
    EXPECT_EQ(St.st_mode & 077, 0u) << "and others may read it";
  }

  // The same share succeeds once the limit is gone, which shows that the failed attempt leaves
  // nothing in the way.
  Session(S);
  ASSERT_EQ(Terminal.Launches.size(), 1);
  ASSERT_EQ(::lstat(QFile::encodeName(Script).constData(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
}
