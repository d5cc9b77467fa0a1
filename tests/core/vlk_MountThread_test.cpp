/*
 * Checks how TMountThread turns a share into a mount command, a mount folder and a report, and how
 * its thread starts, reports and ends. Most tests run a route in the calling thread and compare
 * its text with what the fake runner, mount table and log recorded. Where quoting matters, a real
 * sh runs instead and small recording scripts, placed first on PATH, take the part of the mount
 * tools. The later tests go through Execute() with all routes recorded and feed it field values
 * that could change a command, a path or a credential file. The runner, PATH and the terminating
 * flag belong to the whole process, so tests that change them put them back.
 */
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_MountThread.h"
#include "core/vlk_WorkerThreads.h"
#include "fakes/FakeMounting.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeProcessRunner.h"
#include "platform/AppTerminating.h"
#include "platform/PlatformPaths.h"
#include "support/qnh_URLEncoding.h"

namespace {

class MountThreadTest : public ::testing::Test
{
protected:
  TemporaryHome Home;
  FakeProcessRunner Runner;
  FakeMountTable Table;
  FakeSystemLog Log;

  QString Custom() const { return Home.Path() + QStringLiteral("/Mounts"); }

  // Passes all checks of the command line route as it stands, so a case that edits one field tests
  // just that field.
  TNetworkShare BaseShare() const
  {
    TNetworkShare S;
    S.MenuTitle = QStringLiteral("Test share");
    S.ShareType = stSMB;
    S.MountStyle = msCommandline;
    S.URL = QStringLiteral("nas");
    S.RemotePath = QStringLiteral("/Public");
    S.CustomMountPath = Custom();
    return S;
  }

  // Runs the route in the calling thread, without Start(), so the recorded calls are complete when
  // the text comes back.
  QString Commandline(const TNetworkShare& S)
  {
    TMountThread T(true);
    T.Share = S;
    QString Result;
    T.MountWithCommandline(Result);
    return Result;
  }

  // The shown command of a result text.
  static QString ShownCommand(const QString& Result)
  {
    // The marker is eight characters long with its line break, which is the 8 added to the start
    // and taken off the length.
    const qsizetype Start = Result.indexOf(QStringLiteral("\n- CMD: "));
    if (Start < 0)
      return QString();
    const qsizetype End = Result.indexOf(QStringLiteral("\n- Result: "), Start);
    return Result.mid(Start + 8, End - Start - 8);
  }

  // The command text the shell was given last.
  QString RunCommand() const
  {
    // The runner gets "sh" with "-c" and the text, so the command is argument 1. value() gives an
    // empty string if there was no such argument.
    const auto Calls = Runner.Calls();
    return Calls.isEmpty() ? QString() : Calls.last().Arguments.value(1);
  }
};

// mount_* tools first on PATH that write their arguments, NUL-separated, to a record file.
class RecordingMountTools
{
public:
  explicit RecordingMountTools(const QString& Folder) : FBin(Folder + "/bin"), FRecord(Folder + "/args")
  {
    QDir().mkpath(FBin);
    for (const char* Tool : {"mount_nfs", "mount_smbfs", "mount_afp", "mount_webdav", "mount_ftp"}) {
      QFile F(FBin + "/" + Tool);
      F.open(QIODevice::WriteOnly);
      // "$@" in quotes keeps each argument whole, and the NUL after each lets arguments contain
      // line breaks. The single ">" replaces the record of an earlier run.
      F.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VLK_RECORD\"\n");
      F.close();
      F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folder goes in front, so these scripts win over installed tools, while the rest of the
    // old PATH still finds sh. The old value is kept for the destructor.
    FOldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(FBin) + ":" + FOldPath);
    qputenv("VLK_RECORD", QFile::encodeName(FRecord));
  }
  ~RecordingMountTools()
  {
    qputenv("PATH", FOldPath);
    qunsetenv("VLK_RECORD");
  }
  // The arguments of the last run; the record is consumed.
  QStringList Take()
  {
    QFile F(FRecord);
    QStringList Args;
    // "a", NUL, "b", NUL splits into "a", "b" and an empty rest, which is dropped below. Empty
    // arguments in the middle survive, and an empty record gives an empty list.
    if (F.open(QIODevice::ReadOnly))
      for (const QByteArray& A : F.readAll().split('\0'))
        Args << QString::fromUtf8(A);
    if (!Args.isEmpty())
      Args.removeLast();
    F.close();
    // Otherwise a later run that doesn't reach the tool would appear to have passed these
    // arguments.
    F.remove();
    return Args;
  }

private:
  QString FBin, FRecord;
  QByteArray FOldPath;
};

using vlk_MountThread_Commands = MountThreadTest;
using vlk_MountThread_Checks = MountThreadTest;
using vlk_MountThread_UniquePath = MountThreadTest;
using vlk_MountThread_Execute = MountThreadTest;

} // namespace

