// The "Install SSH key" button: the key pair in the home folder, the copy to the server
// through sshpass, and the offer to try the key at once.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_WorkerThreads.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/RecordingLogSink.h"
#include "platform/Clock.h"
#include "platform/PlatformPaths.h"

// GoogleTest finds this overload through the namespace of QString, the global one, so it has to
// stay outside the unnamed namespace below. Being inline, it may be defined alike in several test
// files of one program.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString PublicKeyText = QStringLiteral("ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABgQC7 me@desk");
// The beginning of the box shown after a successful copy. The dialog handler recognises that box
// by this prefix and replies with Answer.
const QString Confirmation = QStringLiteral("Looks like SSH keys have been installed.");

// One message box as the window asked for it, kept so that a test can check the number, order and
// wording of the boxes.
struct Dialog
{
  QString Caption, Text;
  TMsgDlgType Type;
};

// Clicks the real button handler while the process runner and the dialog handler stand in for the
// outside world. A test sets the switches below, adds a share, clicks, and then compares the log,
// the boxes, the recorded program calls and the files in the temporary home. The window's steps
// are: check the input, find or make the key pair, check the host key, copy with sshpass, offer to
// try the key.
struct main_SSHKeyInstall : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeProcessRunner Runner;
  TPreferences OldPreferences = Preferences;
  std::unique_ptr<TVelkaro> W;
  TStatusThread* Status = nullptr;
  QList<Dialog> Dialogs;
  // Reply to the offer to try the key. With mrNo the password stays and nothing is mounted, so a
  // test that wants the mount sets mrOK.
  TModalResult Answer = mrNo;
  // Exit code of the sshpass call: 0 is a successful copy, any other value a failed one.
  int CopyExit = 0;
  bool KeygenMakesFiles = true;
  bool HostKnown = true;
  // mrNo by default, so a host key question that a test did not plan for ends without a copy.
  TModalResult HostKeyAnswer = mrNo;

  QString KeyFile() const { return Home.Path() + "/.ssh/id_rsa"; }
  QString PubFile() const { return KeyFile() + ".pub"; }

  void SetUp() override
  {
    ShareList().Clear();
    Preferences.ShowNotifications = false;
    Preferences.MountWhenUnlocked = false;
    Preferences.AlwaysPingBeforeMount = false;
    // ssh-keygen makes the pair as the real one does; the copy answers CopyExit.
    Runner.SetHandler([this](const FakeProcessRunner::Call& C, ProcessResult& R) {
      // Success is the starting point; the branches below change only what differs from it.
      R.Started = true;
      R.ExitCode = 0;
      // The first argument tells the uses of ssh-keygen apart: -f makes a pair, -F looks up a
      // host, -l prints a fingerprint, -y derives the public key. The comparison respects case, so
      // -f and -F do not mix. value(0) gives an empty string when there are no arguments.
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-f") {
        if (KeygenMakesFiles) {
          WriteFile(KeyFile(), "PRIVATE NEW\n");
          WriteFile(PubFile(), "ssh-rsa NEW me@desk\n");
        } else {
          R.ExitCode = 1;
        }
        return true;
      }
      // The server's host key is in the user's known hosts unless a test says otherwise.
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-F") {
        // Like the real tool, the lookup reports a host that is not found through exit code 1.
        R.ExitCode = HostKnown ? 0 : 1;
        R.Output = HostKnown ? "# Host " + C.Arguments.value(1) + " found: line 1\n" : "";
        return true;
      }
      if (C.Program == "ssh-keyscan") {
        // One line in known_hosts format. The host stands in brackets with its port because the
        // port is not 22.
        R.Output = "[nas.local]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOPPXdES5gEk3PYa\n";
        return true;
      }
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-l") {
        // Key length, fingerprint, host and type, as the real tool prints them. The window shows
        // just the fingerprint and the type from this line.
        R.Output = "256 SHA256:PTXZiRlR/rCHzZAZxTJaIAXPfUpEs94Xrop/8BTEF6E [nas.local]:2222 (ED25519)\n";
        return true;
      }
      if (C.Program == "ssh-keygen" && C.Arguments.value(0) == "-y") {
        R.Output = PublicKeyText + "\n";
        return true;
      }
      // sshpass is called with its folder in front, so the end of the path is compared and not the
      // whole name.
      if (C.Program.endsWith("/sshpass")) {
        R.ExitCode = CopyExit;
        return true;
      }
      // Calls that no branch above knows end here, among them "ssh -G" from the host key check.
      return false;
    });
    W = std::make_unique<TVelkaro>();
    // Notes the box first and then replies by its opening words: the host key question gets
    // HostKeyAnswer, the offer gets Answer, and plain messages get mrOK.
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType Type, TMsgDlgButtons) {
      Dialogs << Dialog{Caption, Msg, Type};
      if (Msg.startsWith("The server "))
        return HostKeyAnswer;
      return Msg.startsWith(Confirmation) ? Answer : mrOK;
    };
    Status = new TStatusThread(true);
    Status->SetNetworkActive(true);
    W->SetStatusThread(Status);
  }
  void TearDown() override
  {
    // Mount and unmount threads report to the window: they end first.
    EXPECT_TRUE(QTest::qWaitFor([] { return RunningWorkerThreads() == 0; }, 10000));
    // The wait above keeps processing events, so queued reports still find a living window. After
    // that the window goes before Status, whose pointer it holds.
    W.reset();
    delete Status;
    ShareList().Clear();
    Preferences = OldPreferences;
  }

  // Returns void because ASSERT_TRUE needs that. A failed open ends this helper but not the test
  // that called it.
  static void WriteFile(const QString& Path, const QByteArray& Content)
  {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Content);
  }
  static QByteArray ReadFile(const QString& Path)
  {
    QFile F(Path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
  }

  // An SSHFS share, selected and shown in the editor.
  qint32 AddShare(const QString& Password = "pa$$ w:rd", qint32 Port = 2222, const QString& User = "anna",
                  const QString& URL = "nas.local")
  {
    TNetworkShare S;
    NewShareGUID(S.ShareGUID);
    S.Enabled = true;
    S.MenuTitle = "Home on nas";
    S.ShareType = stSSHFS;
    S.URL = URL;
    S.Port = Port;
    S.UseLogin = true;
    S.Username = User;
    S.Password = Password;
    S.RemotePath = "/home/anna";
    S.CustomMountPath = Home.Path() + "/Mounts";
    S.MountAttempts = 1;
    ShareList().Add(S);
    // Add appends, so the new share has the last index.
    const qint32 Index = ShareList().Count() - 1;
    // The button works on the selected share, and ShareToControls fills the editor, whose password
    // field some tests read.
    W->SelectNode(Index);
    W->ShareToControls();
    return Index;
  }

  // The recorded calls as command lines, for searching and for the text of a failed check.
  QStringList ProgramCalls() const
  {
    QStringList Lines;
    for (const FakeProcessRunner::Call& C : Runner.Calls())
      Lines << C.Line();
    return Lines;
  }
  QString LogText() const { return Log.Texts().join('\n'); }
};

} // namespace

