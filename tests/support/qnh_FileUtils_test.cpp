/*
 * Runs the file helpers on files, folders and links made below a TemporaryHome, and the text
 * shortening against measured font widths. Tests usually set up content with WriteFile, call one
 * helper, and compare the result with ReadFile or the file's time. Calls that open or reveal
 * something are recorded by FakeDesktopServices and compared as text. One test moves a file to
 * /dev/shm, and another may fork a child with fewer rights.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "fakes/FakeDesktopServices.h"
#include "platform/Clock.h"
#include "support/qnh_FileUtils.h"

namespace {

// Parent folders are made first, so tests can name nested paths directly. ASSERT_TRUE leaves only
// this function, and the calling test goes on.
void WriteFile(const QString& Path, const QByteArray& Data)
{
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(Path);
  F.write(Data);
}

// The marker for a file that cannot be opened lets one comparison cover both content and
// existence, and keeps a missing file apart from an empty one.
QByteArray ReadFile(const QString& Path)
{
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

// Folder listings come in no fixed order, so the paths are sorted before they are compared.
QStringList Relative(const QString& Root, QStringList Files)
{
  for (QString& F : Files)
    F = QDir(Root).relativeFilePath(F);
  std::sort(Files.begin(), Files.end());
  return Files;
}

} // namespace

TEST(qnh_FileUtils_Exists, FilesFoldersAndLinks)
{
  TemporaryHome Home;
  const QString H = Home.Path();
  WriteFile(H + "/file", "x");
  QDir().mkpath(H + "/folder");
  ASSERT_EQ(::symlink(qPrintable(H + "/folder"), qPrintable(H + "/folderlink")), 0);
  ASSERT_EQ(::symlink(qPrintable(H + "/file"), qPrintable(H + "/filelink")), 0);
  // A symbolic link may be created without its target, which gives a link that is neither file nor
  // folder once it is followed.
  ASSERT_EQ(::symlink(qPrintable(H + "/nothing"), qPrintable(H + "/dangling")), 0);
  struct Case
  {
    QString Path;
    bool IsFile, IsDir;
  } Cases[] = {
      {H + "/file", true, false},     {H + "/folder", false, true},    {H + "/folderlink", false, true},
      {H + "/filelink", true, false}, {H + "/dangling", false, false}, {H + "/missing", false, false},
      {QString(), false, false},
  };
  // Both checks follow links, so a link to a folder counts as a folder and a link to a file as a
  // file.
  for (const Case& C : Cases) {
    EXPECT_EQ(FileExists(C.Path), C.IsFile) << qPrintable(C.Path);
    EXPECT_EQ(DirectoryExists(C.Path), C.IsDir) << qPrintable(C.Path);
  }
  EXPECT_TRUE(RenameFile(H + "/file", H + "/renamed"));
  EXPECT_TRUE(FileExists(H + "/renamed"));
  // The first rename took the source away, so the same source must now fail.
  EXPECT_FALSE(RenameFile(H + "/file", H + "/again"));
  EXPECT_TRUE(DeleteFile(H + "/renamed"));
  EXPECT_FALSE(DeleteFile(H + "/renamed"));
  // DeleteFile is for files only; a folder, even an empty one, is refused and stays.
  EXPECT_FALSE(DeleteFile(H + "/folder"));
  EXPECT_TRUE(DirectoryExists(H + "/folder"));
}

TEST(qnh_FileUtils_IsDirectoryEmpty, OnlyDSStoreCountsAsNothing)
{
  TemporaryHome Home;
  const QString H = Home.Path();
  QDir().mkpath(H + "/empty");
  WriteFile(H + "/dsstore/.DS_Store", "");
  WriteFile(H + "/hidden/.DS_Store", "");
  // Any other hidden entry makes the folder count as filled, even next to .DS_Store.
  WriteFile(H + "/hidden/.other", "");
  QDir().mkpath(H + "/subfolder/inner");
  WriteFile(H + "/plainfile", "x");
  struct Case
  {
    // A missing folder counts as empty, but a path that names a plain file does not.
    QString Dir;
    bool Empty;
  } Cases[] = {
      {H + "/empty", true},      {H + "/empty/", true},         {H + "/dsstore", true},    {H + "/hidden", false},
      {H + "/subfolder", false}, {H + "/does-not-exist", true}, {H + "/plainfile", false}, // not a folder: not known to
                                                                                           // be empty
  };
  for (const Case& C : Cases)
    EXPECT_EQ(IsDirectoryEmpty(C.Dir), C.Empty) << qPrintable(C.Dir);

  // A folder it may not list is not empty. Root lists any folder, so as root the
  // check runs in a child that has given up root's rights.
  QDir().mkpath(H + "/locked");
  ::chmod(qPrintable(H + "/locked"), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(IsDirectoryEmpty(H + "/locked"));
  } else {
    ::chmod(qPrintable(H), 0711); // the child must reach the folder, not list it
    // Rights given up cannot be regained, so only a child process drops them and the test program
    // stays root.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The group has to change first, because after setuid the process may no longer change it.
      // Exit code 2 marks a failed change, apart from 1 for a wrong answer.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        _exit(2);
      // _exit ends the child without running the test framework's cleanup or writing out buffered
      // output a second time.
      _exit(IsDirectoryEmpty(H + "/locked") ? 1 : 0);
    }
    int Status = 0;
    // The child must have finished before the next line takes away its way into the home folder.
    waitpid(Child, &Status, 0);
    ::chmod(qPrintable(H), 0700);
    // The exit status has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "an unreadable folder was reported empty";
  }
  ::chmod(qPrintable(H + "/locked"), 0700);
}

TEST(qnh_FileUtils_OpenOrReveal, HandsThePathOverWhole)
{
  FakeDesktopServices Desktop;
  // The last argument chooses the action: false reveals the path, true opens it. The blank in the
  // path must reach the service unchanged.
  OpenOrReveal("/media/user/My Share", false);
  OpenOrReveal("/media/user/My Share", true);
  PreviewFile("/tmp/a b.txt", true);
  // The text is passed on whole; no address is picked out of the sentence.
  OpenURLOrFile("see https://example.org/x?a=1");
  OpenURLOrFile("/tmp/notes.txt");
  EXPECT_EQ(Desktop.Calls, (QStringList{"reveal /media/user/My Share", "open /media/user/My Share", "open /tmp/a b.txt",
                                        "open see https://example.org/x?a=1", "open /tmp/notes.txt"}));
}

TEST(qnh_FileUtils_GetLibraryFolder, XdgFoldersWithoutFinalSlash)
{
  TemporaryHome Home;
  EXPECT_EQ(GetLibraryFolder(false, false, false), Home.ConfigHome());
  // The second argument switches from the configuration folder to the data folder.
  EXPECT_EQ(GetLibraryFolder(false, true, false), Home.DataHome());
  EXPECT_EQ(SearchPathForDirectory(14, 1), Home.DataHome());
  EXPECT_EQ(SearchPathForDirectory(99, 1), QString());

  // Created when asked, but only one level: its parent must exist.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.Path() + "/cfg"));
  // Without the third argument the path is returned even though the folder does not exist. The
  // changed variable takes effect at once, so the answer cannot come from an earlier call.
  EXPECT_EQ(GetLibraryFolder(false, false, false), Home.Path() + "/cfg");
  EXPECT_FALSE(DirectoryExists(Home.Path() + "/cfg"));
  EXPECT_EQ(GetLibraryFolder(false, false, true), Home.Path() + "/cfg");
  EXPECT_TRUE(DirectoryExists(Home.Path() + "/cfg"));
  // Two levels are missing here, so creation fails and the result is an empty string, not a path
  // that cannot be used.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home.Path() + "/no/such/cfg"));
  EXPECT_EQ(GetLibraryFolder(false, false, true), QString());
}

TEST(qnh_FileUtils_InsertIniComment, CommentGoesBeforeTheSectionOrAtTheTop)
{
  TemporaryHome Home;
  const QString F = Home.Path() + "/settings.ini";
  // The mixed line ends are deliberate: every expected result has plain line feeds, also in lines
  // the comment does not touch.
  const QByteArray Original = "[Main]\r\na=1\n[info]\nb=2\n";
  struct Case
  {
    // The section is found without regard to case, as "Info" matches [info]. An empty or unknown
    // name puts the comment at the top.
    QString Section;
    // Each line gets its own "; " prefix, and semicolons inside the text are dropped, so "Hello;
    // world" becomes "; Hello world".
    QString Comment;
    QByteArray Expected;
  } Cases[] = {
      {"Info", "Hello; world\nSecond line", "[Main]\na=1\n; Hello world\n; Second line\n[info]\nb=2\n"},
      {"", "Header", "; Header\n[Main]\na=1\n[info]\nb=2\n"},
      {"Missing", "Top;;", "; Top\n[Main]\na=1\n[info]\nb=2\n"},
  };
  for (const Case& C : Cases) {
    // The helper rewrites the file, so each case starts from a new copy.
    WriteFile(F, Original);
    InsertIniComment(F, C.Section, C.Comment);
    EXPECT_EQ(ReadFile(F), C.Expected) << qPrintable(C.Section);
  }
  // An empty file, and a last line without its line end that ends in a carriage return.
  for (const auto& [Before, After] : {std::pair<QByteArray, QByteArray>{"", "; x\n"}, {"a=1\r\nb=2\r", "; x\na=1\nb=2\n"}}) {
    WriteFile(F, Before);
    InsertIniComment(F, "", "x");
    EXPECT_EQ(ReadFile(F), After) << Before.constData();
  }
  // Nothing is created for a missing file.
  InsertIniComment(Home.Path() + "/absent.ini", "", "x");
  EXPECT_FALSE(QFile::exists(Home.Path() + "/absent.ini"));
}

TEST(qnh_FileUtils_MoveFile, ResultTextsAndWhatIsLeft)
{
  TemporaryHome Home;
  const QString S = Home.Path() + "/source";
  const QString D = Home.Path() + "/dest";
  struct Case
  {
    const char* Name;
    // Overwrite matters only when a destination exists; the last row combines it with a missing
    // source.
    bool HaveSource, HaveDest, Overwrite;
    // An empty text means success; a failure is reported as a message, not by an exception.
    QString Expected;
    QByteArray SourceAfter, DestAfter;
  } Cases[] = {
      {"plain move", true, false, false, "", "<missing>", "new"},
      {"destination kept", true, true, false, "Error: Destination File already exists", "new", "old"},
      {"overwrite", true, true, true, "", "<missing>", "new"},
      {"no source", false, false, false, "Error: Source File does not exist", "<missing>", "<missing>"},
      // A missing source must not cost the destination.
      {"no source, overwrite", false, true, true, "Error: Source File does not exist", "<missing>", "old"},
  };
  for (const Case& C : Cases) {
    // Both files are removed first so that nothing left by the previous case decides this one.
    QFile::remove(S);
    QFile::remove(D);
    if (C.HaveSource)
      WriteFile(S, "new");
    if (C.HaveDest)
      WriteFile(D, "old");
    EXPECT_EQ(MoveFile(S, D, false, C.Overwrite), C.Expected) << C.Name;
    EXPECT_EQ(ReadFile(S), C.SourceAfter) << C.Name;
    EXPECT_EQ(ReadFile(D), C.DestAfter) << C.Name;
  }

  // Onto itself under another spelling: refused, and the file survives.
  WriteFile(S, "self");
  // Comparing the path texts would not notice that both name one file. If the destination were
  // cleared first, the source would be lost with it.
  EXPECT_EQ(MoveFile(S, Home.Path() + "//source", false, true), "Error: Destination File already exists");
  EXPECT_EQ(ReadFile(S), "self");
}

TEST(qnh_FileUtils_MoveFile, AcrossFileSystemsCopiesAndKeepsTheTime)
{
  TemporaryHome Home;
  struct stat A, B;
  // A rename cannot cross file systems, and differing device numbers show that the two folders lie
  // on separate ones. Where that cannot be arranged the test is skipped.
  if (::stat("/dev/shm", &B) != 0 || ::stat(qPrintable(Home.Path()), &A) != 0 || A.st_dev == B.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  const QString S = Home.Path() + "/source";
  // The process number keeps runs that happen at the same time from sharing a file.
  const QString D = QStringLiteral("/dev/shm/velkaro-move-%1").arg(::getpid());
  WriteFile(S, "data");
  // A time long past shows whether the copy kept it, since a new file would carry the present
  // time.
  const double Stamp = DateTimeToDays(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
  ASSERT_TRUE(SetFileDate(S, Stamp));
  // The data arrives in spite of the error text, so a non-empty result does not by itself mean
  // that the file stayed where it was.
  const QString Result = MoveFile(S, D);
  // The failed rename's text stays the result.
  EXPECT_TRUE(Result.startsWith("Error: OS Error - ")) << qPrintable(Result);
  EXPECT_EQ(ReadFile(D), "data");
  EXPECT_FALSE(QFile::exists(S));
  EXPECT_EQ(QFileInfo(D).lastModified(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
  // This file lies outside the temporary home and has to be removed here.
  QFile::remove(D);
}

TEST(qnh_FileUtils_CopyFileWithFlags, FlagsDecideOverwriteFolderAndTime)
{
  TemporaryHome Home;
  const QString S = Home.Path() + "/src.ini";
  const QString D = Home.Path() + "/dst.ini";
  WriteFile(S, "new");
  const QDateTime Old(QDate(2019, 1, 2), QTime(3, 4, 5));
  ASSERT_TRUE(SetFileDate(S, DateTimeToDays(Old)));

  WriteFile(D, "old");
  // Without the overwrite flag an existing destination is left as it is. The last argument decides
  // whether that is reported as false or, as two lines below, by an EFileCopyError.
  EXPECT_FALSE(CopyFileWithFlags(S, D, {}, false));
  EXPECT_EQ(ReadFile(D), "old");
  EXPECT_THROW(CopyFileWithFlags(S, D, {}, true), EFileCopyError);
  EXPECT_TRUE(CopyFileWithFlags(S, D, {cffOverwriteFile}, false));
  EXPECT_EQ(ReadFile(D), "new");
  // Without cffPreserveTime the copy does not take over the source's old time.
  EXPECT_NE(QFileInfo(D).lastModified(), Old);

  const QString Deep = Home.Path() + "/a/b/c.ini";
  EXPECT_FALSE(CopyFileWithFlags(S, Deep, {}, false));
  // Both missing levels, a and b, are created, unlike GetLibraryFolder, which makes only one.
  EXPECT_TRUE(CopyFileWithFlags(S, Deep, {cffCreateDestDirectory, cffPreserveTime}, false));
  EXPECT_EQ(ReadFile(Deep), "new");
  EXPECT_EQ(QFileInfo(Deep).lastModified(), Old);

  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(CopyFileWithFlags(S, Home.Path() + "//src.ini", {cffOverwriteFile}, false));
  // Opening the destination for writing before noticing that it is the source would have left an
  // empty file.
  EXPECT_EQ(ReadFile(S), "new");
  EXPECT_FALSE(CopyFile(Home.Path() + "/missing", D, false, false));
  EXPECT_THROW(CopyFile(Home.Path() + "/missing", D, false, true), EFileCopyError);
  EXPECT_TRUE(CopyFile(S, D, true, false)); // replaces
  // The destination had a different time after the first copy, so the old time must have come with
  // this call.
  EXPECT_EQ(QFileInfo(D).lastModified(), Old);
}

TEST(qnh_FileUtils_TouchFile, CreatesAndDates)
{
  TemporaryHome Home;
  const QString F = Home.Path() + "/touched";
  // Two seconds of leeway on both sides allow for file times that are coarser than the clock or
  // lag slightly behind it.
  const QDateTime Before = QDateTime::currentDateTime().addSecs(-2);
  // A date of zero stands for the present time.
  EXPECT_TRUE(TouchFile(F, true, 0));
  EXPECT_TRUE(FileExists(F));
  EXPECT_GE(QFileInfo(F).lastModified(), Before);
  EXPECT_LE(QFileInfo(F).lastModified(), QDateTime::currentDateTime().addSecs(2));

  const QDateTime When(QDate(2001, 2, 3), QTime(4, 5, 6));
  // False only forbids creating a file; one that exists is still dated.
  EXPECT_TRUE(TouchFile(F, false, DateTimeToDays(When)));
  EXPECT_EQ(QFileInfo(F).lastModified(), When);
  EXPECT_FALSE(TouchFile(Home.Path() + "/not-created", false, 0));
  EXPECT_FALSE(FileExists(Home.Path() + "/not-created"));
}

TEST(qnh_FileUtils_FindAllFiles, MasksPathsAndDepth)
{
  TemporaryHome Home;
  const QString R = Home.Path() + "/tree";
  for (const char* F : {"a.txt", "b.TXT", ".hidden.txt", "notes.log", "sub/c.txt", "sub/d.log"})
    WriteFile(R + "/" + F, "");
  WriteFile(Home.Path() + "/other/e.log", "");
  // The mask ignores case, so b.TXT matches, and hidden files are included.
  EXPECT_EQ(Relative(R, FindAllFiles(R, "*.txt")), (QStringList{".hidden.txt", "a.txt", "b.TXT", "sub/c.txt"}));
  EXPECT_EQ(Relative(R, FindAllFiles(R, "*.txt", false)), (QStringList{".hidden.txt", "a.txt", "b.TXT"}));
  // A zero fourth argument keeps the result to the top folder even though the third one asks for
  // subfolders.
  EXPECT_EQ(Relative(R, FindAllFiles(R, "*.txt", true, 0)), (QStringList{".hidden.txt", "a.txt", "b.TXT"}));
  // Several folders and several masks go into one call, each list with its own separator: a colon
  // between the folders and a bar between the masks.
  EXPECT_EQ(
      Relative(Home.Path(), FindAllFiles(R + ":" + Home.Path() + "/other", "*.log|a.*", true, faDirectory, u'|', u':')),
      (QStringList{"other/e.log", "tree/a.txt", "tree/notes.log", "tree/sub/d.log"}));
  // An empty mask matches every file, here the four in the top folder.
  EXPECT_EQ(FindAllFiles(R, "", false).size(), 4);
}

TEST(qnh_FileUtils_ShortenText, PathsLoseTheirMiddleFirst)
{
  const QFont Font = QGuiApplication::font();
  // The expected widths are measured with the font under test, so the results do not depend on
  // which fonts are installed.
  const QFontMetrics FM(Font);
  const QString Path = "/Users/ann/Documents/Projects/file.txt";
  EXPECT_EQ(ShortenText(Path, Font, FM.horizontalAdvance(Path), true), Path);
  // The parts go from the middle outwards: first Documents, then ann, Projects and Users. The file
  // name stays to the end.
  const QString Steps[] = {"/Users/ann/\u2026/Projects/file.txt", "/Users/\u2026/Projects/file.txt",
                           "/Users/\u2026/file.txt", "/\u2026/file.txt"};
  // One pixel more than a candidate needs is enough for that candidate but not for the longer one
  // before it.
  for (const QString& Expected : Steps)
    EXPECT_EQ(ShortenText(Path, Font, FM.horizontalAdvance(Expected) + 1, true), Expected);
  // Never narrower than the last candidate: that one comes back even when too wide.
  EXPECT_EQ(ShortenText(Path, Font, 1, true), "/\u2026/file.txt");
  // The result starts with a slash although the input did not, and here the last part gives way to
  // the ellipsis.
  EXPECT_EQ(ShortenText("relative/dir/", Font, 1, true), "/relative/\u2026"); // two parts: one step only
  // Slashes alone leave no parts to keep, so only the ellipsis remains.
  EXPECT_EQ(ShortenText("////////////////////", Font, 1, true), "\u2026");
}

TEST(qnh_FileUtils_ShortenText, PlainTextLosesItsMiddleWholeCharactersOnly)
{
  const QFont Font = QGuiApplication::font();
  const QFontMetrics FM(Font);
  EXPECT_EQ(ShortenText("abcdefgh", Font, 1000, false), "abcdefgh");
  EXPECT_EQ(ShortenText("abcdefgh", Font, 1, false), "\u2026");
  // Three characters after the first give way to one ellipsis, and the kept end is longer than the
  // kept start.
  EXPECT_EQ(ShortenText("abcdefgh", Font, FM.horizontalAdvance("a\u2026efgh") + 1, false), "a\u2026efgh");
  const QString Accents = QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xc3\xa0 l'h\xc3\xb4tel \xe2\x82\xac\xe2\x82\xac");
  // Many widths are tried so that the cut falls at many places in the text.
  for (int Width = 1; Width < FM.horizontalAdvance(Accents); Width += 3) {
    const QString R = ShortenText(Accents, Font, Width, false);
    // A replacement character would show that a multi-byte character had been cut in two.
    EXPECT_FALSE(R.contains(QChar::ReplacementCharacter)) << Width << qPrintable(R);
    EXPECT_TRUE(R.contains(u'\u2026'));
  }
}