// The command text of every share type; %M stands for the mount folder.
TEST_F(vlk_MountThread_Commands, EveryShareType)
{
  // Shown is the text of the report, in which PASSWORD replaces the real one; Run is what sh was
  // given. The two differ only where a password is in use.
  struct Case
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Edit;
    QString Shown;
    QString Run; // empty: the same as Shown
  };
  const QString M = QStringLiteral("%M");
  const Case Cases[] = {
      {"smb login and domain",
       [](TNetworkShare& S) {
         // In the login the dot is encoded as well, so "backup.user" becomes "backup%2Euser". The
         // blank in the path becomes %20 in the address but stays a blank in the folder name.
         S.Domain = "WORK";
         S.UseLogin = true;
         S.Username = "backup.user";
         S.Password = "se.cr.et";
         S.RemotePath = "/Public Data";
       },
       "mount_smbfs \"//WORK;backup%2Euser:PASSWORD@nas/Public%20Data\" \"%M/Public Data (nas)\"",
       "mount_smbfs \"//WORK;backup%2Euser:se%2Ecr%2Eet@nas/Public%20Data\" \"%M/Public Data (nas)\""},
      {"smb domain without login",
       [](TNetworkShare& S) {
         // Without the login only the domain is written, and the stored user and password must
         // appear neither in the report nor in the command.
         S.Domain = "WORK";
         S.Username = "u";
         S.Password = "p";
       },
       "mount_smbfs \"//WORK;@nas/Public\" \"%M/Public (nas)\"", ""},
      {"smb port is never written", [](TNetworkShare& S) { S.Port = 445; },
       "mount_smbfs \"//nas/Public\" \"%M/Public (nas)\"", ""},
      {"password without user name",
       [](TNetworkShare& S) {
         // The colon stays in front of the password, so it can't be taken for a user name.
         S.UseLogin = true;
         S.Password = "a.b";
       },
       "mount_smbfs \"//:PASSWORD@nas/Public\" \"%M/Public (nas)\"",
       "mount_smbfs \"//:a%2Eb@nas/Public\" \"%M/Public (nas)\""},
      {"password equal to a part of the tool name",
       [](TNetworkShare& S) {
         // Replacing the password by text search would also hit the "mount" in mount_smbfs. Only
         // the password's own place may be masked.
         S.UseLogin = true;
         S.Username = "nas";
         S.Password = "mount";
       },
       "mount_smbfs \"//nas:PASSWORD@nas/Public\" \"%M/Public (nas)\"",
       "mount_smbfs \"//nas:mount@nas/Public\" \"%M/Public (nas)\""},
      {"afp with user only and a port",
       [](TNetworkShare& S) {
         // The port is set on purpose: like SMB, AFP must leave it out of the address.
         S.ShareType = stAFP;
         S.UseLogin = true;
         S.Username = "me";
         S.Port = 548;
       },
       "mount_afp \"afp://me@nas/Public\" \"%M/Public (nas)\"", ""},
      {"nfs read-only with options",
       [](TNetworkShare& S) {
         // NFS has no login in its address, so user, password and port are ignored. The options
         // lose their outer blanks and follow "-o rdonly", and the path gets its leading slash;
         // its inner slash becomes an underscore in the folder name.
         S.ShareType = stNFS;
         S.UseLogin = true;
         S.Username = "ignored";
         S.Password = "ignored";
         S.Port = 2049;
         S.MountReadOnly = true;
         S.CMDOptions = "  -o nobrowse ";
         S.RemotePath = "export/media files";
       },
       "mount_nfs -o rdonly -o nobrowse \"nas:/export/media files\" \"%M/export_media files (nas)\"", ""},
      {"webdav over TLS on a port, no path",
       [](TNetworkShare& S) {
         // An empty path is allowed here: the address ends in "/" and the folder takes the type
         // name.
         S.ShareType = stWebDav;
         S.WebDavUseSSL = true;
         S.Port = 8443;
         S.RemotePath = "";
       },
       "mount_webdav \"https://nas:8443/\" \"%M/WebDAV (nas)\"", ""},
      {"plain webdav",
       [](TNetworkShare& S) {
         S.ShareType = stWebDav;
         S.RemotePath = "dav/files";
       },
       "mount_webdav \"http://nas/dav/files\" \"%M/dav_files (nas)\"", ""},
      {"ftp port",
       [](TNetworkShare& S) {
         // Unlike SMB and AFP, FTP and WebDAV carry the port in the address.
         S.ShareType = stFTP;
         S.Port = 2121;
         S.RemotePath = "/pub";
         S.MountReadOnly = true;
       },
       "mount_ftp -o rdonly \"ftp://nas:2121/pub\" \"%M/pub (nas)\"", ""},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    C.Edit(S);
    Runner.ClearCalls();
    const QString Result = Commandline(S);
    QString Shown = C.Shown;
    Shown.replace(M, Custom());
    QString Ran = C.Run.isEmpty() ? C.Shown : C.Run;
    Ran.replace(M, Custom());
    EXPECT_EQ(ShownCommand(Result), Shown) << C.Name;
    EXPECT_EQ(RunCommand(), Ran) << C.Name;
    // One call only: the command line route asks no tool for its version first.
    ASSERT_EQ(Runner.Calls().size(), 1) << C.Name;
    EXPECT_EQ(Runner.Calls().last().Program, "sh") << C.Name;
    EXPECT_EQ(Runner.Calls().last().Arguments.value(0), "-c") << C.Name;
  }
}