TEST_F(main_SSHKeyInstall, RefusedBeforeAnyFileIsTouched)
{
  // Index -1 stands for no selection; the click then leaves one log line and opens no box.
  W->SelectNode(-1);
  W->btnInstallSSHKeysClick();
  EXPECT_EQ(Log.Texts(), QStringList{"Installing SSH Keys failed - no server selected"});
  // value() returns a default entry if the log is empty, so the check fails instead of reading
  // past the end.
  EXPECT_TRUE(Log.Entries.value(0).BlankLineBefore);

  // Each row leaves out one thing and is otherwise complete: port, password, user name, server. So
  // every one of the four has to be enough for a refusal.
  const struct
  {
    const char *Password, *User, *URL;
    qint32 Port;
  } Cases[] = {{"pw", "anna", "nas.local", 0},
               {"", "anna", "nas.local", 22},
               {"pw", "", "nas.local", 22},
               {"pw", "anna", "", 22}};
  for (const auto& C : Cases) {
    ShareList().Clear();
    Log.Clear();
    Dialogs.clear();
    AddShare(C.Password, C.Port, C.User, C.URL);
    // Cleared once more after AddShare, because the check of entry 1 below counts from the click;
    // entry 0 is the line that announces the installation.
    Log.Clear();
    W->btnInstallSSHKeysClick();
    ASSERT_EQ(Dialogs.size(), 1) << C.Password << C.User << C.URL << C.Port;
    EXPECT_EQ(Dialogs[0].Caption, "");
    EXPECT_EQ(Dialogs[0].Type, mtError);
    EXPECT_EQ(Dialogs[0].Text, "Unable to install SSH keys.\n\nPlease provide at least:\nUsername, Password and "
                               "Server addresses.");
    EXPECT_EQ(Log.Texts().value(1), "  Cannot install SSH key files - incomplete info (blank username, password or "
                                    "server address, or port=0)");
    EXPECT_TRUE(Log.Entries.value(1).BlankLineBefore);
  }
  // Checked after the loop, so it covers all rows: no program ran and no .ssh folder was made.
  EXPECT_TRUE(Runner.Calls().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/.ssh"));

  // A user name or server that begins with "-" would reach ssh-copy-id as an option.
  const struct
  {
    // Field is the name the message uses for the refused value. The row with a lone "-" shows that
    // nothing has to follow the dash for a refusal.
    const char *User, *URL, *Field;
  } OptionLike[] = {{"-oProxyCommand=touch /tmp/x", "nas.local", "User name"},
                    {"-", "nas.local", "User name"},
                    {"anna", "-oProxyCommand=x", "Server name"}};
  for (const auto& C : OptionLike) {
    ShareList().Clear();
    Dialogs.clear();
    AddShare("pw", 22, C.User, C.URL);
    Log.Clear();
    W->btnInstallSSHKeysClick();
    const QString Reason = QString(C.Field) + " begins with \"-\" and would be read as a tool option";
    ASSERT_EQ(Dialogs.size(), 1) << C.User << C.URL;
    EXPECT_EQ(Dialogs[0].Type, mtError);
    EXPECT_EQ(Dialogs[0].Text, "Unable to install SSH keys.\n\n" + Reason + ".");
    EXPECT_TRUE(Log.Texts().contains("  - ERROR: " + Reason)) << qPrintable(LogText());
  }
  EXPECT_TRUE(Runner.Calls().isEmpty()) << qPrintable(ProgramCalls().join('\n'));
  EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/.ssh"));
}

TEST_F(main_SSHKeyInstall, NewPairIsMadeAndCopiedWithThePasswordInTheEnvironmentOnly)
{
  const qint32 Index = AddShare();
  Log.Clear();
  W->btnInstallSSHKeysClick();

  // The log names both files as a quoted pair, in this form in three of its lines.
  const QString Names = "\"" + KeyFile() + "\", \"" + PubFile() + "\"";
  EXPECT_EQ(Log.Texts(), (QStringList{"Installing SSH Keys for \"Home on nas\" (nas.local)",
                                      "  Looking for local SSH Key files (" + Names + ")",
                                      "  Creating new local SSH Key files (" + Names + ")",
                                      "  Found local SSH Key files (" + Names + ")"}));
  // A new ~/.ssh is its owner's only.
  EXPECT_EQ(QFileInfo(Home.Path() + "/.ssh").permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // A copy of the list, since the lookups are taken out of it further down.
  QList<FakeProcessRunner::Call> Calls = Runner.Calls();
  // The host key is looked up, as ssh's configuration has it, before the copy (and found).
  ASSERT_EQ(Calls.size(), 4) << qPrintable(ProgramCalls().join('\n'));
  // The four calls are, in order: make the pair, read ssh's configuration for the host, look up
  // the host key, copy.
  EXPECT_EQ(Calls[1].Line(), "ssh -G -p 2222 nas.local");
  // Port 2222 is not the default, so the host is looked up as [nas.local]:2222; a plain nas.local
  // would be a different entry.
  EXPECT_EQ(Calls[2].Line(), "ssh-keygen -F [nas.local]:2222 -f " + Home.Path() + "/.ssh/known_hosts");
  // Drops the two lookups, which leaves making the pair at index 0 and the copy at index 1.
  Calls.removeIf([](const FakeProcessRunner::Call& C) {
    return C.Arguments.value(0).startsWith("-G") || C.Arguments.value(0) == "-F";
  });
  ASSERT_EQ(Calls.size(), 2) << qPrintable(ProgramCalls().join('\n'));
  EXPECT_EQ(Calls[0].Program, "ssh-keygen");
  // The empty text after -P is a real argument: it asks for a key without a passphrase, so
  // ssh-keygen has nothing to prompt for.
  EXPECT_EQ(Calls[0].Arguments, (QStringList{"-f", KeyFile(), "-t", "rsa", "-P", ""}));
  EXPECT_EQ(Calls[1].Program, PlatformPaths::SSHPassDir() + "sshpass");
  // With -e sshpass takes the password from the variable SSHPASS, which keeps it out of the
  // argument list. StrictHostKeyChecking=yes makes ssh refuse an unknown host key, so the key has
  // to be in known_hosts before the copy starts.
  EXPECT_EQ(Calls[1].Arguments, (QStringList{"-e", "/usr/bin/ssh-copy-id", "-i", KeyFile(), "-p", "2222", "-o",
                                             "StrictHostKeyChecking=yes", "anna@nas.local"}));
  // The "$$" and the blank would not survive a shell's expansion and word splitting; here the text
  // arrives unchanged.
  EXPECT_EQ(Calls[1].Environment.value("SSHPASS"), "pa$$ w:rd");
  for (const FakeProcessRunner::Call& C : Calls)
    EXPECT_FALSE(C.Line().contains("pa$$")) << qPrintable(C.Line());

  // Answered No: the password stays.
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_TRUE(Dialogs[0].Text.startsWith(Confirmation));
  EXPECT_EQ(Dialogs[0].Type, mtConfirmation);
  EXPECT_EQ(ShareList().Share(Index).Password, "pa$$ w:rd");
  EXPECT_EQ(W->edLoginPassword->text(), "pa$$ w:rd");
  EXPECT_FALSE(LogText().contains("Mount requested"));
}

TEST_F(main_SSHKeyInstall, KeyFilesOnHand)
{
  // The four states of the two files are covered together with the test above, which starts with
  // neither. A public key without its private half is of no use and is replaced, while a lone
  // private key is kept.
  const struct
  {
    const char* Name;
    bool Private, Public;
    // In these lines and in KeygenArgs, %K stands for the path of the private key; in these lines
    // %N stands for the quoted pair of names.
    QStringList ExtraLogLines; // between the looking and the found line
    const char* KeygenArgs;    // the one ssh-keygen call, "" for none
    QByteArray PrivateAfter, PublicAfter;
  } Cases[] = {
      {"both", true, true, {}, "", "PRIVATE OLD\n", "ssh-rsa OLD me@desk\n"},
      {"public only",
       false,
       true,
       {"  Missing local file \"%K\" - removing orphaned \"%K.pub\" file", "  Creating new local SSH Key files (%N)"},
       "-f %K -t rsa -P ",
       "PRIVATE NEW\n",
       "ssh-rsa NEW me@desk\n"},
      // The private key may be trusted elsewhere: it stays, and its public key is derived.
      {"private only",
       true,
       false,
       {"  Missing local file \"%K.pub\" - deriving it from \"%K\""},
       "-y -f %K",
       "PRIVATE OLD\n",
       PublicKeyText.toUtf8() + "\n"},
  };
  for (const auto& C : Cases) {
    // Takes away what the row before left, so that the flags Private and Public alone decide which
    // files exist.
    QDir(Home.Path() + "/.ssh").removeRecursively();
    ShareList().Clear();
    Runner.ClearCalls();
    Dialogs.clear();
    if (C.Private)
      WriteFile(KeyFile(), "PRIVATE OLD\n");
    if (C.Public)
      WriteFile(PubFile(), "ssh-rsa OLD me@desk\n");
    AddShare();
    Log.Clear();
    W->btnInstallSSHKeysClick();

    const QString Names = "\"" + KeyFile() + "\", \"" + PubFile() + "\"";
    QStringList Expected{"Installing SSH Keys for \"Home on nas\" (nas.local)",
                         "  Looking for local SSH Key files (" + Names + ")"};
    // Line is a copy because replace() changes the string in place. "%K.pub" becomes the path of
    // the public key without a placeholder of its own.
    for (QString Line : C.ExtraLogLines)
      Expected << Line.replace("%K", KeyFile()).replace("%N", Names);
    Expected << "  Found local SSH Key files (" + Names + ")";
    EXPECT_EQ(Log.Texts(), Expected) << C.Name;
    // Collects the calls that make or derive a key; the host lookup with -F uses the same program
    // and is left out. join() leaves a blank before an empty last argument, which is why the
    // expected text for a new pair ends in "-P ".
    QStringList Keygen;
    for (const FakeProcessRunner::Call& Call : Runner.Calls())
      if (Call.Program == "ssh-keygen" && Call.Arguments.value(0) != "-F")
        Keygen << Call.Arguments.join(' ');
    // An empty KeygenArgs begins with the terminating zero, so the list expected for it has no
    // entries at all.
    EXPECT_EQ(Keygen, C.KeygenArgs[0] ? QStringList{QString(C.KeygenArgs).replace("%K", KeyFile())} : QStringList())
        << C.Name;
    EXPECT_EQ(ReadFile(KeyFile()), C.PrivateAfter) << C.Name;
    EXPECT_EQ(ReadFile(PubFile()), C.PublicAfter) << C.Name;
    // Whatever was done to the files, the run has to end with the copy.
    EXPECT_EQ(Runner.Calls().last().Program, PlatformPaths::SSHPassDir() + "sshpass") << C.Name;
  }
}

// A server never seen before gets the password only once the user has seen its key's
// fingerprint and said yes; the key then goes into the user's known hosts.
TEST_F(main_SSHKeyInstall, UnknownHostKeyIsShownAndTakenOnlyOnYes)
{
  HostKnown = false;
  const QString KnownHosts = Home.Path() + "/.ssh/known_hosts";
  // mrNo has to come first: its pass checks that known_hosts does not exist, and the mrYes pass
  // creates that file.
  for (const TModalResult Said : {mrNo, mrYes}) {
    HostKeyAnswer = Said;
    Runner.ClearCalls();
    Dialogs.clear();
    ShareList().Clear();
    AddShare();
    Log.Clear();
    W->btnInstallSSHKeysClick();
    // At least one, because the mrYes pass goes on to a second box, the offer to try the key.
    ASSERT_GE(Dialogs.size(), 1);
    EXPECT_EQ(Dialogs[0].Type, mtWarning);
    EXPECT_TRUE(Dialogs[0].Text.startsWith("The server [nas.local]:2222 is not known yet"))
        << qPrintable(Dialogs[0].Text);
    EXPECT_TRUE(Dialogs[0].Text.contains("SHA256:PTXZiRlR/rCHzZAZxTJaIAXPfUpEs94Xrop/8BTEF6E (ED25519)"));
    const bool Copied = ProgramCalls().join('\n').contains("sshpass");
    if (Said == mrNo) {
      EXPECT_FALSE(Copied);
      EXPECT_FALSE(QFileInfo::exists(KnownHosts));
      EXPECT_EQ(Log.Texts().last(), "  Host key of [nas.local]:2222 not accepted "
                                    "(SHA256:PTXZiRlR/rCHzZAZxTJaIAXPfUpEs94Xrop/8BTEF6E (ED25519)) - SSH keys not "
                                    "installed");
    } else {
      EXPECT_TRUE(Copied);
      // The file holds exactly the line that ssh-keyscan gave, so the stored key is the one whose
      // fingerprint was shown.
      EXPECT_EQ(ReadFile(KnownHosts), "[nas.local]:2222 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOPPXdES5gEk3PYa\n");
      EXPECT_EQ(QFileInfo(KnownHosts).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
  }
}

TEST_F(main_SSHKeyInstall, FailuresEndWithABoxAndALogLine)
{
  // No key pair to be had.
  KeygenMakesFiles = false;
  // This share serves both halves of the test; it stays selected for the second click.
  AddShare();
  W->btnInstallSSHKeysClick();
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0].Text,
            "Failed creating local SSH keys.\n\nPlease consider generating them manually if possible.");
  EXPECT_EQ(Log.Texts().last(), "  Failed creating local SSH Keys (" + KeyFile() + ") - bailing");
  EXPECT_FALSE(ProgramCalls().join('\n').contains("sshpass"));

  // The copy fails.
  KeygenMakesFiles = true;
  // The first click left no key files behind, so this one makes the pair and gets as far as the
  // copy, which then fails.
  CopyExit = 5;
  Dialogs.clear();
  W->btnInstallSSHKeysClick();
  // A single box: after a failed copy the offer to try the key does not appear.
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0].Type, mtError);
  EXPECT_EQ(Dialogs[0].Text, "Something may have gone wrong installing SSH keys on the server (nas.local)");
  EXPECT_EQ(Log.Texts().last(), "  Something may have gone wrong installing SSH keys on the server (nas.local)");
  // The password stays because the key login was not set up and the share still needs it.
  EXPECT_EQ(ShareList().Share(0).Password, "pa$$ w:rd");
}