TEST_F(vlk_MountThread_Commands, ReportLinesAndToolResults)
{
  TNetworkShare S = BaseShare();
  QString Result = Commandline(S);
  const QString Folder = Custom() + "/Public (nas)";
  EXPECT_EQ(Result, "Mount attempt through Commandline:\n"
                    "\n- Custom is mount point: No"
                    "\n- Custom path: " +
                        Custom() + "\n- Unique path: " + Folder + "\n- Mount path: " + Folder +
                        "\n- CMD: mount_smbfs \"//nas/Public\" \"" + Folder +
                        "\"\n- Result: Mount request did not return an error (not a guarantee that it worked though!)");
  // The folder is made before the tool runs, since a mount needs an existing one.
  EXPECT_TRUE(QFileInfo(Folder).isDir());
  EXPECT_EQ(Log.Lines().value(0), "VLK4: COMMANDLINE MOUNT --  ");

  // A failing shell that prints nothing gives both lines; printed output is appended.
  Runner.SetDefault(QString(), 1);
  Result = Commandline(S);
  EXPECT_TRUE(
      Result.endsWith("\"- Error - Possible error occured. Shell may have returned a fail code"
                      "\n- Result: Mount request did not return an error (not a guarantee that it worked though!)"))
      << qPrintable(Result);
  // Printed output takes the place of the standard result sentence, while the error line for the
  // nonzero exit code stays.
  Runner.SetDefault("mount_smbfs: server connection failed\n", 64);
  Result = Commandline(S);
  EXPECT_TRUE(Result.endsWith("\"- Error - Possible error occured. Shell may have returned a fail code"
                              "\n- Result: mount_smbfs: server connection failed\n"))
      << qPrintable(Result);
  // A shell that can't be started is reported with the same words as one that returns a failure
  // code.
  Runner.NotStartable("sh");
  Result = Commandline(S);
  EXPECT_TRUE(Result.contains("- Error - Possible error occured")) << qPrintable(Result);
}

// Every case spoils the base share in one respect and expects the matching message at the very
// end, so nothing may be added after a failed check and no tool may run.
TEST_F(vlk_MountThread_Checks, FirstFailingCheckEndsTheRoute)
{
  struct Case
  {
    const char* Name;
    std::function<void(TNetworkShare&)> Edit;
    QString Tail; // the end of the result; empty: no check failed
  };
  const Case Cases[] = {
      {"no server", [](TNetworkShare& S) { S.URL.clear(); }, "\n- Error - Missing server name of IP address"},
      {"no path", [](TNetworkShare& S) { S.RemotePath.clear(); }, "\n- Error - Remote path on server missing"},
      {"webdav without path passes",
       [](TNetworkShare& S) {
         // WebDAV is exempt from the path check, because the root of a server is a usable address.
         S.ShareType = stWebDav;
         S.RemotePath.clear();
       },
       ""},
      {"no custom path, custom path off",
       [](TNetworkShare& S) {
         S.UseCustomPath = false;
         S.CustomMountPath.clear();
       },
       "\n- Error - No custom path defined (required for commandline)"},
      {"custom path in /Volumes", [](TNetworkShare& S) { S.CustomMountPath = "/Volumes/x"; },
       "\n- Error - Commandline mounts are not allowed in /Volumes"},
      {"sshfs share", [](TNetworkShare& S) { S.ShareType = stSSHFS; },
       "\n- Error - Share type not supported by command line mounting"},
      {"root as custom path", [](TNetworkShare& S) { S.CustomMountPath = "/"; },
       "\n- Mount path: \n- Error - Invalid (empty) mount path"},
      {"blanks as custom path", [](TNetworkShare& S) { S.CustomMountPath = "   "; },
       "\n- Mount path: \n- Error - Invalid (empty) mount path"},
      {"blanks as mount point",
       [](TNetworkShare& S) {
         // The mount point branch doesn't build a name below the folder, so its check for blanks
         // is tested separately.
         S.CustomMountPath = "   ";
         S.CustomIsMountPoint = true;
       },
       "\n- Mount path: \n- Error - Invalid (empty) mount path"},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    C.Edit(S);
    Runner.ClearCalls();
    const QString Result = Commandline(S);
    if (C.Tail.isEmpty()) {
      // The passing case looks for the absence of any error item and for exactly one run, since
      // its report ends in the result line.
      EXPECT_FALSE(Result.contains("- Error")) << C.Name << qPrintable(Result);
      EXPECT_EQ(Runner.Calls().size(), 1) << C.Name;
    } else {
      EXPECT_TRUE(Result.endsWith(C.Tail)) << C.Name << ": " << qPrintable(Result);
      EXPECT_TRUE(Runner.Calls().isEmpty()) << C.Name;
    }
  }
}

TEST_F(vlk_MountThread_Checks, FolderThatCannotBeMade)
{
  // A regular file as parent makes creating the folder fail whoever runs the test, which taking
  // away permissions would not do for root.
  QFile Blocker(Home.Path() + "/file");
  ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
  Blocker.close();
  TNetworkShare S = BaseShare();
  S.CustomMountPath = Home.Path() + "/file/below";
  S.CustomIsMountPoint = true;
  EXPECT_TRUE(Commandline(S).endsWith("\n- Error - Unable to access or create mount path"));
  // Through the unique path the same folder gives an empty mount path.
  S.CustomIsMountPoint = false;
  EXPECT_TRUE(Commandline(S).endsWith("\n- Mount path: \n- Error - Invalid (empty) mount path"));
  EXPECT_TRUE(Runner.Calls().isEmpty());
}

// Fills the mount table, asks for a folder and compares the name. Only entries of the table make a
// name taken; a folder that merely exists does not.
TEST_F(vlk_MountThread_UniquePath, TakenNamesAndFolders)
{
  struct Case
  {
    const char* Name;
    QStringList Mounted; // network mount points
    std::function<void(TNetworkShare&)> Edit;
    QString Expected; // %M: the custom folder
  };
  // A mounted "(1)" is enough for the plain name to count as taken, and the answer is then "(2)".
  // Names are compared without regard to letter case, and in mount point mode the custom folder
  // itself is numbered in the same way.
  const Case Cases[] = {
      {"free", {}, [](TNetworkShare&) {}, "%M/Public (nas)"},
      {"taken once", {"%M/Public (nas)"}, [](TNetworkShare&) {}, "%M/Public (nas) (1)"},
      {"taken in another letter case", {"%M/PUBLIC (NAS)"}, [](TNetworkShare&) {}, "%M/Public (nas) (1)"},
      {"only the numbered one mounted", {"%M/Public (nas) (1)"}, [](TNetworkShare&) {}, "%M/Public (nas) (2)"},
      {"nested path, trailing slash",
       {},
       [](TNetworkShare& S) {
         // The trailing blank is dropped, the inner slash becomes an underscore, and the extra
         // slash on the custom path doesn't double in the result.
         S.RemotePath = "/Public/Music ";
         S.CustomMountPath += "/";
       },
       "%M/Public_Music (nas)"},
      {"no path: type name",
       {},
       [](TNetworkShare& S) {
         S.ShareType = stWebDav;
         S.RemotePath.clear();
       },
       "%M/WebDAV (nas)"},
      {"mount point itself", {}, [](TNetworkShare& S) { S.CustomIsMountPoint = true; }, "%M"},
      {"mount point taken", {"%M", "%M (1)"}, [](TNetworkShare& S) { S.CustomIsMountPoint = true; }, "%M (2)"},
  };
  for (const Case& C : Cases) {
    QList<MountEntry> Entries;
    // A copy on purpose: replace() changes the string, and the table of cases is const.
    for (QString P : C.Mounted) {
      MountEntry E;
      E.MountPoint = P.replace("%M", Custom());
      E.From = "//nas/x";
      E.FSType = "smbfs";
      // Marks the entry as a network mount; local entries don't take a name.
      E.Local = false;
      Entries << E;
    }
    // Replaces the whole table, so mounts of the previous case don't count in this one.
    Table.SetEntries(Entries);
    TMountThread T(true);
    T.Share = BaseShare();
    C.Edit(T.Share);
    QString Path;
    T.GetUniqueMountPath(Path);
    QString Expected = C.Expected;
    Expected.replace("%M", Custom());
    EXPECT_EQ(Path, Expected) << C.Name;
    // GetUniqueMountPath also creates the folder it names.
    EXPECT_TRUE(QFileInfo(Path).isDir()) << C.Name;
  }
}

TEST_F(vlk_MountThread_UniquePath, LocalAndAutomounterEntriesDoNotCount)
{
  Table.Add("tmpfs", Custom() + "/Public (nas)", "tmpfs");
  // Not local, yet its source starts with "map ", as automounter entries do, so it must be left
  // out for that reason alone.
  MountEntry Map;
  Map.MountPoint = Custom() + "/Public (nas)";
  Map.From = "map auto_home";
  Map.Local = false;
  // SetEntries replaces the list, so the tmpfs entry is read first and put back together with the
  // new one.
  QList<MountEntry> Entries = Table.Read();
  Entries << Map;
  Table.SetEntries(Entries);
  TMountThread T(true);
  T.Share = BaseShare();
  QString List;
  T.GetNetworkMountPoints(List);
  EXPECT_EQ(List, "");
  QString Path;
  T.GetUniqueMountPath(Path);
  EXPECT_EQ(Path, Custom() + "/Public (nas)");

  // The tmpfs and automounter entries are still in the table; the list names only these two, one
  // per line and without a final line break.
  Table.Add("me@h:/a", "/mnt/one", "fuse.sshfs");
  Table.Add("//h/b", "/mnt/two", "cifs");
  T.GetNetworkMountPoints(List);
  EXPECT_EQ(List, "/mnt/one\n/mnt/two");
}

TEST_F(vlk_MountThread_UniquePath, HomeAndRelativeFoldersBecomeAbsolute)
{
  // Hides the fixture member of the same name inside this test. The expected paths start from here
  // because "~" has to expand to the same folder.
  const QString Home = QDir::homePath();
  TNetworkShare S = BaseShare();
  S.CustomMountPath = "~/MountPoints";
  S.RemotePath = "/Public/Music";
  S.URL = "192.168.1.20";
  QString Result = Commandline(S);
  EXPECT_TRUE(Result.contains("\n- Custom path: " + Home + "/MountPoints\n")) << qPrintable(Result);
  EXPECT_TRUE(Result.contains("\n- Mount path: " + Home + "/MountPoints/Public_Music (192.168.1.20)\n"));

  // The mount-point branch is made absolute as well.
  S.CustomMountPath = "~/mnt/here";
  S.CustomIsMountPoint = true;
  Result = Commandline(S);
  EXPECT_TRUE(Result.contains("\n- Custom path: " + Home + "/mnt/here\n")) << qPrintable(Result);
  EXPECT_TRUE(Result.contains("\n- Mount path: " + Home + "/mnt/here\n"));
  EXPECT_TRUE(QFileInfo(Home + "/mnt/here").isDir());

  // The working directory belongs to the process, so it is put back before the check and before
  // the temporary home disappears.
  const QString Saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Home));
  S.CustomMountPath = "relative/folder";
  Result = Commandline(S);
  QDir::setCurrent(Saved);
  EXPECT_TRUE(Result.contains("\n- Mount path: " + Home + "/relative/folder\n")) << qPrintable(Result);
}

// The unique path shown beside a mount point is only computed: no folder appears for it.
TEST_F(vlk_MountThread_UniquePath, LogLineMakesNoFolder)
{
  // With the custom folder itself mounted, the computed name moves on to " (1)", a folder that can
  // only exist if the report line created it.
  Table.Add("//nas/Public", Custom(), "cifs");
  TNetworkShare S = BaseShare();
  S.CustomIsMountPoint = true;
  const QString Result = Commandline(S);
  EXPECT_TRUE(Result.contains("\n- Unique path: " + Custom() + " (1)\n")) << qPrintable(Result);
  EXPECT_FALSE(QFileInfo::exists(Custom() + " (1)"));
}