TEST_F(main_SSHKeyInstall, TryingTheKeyEmptiesThePasswordAndMounts)
{
  Answer = mrOK;
  const qint32 Index = AddShare();
  // Counters that would hold back an ordinary request.
  ShareList().Share(Index).MountAttemptsLeft = 0;
  // An attempt made just now and none left: the mount after the click has to start afresh, as with
  // the mount button.
  ShareList().Share(Index).LastMountAttempt = NowDays();
  W->btnInstallSSHKeysClick();
  // The password has to go from the editor as well as from the list; otherwise the field would
  // still show the old one.
  EXPECT_EQ(W->edLoginPassword->text(), "");
  EXPECT_EQ(ShareList().Share(Index).Password, "");
  EXPECT_TRUE(LogText().contains("Mount requested for: \"Home on nas\"")) << qPrintable(LogText());
  // This line shows that the request got past its checks to a worker thread, which TearDown waits
  // for.
  EXPECT_TRUE(LogText().contains("- Starting mount background task")) << qPrintable(LogText());
  EXPECT_FALSE(LogText().contains("Unmount requested")) << qPrintable(LogText());
}

TEST_F(main_SSHKeyInstall, AMountedShareIsMountedAgainAfterTheUnmountReport)
{
  Answer = mrOK;
  const qint32 Index = AddShare();
  // Setting the flag and the path by hand makes the window treat the share as mounted, so it has
  // to unmount it first.
  ShareList().Share(Index).Mounted = true;
  ShareList().Share(Index).MountedPath = Home.Path() + "/Mounts/home_anna(nas.local)";
  W->btnInstallSSHKeysClick();
  EXPECT_TRUE(LogText().contains("Unmount requested for: \"Home on nas\"")) << qPrintable(LogText());
  // Nothing is mounted before the unmount thread has reported.
  EXPECT_FALSE(LogText().contains("Mount requested")) << qPrintable(LogText());
  // The report comes from a worker thread and needs the event loop, which qWaitFor keeps running
  // for up to 10 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogText().contains("Mount requested for: \"Home on nas\""); }, 10000))
      << qPrintable(LogText());
  const QStringList T = Log.Texts();
  // -1 means not found yet; the tests for < 0 in the loop keep the first match of each kind.
  qsizetype Report = -1, Mount = -1;
  for (qsizetype i = 0; i < T.size(); ++i) {
    if (Report < 0 && T[i].startsWith("Unmount status update"))
      Report = i;
    if (Mount < 0 && T[i].startsWith("Mount requested for"))
      Mount = i;
  }
  // Needed beside the next check: with no report found, Report would be -1 and any mount line
  // would count as later.
  EXPECT_GE(Report, 0);
  EXPECT_GT(Mount, Report) << qPrintable(LogText());
  EXPECT_EQ(ShareList().Share(Index).Password, "");
}