// Values between double quotes reach the tool unchanged through a real sh.
TEST(vlk_MountThread_Quoting, RandomValuesReachTheToolUnchanged)
{
  // No fake runner here, so the commands pass through a real sh and end in the recording scripts.
  TemporaryHome Home;
  FakeMountTable Table;
  FakeSystemLog Log;
  RecordingMountTools Tools(Home.Path());
  // Contains what sh interprets inside or outside double quotes, plus a line break and a non-ASCII
  // letter. It has neither "/" nor "@", on which the address is taken apart below.
  const QString Alphabet = QStringLiteral("ab Z9\"$`\\;|&\n'(){}*?<>!#~%.-é");
  auto Random = [&](int Length) {
    QString S;
    for (int i = 0; i < Length; ++i)
      S += Alphabet.at(QRandomGenerator::global()->bounded(int(Alphabet.size())));
    return S;
  };
  // $HOME and `id` would be replaced by their values if a single level of quoting were missing.
  const QString Custom = Home.Path() + "/mnt $HOME `id` \"q\" \\ ;|&";
  for (int Round = 0; Round < 25; ++Round) {
    TMountThread T(true);
    T.Share.ShareType = stNFS;
    T.Share.MountStyle = msCommandline;
    // The fixed first letter keeps a random "-" or blank from starting the server name; a leading
    // "-" would be refused before the tool runs.
    T.Share.URL = "s" + Random(8);
    T.Share.RemotePath = "/" + Random(10);
    T.Share.CustomMountPath = Custom;
    T.Share.CustomIsMountPoint = true;
    QString Result;
    T.MountWithCommandline(Result);
    const QStringList NFS = Tools.Take();
    // NFS takes server and path as plain text, so both must arrive without any encoding.
    EXPECT_EQ(NFS, QStringList({T.Share.URL + ":" + T.Share.RemotePath, Custom})) << qPrintable(Result);

    TMountThread U(true);
    U.Share.ShareType = stSMB;
    U.Share.MountStyle = msCommandline;
    U.Share.URL = "s" + Random(8);
    U.Share.RemotePath = "/p";
    U.Share.Domain = Random(6);
    U.Share.UseLogin = true;
    U.Share.Username = Random(8);
    U.Share.CustomMountPath = Custom;
    U.Share.CustomIsMountPoint = true;
    U.MountWithCommandline(Result);
    const QStringList SMB = Tools.Take();
    ASSERT_EQ(SMB.size(), 2) << qPrintable(Result);
    const QString Url = SMB[0];
    // Cuts "//domain;user@server/p" down to "domain;user@server": 2 skips the slashes, and the
    // random parts hold no "/p" that could be found instead.
    const QString Authority = Url.mid(2, Url.lastIndexOf("/p") - 2);
    const qsizetype At = Authority.lastIndexOf('@' + U.Share.URL);
    ASSERT_GT(At, 0) << qPrintable(Url);
    EXPECT_EQ(Authority.mid(At + 1), U.Share.URL);
    const QString UserInfo = Authority.left(At);
    // The domain is written without encoding and may itself contain ";", so it is cut off by its
    // length and not by searching for the separator.
    EXPECT_EQ(UserInfo.left(U.Share.Domain.size() + 1), U.Share.Domain + ";");
    QString User;
    // Only the user name is percent-encoded; decoding it must give back the original.
    PercentDecode(User, UserInfo.mid(U.Share.Domain.size() + 1));
    EXPECT_EQ(User, U.Share.Username);
    EXPECT_EQ(SMB[1], Custom);
  }
}

TEST_F(vlk_MountThread_Execute, ReportHeadersByTypeAndStyle)
{
  struct Case
  {
    TNetworkShareType Type;
    TMounStyle Style;
    QString Start;
  };
  // Not read here, but it has to exist so that the system default route reaches a fake service.
  FakeNetworkMountService Service;
  const Case Cases[] = {
      {stSMB, msCommandline, "Mount/Open Networkshare feedback (Commandline): \nMount attempt through Commandline:\n"},
      {stAFP, msSystemDefault,
       "Mount/Open Networkshare feedback (SystemDefault): \nMount attempt with Calling Apple NetFS API:\n"},
      {stSSHFS, msCommandline,
       "Mount/Open Networkshare feedback (Commandline): \nAttempting to mount an SSHFS connection"},
      {stSSH, msSystemDefault, "Mount/Open Networkshare feedback (SystemDefault): \nAttempt to open an SSH connection"},
      {stWOL, msCommandline, "WOL Already executed in main thread"},
      {stScript, msSystemDefault, "SCRIPT Will be executed in main thread"},
      {stSeparator, msSystemDefault,
       "Mount/Open Networkshare feedback (SystemDefault): \nERROR: Unsupported Network Share Type"},
      {stUndefined, msCommandline,
       "Mount/Open Networkshare feedback (Commandline): \nERROR: Unsupported Network Share Type"},
  };
  // Serves the ssh session case in the same way, so no terminal window opens.
  FakeTerminalLauncher Terminal;
  for (const Case& C : Cases) {
    TMountThread T(true);
    T.Share = BaseShare();
    T.Share.ShareType = C.Type;
    T.Share.MountStyle = C.Style;
    T.Share.Username = "me";
    QStringList Shown;
    T.OnShowStatus = [&](const QString& S) { Shown << S; };
    // Called directly, Execute() stays in this thread and delivers the status before it returns.
    T.Execute();
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith(C.Start)) << qPrintable(Shown[0]);
    // Nothing follows the heading for these three types, so the whole text can be compared and not
    // just its start.
    if (C.Type == stWOL || C.Type == stScript || C.Type == stSeparator) {
      EXPECT_EQ(Shown[0], C.Start);
    }
  }
  // Share text is data in the system log: "%" stays as it is.
  TMountThread T(true);
  T.Share = BaseShare();
  T.Share.ShareType = stWOL;
  // Used as a format string, this title would swallow or misread its own placeholders.
  T.Share.MenuTitle = "100% %s %@";
  T.Execute();
  const QStringList Lines = Log.Lines();
  EXPECT_TRUE(Lines.contains("VLK4: THREADID = " + T.ThreadLabel + " - STARTED MOUNTING THREAD"));
  EXPECT_TRUE(T.ThreadLabel.endsWith(" (100% %s %@)")) << qPrintable(T.ThreadLabel);
  EXPECT_EQ(Lines.last(), "VLK4: THREADID = " + T.ThreadLabel + " - FINISHED MOUNTING THREAD");
}

// A started thread reports once through the GUI thread and frees itself.
TEST_F(vlk_MountThread_Execute, ThreadReportsInGUIThreadAndFreesItself)
{
  // On the heap because a started thread deletes itself; an object on the stack would be destroyed
  // a second time.
  auto* T = new TMountThread(true);
  // Turns null when the thread object is deleted, which is how the test sees the end without
  // touching freed memory.
  QPointer<TMountThread> Watch(T);
  // 4 MiB, that is 4 x 1024 x 1024 bytes.
  EXPECT_EQ(T->stackSize(), 4194304u);
  T->Share = BaseShare();
  QStringList Shown;
  QThread* ShownIn = nullptr;
  // Set before Start(), as the thread may finish at once. It captures locals by reference, so the
  // test must not return before the thread is gone.
  T->OnShowStatus = [&](const QString& S) {
    Shown << S;
    ShownIn = QThread::currentThread();
  };
  T->Start();
  // Waits with the event loop running; a plain blocking wait would hold up the delivery to this
  // thread and the deletion.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Watch.isNull(); }, 10000));
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(ShownIn, QThread::currentThread());
  EXPECT_TRUE(Shown[0].contains("Mount attempt through Commandline")) << qPrintable(Shown[0]);
  EXPECT_EQ(RunningWorkerThreads(), 0);
}

// Quitting while a tool still runs: the tool is ended, nothing is delivered, nothing hangs.
TEST_F(vlk_MountThread_Execute, QuitWhileToolRuns)
{
  SetProcessRunner(nullptr); // the real runner, which ends tools at quit
  auto* T = new TMountThread(true);
  QPointer<TMountThread> Watch(T);
  T->Share = BaseShare();
  // Options go into the command unquoted, so this becomes: mount_smbfs ; sleep 30 ; followed by
  // the address and the folder. The shell is thus busy for 30 seconds whatever the mount tool
  // does.
  T->Share.CMDOptions = "; sleep 30 ;";
  bool Shown = false;
  T->OnShowStatus = [&](const QString&) { Shown = true; };
  T->Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return RunningWorkerThreads() == 1; }, 5000));
  // The worker count shows only that the thread is running; the pause gives its shell time to
  // reach the sleep.
  QThread::msleep(300);
  SetApplicationTerminating(true);
  // The 5 second limit is far below the 30 seconds of the sleep, so this succeeds only if the tool
  // was ended early.
  const bool AllEnded = WaitForWorkerThreads(5000);
  // The flag and the runner are reset before the checks, so a failing one leaves no altered state
  // to later tests.
  SetApplicationTerminating(false);
  SetProcessRunner(&Runner);
  EXPECT_TRUE(AllEnded);
  EXPECT_TRUE(Watch.isNull());
  EXPECT_FALSE(Shown);
}

namespace {

// Every route with all its outside doors recorded: tools, detached starts, the mount
// service and the terminal.
class HostileFieldsTest : public MountThreadTest
{
protected:
  FakeProcessStarter Starter;
  FakeNetworkMountService Service;
  FakeTerminalLauncher Terminal;

  // Goes through Execute(), so the choice of route by type and mount style is tested too, and
  // returns the last status shown.
  QString Report(const TNetworkShare& S)
  {
    TMountThread T(true);
    T.Share = S;
    T.SSHPassDir = QStringLiteral("/opt/tools/");
    T.SessionPipeWaitMS = 300;
    QString Shown;
    T.OnShowStatus = [&](const QString& Status) { Shown = Status; };
    T.Execute();
    return Shown;
  }
  // Whether any door was used since the last ForgetRuns.
  bool AnythingRan() const
  {
    // The runner and the terminal are emptied by ForgetRuns, so any entry counts. The starter and
    // the service keep their records, so their sizes are compared with the remembered ones.
    return !Runner.Calls().isEmpty() || Starter.Started().size() != FStarts || Service.Requests().size() != FRequests ||
           !Terminal.Launches.isEmpty();
  }
  void ForgetRuns()
  {
    Runner.ClearCalls();
    FStarts = Starter.Started().size();
    FRequests = Service.Requests().size();
    Terminal.Launches.clear();
  }

private:
  qsizetype FStarts = 0, FRequests = 0;
};

using vlk_MountThread_HostileFields = HostileFieldsTest;

} // namespace

// A percent-encoded path keeps "$" and "-", so "$c", "$-" or "$$" must not reach sh bare.
TEST_F(vlk_MountThread_HostileFields, EncodedPartsReachTheToolUnexpanded)
{
  // Its scripts are found through PATH, so they are reached only while the real runner is in
  // place.
  RecordingMountTools Tools(Home.Path());
  struct Case
  {
    TNetworkShareType Type;
    const char* Path;
    // Written without the login, which the loop inserts before the server name.
    const char* URL; // what the tool must get
  };
  const Case Cases[] = {
      {stSMB, "/a$c", "//nas/a$c"},
      {stSMB, "/$HOME/x", "//nas/$HOME/x"},
      {stAFP, "/p$-q", "afp://nas/p$-q"},
      {stWebDav, "/dav/$$", "http://nas/dav/$$"},
      {stFTP, "/$_/`id`", "ftp://nas/$_/%60id%60"},
      {stSMB, "/x\\y\"z", "//nas/x%5Cy%22z"},
      {stNFS, "/export/$c `id` \"q\" \\", "nas:/export/$c `id` \"q\" \\"},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    S.ShareType = C.Type;
    S.RemotePath = C.Path;
    // Makes the second argument exactly the custom folder, so only the address varies between
    // cases.
    S.CustomIsMountPoint = true;
    // User name and password keep "-" and "~" through their encoding, and a "$" in them is encoded.
    if (C.Type != stNFS) {
      S.UseLogin = true;
      S.Username = "u-$~";
      S.Password = "$p";
    }
    // A real sh has to see the command, since the fake would record the text without expanding
    // anything.
    SetProcessRunner(nullptr);
    Report(S);
    SetProcessRunner(&Runner);
    const QStringList Args = Tools.Take();
    QString Expected = C.URL;
    // For example "//nas/a$c" becomes "//u-%24~:%24p@nas/a$c": the dollar sign is encoded in the
    // login but stays in the path.
    if (C.Type != stNFS)
      Expected.insert(Expected.indexOf("nas"), "u-%24~:%24p@");
    EXPECT_EQ(Args, QStringList({Expected, Custom()})) << C.Path;
  }
}

// A server or user name beginning with "-" would be an option of mount_nfs, sshfs or ssh
// (ssh's -oProxyCommand runs a command): such a share is refused before anything runs.
TEST_F(vlk_MountThread_HostileFields, OptionWordsAreRefusedBeforeAnyTool)
{
  const bool HaveSSHFS = QFileInfo(PlatformPaths::SSHFS()).isFile();
  // Run as an ssh option, this would create the file "owned", whose absence is checked at the end.
  const QString Evil = "-oProxyCommand=touch " + Home.Path() + "/owned";
  struct Case
  {
    const char* Name;
    TNetworkShareType Type;
    TMounStyle Style;
    std::function<void(TNetworkShare&)> Edit;
    QString Tail; // empty: the share is not refused
  };
  // The common end of all refusals; the cases put the name of the field and their route's own
  // prefix in front.
  const QString Server = "begins with \"-\" and would be read as a tool option";
  const Case Cases[] = {
      {"nfs command line, server", stNFS, msCommandline, [&](TNetworkShare& S) { S.URL = "-oexec=/bin/sh"; },
       "\n- Error - Server name " + Server},
      {"smb command line, server", stSMB, msCommandline, [&](TNetworkShare& S) { S.URL = "-x"; },
       "\n- Error - Server name " + Server},
      {"smb command line, user inside the URL is harmless", stSMB, msCommandline,
       [&](TNetworkShare& S) {
         // Inside the address the user name comes after "//", so the argument can't begin with its
         // "-".
         S.UseLogin = true;
         S.Username = "-me";
       },
       ""},
      {"nfs service, server", stNFS, msSystemDefault, [&](TNetworkShare& S) { S.URL = "-ointr"; },
       "- ERROR - Server name " + Server},
      {"sshfs keys, user", stSSHFS, msSystemDefault, [&](TNetworkShare& S) { S.Username = Evil; },
       "\n- ERROR: User name " + Server},
      {"sshfs password, user", stSSHFS, msSystemDefault,
       [&](TNetworkShare& S) {
         S.Username = Evil;
         S.Password = "pw";
       },
       "\n- ERROR: User name " + Server},
      {"sshfs, server", stSSHFS, msSystemDefault,
       [&](TNetworkShare& S) {
         S.Username = "me";
         S.URL = Evil;
       },
       "\n- ERROR: Server name " + Server},
      {"session without login, server", stSSH, msSystemDefault, [&](TNetworkShare& S) { S.URL = Evil; },
       "\n- ERROR: Server name " + Server},
      {"session with login, user", stSSH, msSystemDefault,
       [&](TNetworkShare& S) {
         S.UseLogin = true;
         S.Username = Evil;
         S.Password = "pw";
       },
       "\n- ERROR: User name " + Server},
      {"session without login ignores the stored user", stSSH, msSystemDefault,
       [&](TNetworkShare& S) { S.Username = Evil; }, ""},
  };
  for (const Case& C : Cases) {
    // Only the sshfs cases depend on the installed tool; the others still run without it.
    if (C.Type == stSSHFS && !HaveSSHFS)
      continue;
    TNetworkShare S = BaseShare();
    S.ShareType = C.Type;
    S.MountStyle = C.Style;
    S.Port = 22;
    C.Edit(S);
    ForgetRuns();
    // Removes what an accepted case may have created, so a folder found afterwards was made by the
    // current one.
    QDir(Custom()).removeRecursively();
    const QString Result = Report(S);
    if (C.Tail.isEmpty()) {
      EXPECT_TRUE(AnythingRan()) << C.Name;
      EXPECT_FALSE(Result.contains("tool option")) << C.Name;
    } else {
      EXPECT_TRUE(Result.endsWith(C.Tail)) << C.Name << ": " << qPrintable(Result);
      EXPECT_FALSE(AnythingRan()) << C.Name;
      // The refusal has to come before the mount folder is prepared, not just before the tool is
      // called.
      EXPECT_FALSE(QFileInfo::exists(Custom())) << C.Name << ": a mount folder was made";
    }
  }
  EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/owned"));
}

// The folder named after server and path stays a child of the custom folder, for the
// command line and for sshfs, however the two are spelled.
TEST_F(vlk_MountThread_HostileFields, MountFolderCannotClimb)
{
  struct Case
  {
    TNetworkShareType Type;
    const char* Server;
    const char* Path;
    const char* Folder; // below the custom folder
  };
  // Slashes become underscores, so dots can no longer act as path steps: "nas/../../../escape"
  // turns into "nas_.._.._.._escape". One leading slash of the remote path is dropped, while the
  // server's is kept as an underscore, hence ".. (_..)".
  const Case Cases[] = {
      {stSMB, "nas/../../../escape", "/Public", "Public (nas_.._.._.._escape)"},
      {stSMB, "/..", "/..", ".. (_..)"},
      {stNFS, "nas", "/../../escape", ".._.._escape (nas)"},
      {stWebDav, "../..", "", "WebDAV (.._..)"},
      {stSSHFS, "h/../../../tmp", "/x/", "x_ (h_.._.._.._tmp)"},
  };
  for (const Case& C : Cases) {
    TMountThread T(true);
    T.Share = BaseShare();
    T.Share.ShareType = C.Type;
    T.Share.URL = C.Server;
    T.Share.RemotePath = C.Path;
    QString Path;
    T.GetUniqueMountPath(Path);
    EXPECT_EQ(Path, Custom() + "/" + C.Folder) << C.Server << " " << C.Path;
    // cleanPath would shorten a path with "." or ".." steps, so equality shows there are none.
    EXPECT_EQ(QDir::cleanPath(Path), Path) << C.Server << " " << C.Path;
  }
  // With its slashes kept, "Public (nas/../../../escape)" would climb from "Public (nas" over
  // Mounts and the home to this folder and end as "escape)", which explains the closing
  // parenthesis in the names.
  const QDir Parent = QFileInfo(Home.Path()).dir();
  for (const char* Escaped : {"escape)", "tmp)"})
    EXPECT_FALSE(QFileInfo::exists(Parent.filePath(Escaped))) << Escaped;
  // The command line mounts there as well.
  TNetworkShare S = BaseShare();
  S.URL = "nas/../../escape";
  const QString Result = Report(S);
  EXPECT_TRUE(Result.contains("\n- Mount path: " + Custom() + "/Public (nas_.._.._escape)\n")) << qPrintable(Result);
  EXPECT_FALSE(QFileInfo::exists(Home.Path() + "/escape"));
}

// SMB and WebDAV logins are written to line-based credential files: a line break in the
// user name, password or domain is refused before the service is asked.
TEST_F(vlk_MountThread_HostileFields, LineBreaksInLoginsAreRefused)
{
  struct Case
  {
    TNetworkShareType Type;
    std::function<void(TNetworkShare&)> Edit;
    bool Refused;
  };
  // A carriage return counts as a line break just like a newline. The last password holds a
  // backslash followed by the letter r, two ordinary characters, so it has to pass.
  const Case Cases[] = {
      {stSMB, [](TNetworkShare& S) { S.Username = "me\npassword=guess"; }, true},
      {stSMB, [](TNetworkShare& S) { S.Password = "pw\r\ndomain=EVIL"; }, true},
      {stSMB, [](TNetworkShare& S) { S.Domain = "WORK\nusername=other"; }, true},
      {stWebDav, [](TNetworkShare& S) { S.Password = "pw\n\"http://other/\" \"u\" \"p\""; }, true},
      {stWebDav, [](TNetworkShare& S) { S.Username = "a\rb"; }, true},
      {stFTP, [](TNetworkShare& S) { S.Password = "pw\r\nDELE hello.txt"; }, true},
      {stFTP, [](TNetworkShare& S) { S.Username = "me\nx"; }, true},
      // Without the login the stored values go nowhere.
      {stWebDav,
       [](TNetworkShare& S) {
         S.UseLogin = false;
         S.Password = "pw\nx";
       },
       false},
      // A password of other routes is only a call argument of the service.
      {stAFP, [](TNetworkShare& S) { S.Password = "pw\nx"; }, false},
      {stSMB, [](TNetworkShare& S) { S.Password = "pa$$ \"w\\rd"; }, false},
  };
  for (const Case& C : Cases) {
    TNetworkShare S = BaseShare();
    S.MountStyle = msSystemDefault;
    S.ShareType = C.Type;
    S.UseLogin = true;
    S.Username = "me";
    S.Password = "pw";
    C.Edit(S);
    // The service fake keeps its requests across cases, so the count has to be taken anew before
    // each report.
    ForgetRuns();
    const QString Result = Report(S);
    const QString Refusal =
        "- ERROR - Line break in user name, password or domain (not allowed for SMB, WebDAV and FTP)";
    // Both checks work in either direction: a refused share must end in the message and start
    // nothing, an accepted one must not end in it and must reach the service.
    EXPECT_EQ(Result.endsWith(Refusal), C.Refused) << qPrintable(Result);
    EXPECT_EQ(AnythingRan(), !C.Refused) << qPrintable(Result);
  }
}
