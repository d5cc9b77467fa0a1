#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "platform/IniFile.h"

namespace {

QString ReadAll(const QString& Path)
{
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QStringLiteral("<missing>");
}

void WriteAll(const QString& Path, const QByteArray& Data)
{
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
  F.write(Data);
}

} // namespace

TEST(IniFile_Read, ParsingRules)
{
  struct Case
  {
    const char* Text;
    const char* Section;
    const char* Key;
    const char* Expected;
  };
  const Case Cases[] = {
      {"[Share1]\nMenuTitle=NAS\n", "share1", "MENUTITLE", "NAS"}, // names ignore case
      {"[A]\nK=a=b=c\n", "A", "K", "a=b=c"},                       // split at the first "="
      {"[A]\nK=\"quoted\"\n", "A", "K", "\"quoted\""},             // quotes stay
      {"[A]\nK=one;two\n", "A", "K", "one;two"},                   // ";" inside a value is data
      {"[A]\r\nK=crlf\r\nL=x\r\n", "A", "K", "crlf"},              // CRLF line ends
      {"[A]\n;K=comment\n#K=hash\nK=real\n", "A", "K", "real"},    // comments are skipped
      {"[A]\nK=first\nK=second\n", "A", "K", "first"},             // first occurrence wins
      {"[A]\nK=\n", "A", "K", ""},                                 // empty value exists
      {"[A]\n  K  = v w \t\n", "A", "K", "v w"},                   // names and values are trimmed
      {"[A]\nK=1\n[B]\nK=2\n[a]\nJ=3\n", "A", "J", "3"},           // a repeated section joins the first
      {"\xEF\xBB\xBF[A]\nK=bom\n", "A", "K", "bom"},               // a byte-order mark is skipped
      {"K=outside\n[A]\n", "A", "K", "<default>"},                 // keys before any section belong to none
      {"[A]\nK=v", "A", "K", "v"},                                 // no final line feed
  };
  for (const Case& C : Cases) {
    IniFile Ini = IniFile::FromText(QString::fromUtf8(C.Text));
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, QStringLiteral("<default>")), QString::fromUtf8(C.Expected)) << C.Text;
  }
}

// Values, keys and the text as written are the caller's own: they outlive the object and
// the text it was made from (a sanitizer build sees any reference left behind).
TEST(IniFile_Read, WhatIsReadOutlivesTheObjectAndItsText)
{
  QString Value, Kept, Text;
  QStringList Keys;
  {
    QString Source = QStringLiteral("; head\n[A]\nName = first value \nOther=2\n\n[B]\nx=y\n");
    auto Ini = std::make_unique<IniFile>(IniFile::FromText(Source));
    Source.fill(u'#'); // the caller's text changes; the object keeps what it parsed
    Value = Ini->ReadString("a", "NAME", QString());
    Keys = Ini->SectionKeys("A");
    Ini->WriteString("B", "x", "z");
    Kept = Ini->ReadString("B", "x", QString());
    IniFile Moved = std::move(*Ini);
    Ini.reset();
    Text = Moved.Text();
  }
  EXPECT_EQ(Value, "first value");
  EXPECT_EQ(Keys, (QStringList{"Name", "Other"}));
  EXPECT_EQ(Kept, "z");
  EXPECT_EQ(Text, "; head\n[A]\nName=first value\nOther=2\n\n[B]\nx=z\n");
}

TEST(IniFile_Read, TypedValuesFallBackToDefaults)
{
  IniFile Ini = IniFile::FromText(QStringLiteral("[T]\nB1=yes\nB2=TRUE\nB3=1\nB4=no\nB5=False\nB6=0\nB7=maybe\n"
                                                 "I1=42\nI2=-7\nI3=4x\nI4=99999999999\nF1=4\nF2=2.5\nF3=abc\n"));
  EXPECT_TRUE(Ini.ReadBool("T", "B1", false));
  EXPECT_TRUE(Ini.ReadBool("T", "B2", false));
  EXPECT_TRUE(Ini.ReadBool("T", "B3", false));
  EXPECT_FALSE(Ini.ReadBool("T", "B4", true));
  EXPECT_FALSE(Ini.ReadBool("T", "B5", true));
  EXPECT_FALSE(Ini.ReadBool("T", "B6", true));
  EXPECT_TRUE(Ini.ReadBool("T", "B7", true));
  EXPECT_FALSE(Ini.ReadBool("T", "B7", false));
  EXPECT_FALSE(Ini.ReadBool("T", "Missing", false));
  EXPECT_EQ(Ini.ReadInteger("T", "I1", 0), 42);
  EXPECT_EQ(Ini.ReadInteger("T", "I2", 0), -7);
  EXPECT_EQ(Ini.ReadInteger("T", "I3", 5), 5);
  EXPECT_EQ(Ini.ReadInteger("T", "I4", 5), 5);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("T", "F1", 0), 4.0);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("T", "F2", 0), 2.5);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("T", "F3", 1.5), 1.5);
}

TEST(IniFile_Write, RoundTripsKeepOrderCommentsAndUnknownLines)
{
  const QString Original = QStringLiteral("; header\n[Info]\nFormatVersion=4\n; note\nUnknown line\n\n[Share1]\n"
                                          "MenuTitle=NAS\n");
  IniFile Ini = IniFile::FromText(Original);
  EXPECT_EQ(Ini.Text(), Original);
  Ini.WriteString("info", "ShareCount", "1");      // new key: end of its section, before the blank line
  Ini.WriteString("Share1", "menutitle", "Media"); // existing key keeps its place and spelling
  Ini.WriteBool("Share2", "Enabled", true);        // new section goes last
  Ini.WriteFloat("Info", "F", 4.0);
  Ini.WriteInteger("Share2", "Port", 445);
  EXPECT_EQ(Ini.Text(), QStringLiteral("; header\n[Info]\nFormatVersion=4\n; note\nUnknown line\nShareCount=1\nF=4\n\n"
                                       "[Share1]\nMenuTitle=Media\n[Share2]\nEnabled=Yes\nPort=445\n"));
  Ini.DeleteKey("share2", "port");
  Ini.EraseSection("SHARE1");
  EXPECT_EQ(Ini.Sections(), (QStringList{"Info", "Share2"}));
  EXPECT_EQ(Ini.SectionKeys("Share2"), QStringList{"Enabled"});
  // A value never splits its line.
  Ini.WriteString("Share2", "Notes", "a\nb\r\n[Evil]");
  EXPECT_FALSE(IniFile::FromText(Ini.Text()).SectionExists("Evil"));
}

// A saved file holds exactly the text, whatever its size: lines of every kind, characters
// of one to four bytes, values stored in their escaped form, lines longer than a page.
TEST(IniFile_Write, SavedFileIsItsTextByteForByte)
{
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  for (const int Sections : {0, 1, 40, 3000}) {
    const QString Path = Dir.filePath(QStringLiteral("s%1.ini").arg(Sections));
    IniFile Ini = IniFile::FromText(QStringLiteral("; h\u00e9ader\nloose line\n\n[Info]\nFormatVersion=4\n"), Path);
    for (int i = 0; i < Sections; ++i) {
      const QString S = QStringLiteral("Share%1").arg(i);
      Ini.WriteString(S, "MenuTitle", QStringLiteral("B\u00fcro \u20ac %1 \U0001F4C1").arg(i));
      Ini.WriteString(S, "Notes", QStringLiteral(" a\nb\t"));
      Ini.WriteString(S, "Long", QString(i % 7 == 0 ? 70000 : 1, QChar(u'x' + i % 3)));
    }
    Ini.WriteString("Info", "ShareCount", QString::number(Sections));
    ASSERT_TRUE(Ini.Release());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_TRUE(F.readAll() == Ini.Text().toUtf8()) << Sections << " sections";
  }
}

// Every value reads back exactly as it was written, through the text and through the
// file; a plain value is stored as it is, so files stay readable as before.
TEST(IniFile_Write, EveryValueReadsBackAsWritten)
{
  struct Case
  {
    const char* Name;
    QString Value;
    const char* Stored; // the line's value as stored; nullptr: any escaped form
  };
  const Case Cases[] = {
      {"plain", "//nas/share", "//nas/share"},
      {"quotes and semicolons stay plain", "\"a b\";c", "\"a b\";c"},
      {"backslashes stay plain", "C:\\dir\\n", "C:\\dir\\n"},
      {"empty", "", ""},
      {"final carriage return", "Office\r", nullptr},
      {"carriage return inside", "a\rb", nullptr},
      {"line breaks", "a\nb\r\n[Evil]\nK=v", nullptr},
      {"only a line feed", "\n", nullptr},
      {"blanks at the ends", "  padded\t", nullptr},
      {"NUL", QString("x") + QChar(0) + "y", nullptr},
      {"looks escaped", "\\\"x\"", nullptr},
      {"looks escaped, empty", "\\\"\"", nullptr},
      {"escape letters and a final backslash", "\\n\\r\\0\\", "\\n\\r\\0\\"},
      {"escape letters with a line break", "\\n\n\\", nullptr},
  };
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.ini");
  {
    IniFile Ini(Path);
    for (const Case& C : Cases)
      Ini.WriteString("Values", C.Name, C.Value);
  }
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QByteArray Bytes = File.readAll();
  EXPECT_FALSE(Bytes.contains('\r'));
  EXPECT_FALSE(Bytes.contains('\0'));
  const QStringList Lines = QString::fromUtf8(Bytes).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(Lines.size(), int(std::size(Cases)) + 1) << "every value on one line";
  const IniFile Back(Path);
  EXPECT_EQ(Back.Sections(), QStringList{"Values"});
  for (const Case& C : Cases) {
    EXPECT_EQ(Back.ReadString("Values", C.Name, "<missing>"), C.Value) << C.Name;
    const QString Line = Lines.filter(QRegularExpression("^" + QRegularExpression::escape(C.Name) + "=")).value(0);
    const QString Stored = Line.mid(qsizetype(strlen(C.Name)) + 1);
    if (C.Stored)
      EXPECT_EQ(Stored, QString::fromUtf8(C.Stored)) << C.Name;
    else
      EXPECT_TRUE(Stored.startsWith("\\\"") && Stored.endsWith('"')) << C.Name << ": " << qPrintable(Stored);
  }
}

// What a file holds reads the same from the text a save makes of it: CRLF files whose
// values end in a carriage return of their own, or hold one inside.
TEST(IniFile_Write, ReadValuesSurviveASave)
{
  const IniFile First = IniFile::FromText(ReadFixture("settings/values-with-carriage-returns.ini"));
  EXPECT_EQ(First.ReadString("Share1", "MenuTitle", ""), "Office\r");
  EXPECT_EQ(First.ReadString("Share1", "Notes", ""), "first\rsecond");
  const IniFile Again = IniFile::FromText(First.Text());
  ASSERT_EQ(Again.Sections(), First.Sections());
  for (const QString& Section : First.Sections()) {
    ASSERT_EQ(Again.SectionKeys(Section), First.SectionKeys(Section));
    for (const QString& Key : First.SectionKeys(Section))
      EXPECT_EQ(Again.ReadString(Section, Key, "<missing>"), First.ReadString(Section, Key, "<missing>"))
          << qPrintable(Section + "/" + Key);
  }
}

TEST(IniFile_Write, FileIsWrittenOnlyWhenSomethingWasWritten)
{
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.ini");
  WriteAll(Path, "[A]\nK=old\n");
  {
    IniFile Ini(Path);
    EXPECT_TRUE(Ini.Loaded());
    EXPECT_EQ(Ini.ReadString("A", "K", ""), "old");
    EXPECT_FALSE(Ini.Modified());
    // Changed behind the object's back: a rewrite on release would undo this.
    WriteAll(Path, "[A]\nK=changed behind our back\n");
  }
  EXPECT_EQ(ReadAll(Path), "[A]\nK=changed behind our back\n");
  {
    IniFile Ini(Path);
    Ini.WriteString("A", "K", "new");
    EXPECT_EQ(ReadAll(Path), "[A]\nK=changed behind our back\n"); // nothing before release
  }
  EXPECT_EQ(ReadAll(Path), "[A]\nK=new\n");

  // A missing file is created by the first write, for its owner only.
  const QString Fresh = Dir.filePath("fresh.ini");
  {
    IniFile Ini(Fresh);
    EXPECT_FALSE(Ini.Loaded());
  }
  EXPECT_FALSE(QFile::exists(Fresh));
  {
    IniFile Ini(Fresh);
    Ini.WriteBool("A", "B", false);
    EXPECT_TRUE(Ini.Release());
  }
  EXPECT_EQ(ReadAll(Fresh), "[A]\nB=No\n");
  EXPECT_EQ(QFileInfo(Fresh).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
}

TEST(IniFile_Write, LinkedFileIsReplacedAndLinkKept)
{
  QTemporaryDir Dir;
  const QString Real = Dir.filePath("real.ini");
  const QString Link = Dir.filePath("link.ini");
  WriteAll(Real, "[A]\nK=1\n");
  ASSERT_TRUE(QFile::link(Real, Link));
  {
    IniFile Ini(Link);
    Ini.WriteString("A", "K", "2");
  }
  EXPECT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(ReadAll(Real), "[A]\nK=2\n");

  // Asked to, a write replaces the link itself and leaves the file it named alone.
  ASSERT_TRUE(IniFile::WriteFileAtomically(Link, "[A]\nK=3\n", IniFile::LinkAtName::Replace));
  EXPECT_FALSE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(ReadAll(Link), "[A]\nK=3\n");
  EXPECT_EQ(ReadAll(Real), "[A]\nK=2\n");
}

TEST(IniFile_Write, FailedWriteIsReported)
{
  QTemporaryDir Dir;
  WriteAll(Dir.filePath("notafolder"), "x");
  IniFile Ini(Dir.filePath("notafolder/settings.ini"));
  Ini.WriteString("A", "K", "v");
  EXPECT_FALSE(Ini.Release());
  EXPECT_FALSE(Ini.Modified());
}

TEST(IniFile_Write, FailedWriteKeepsOldFile)
{
  // A file-size limit makes the write of the new text fail, even for root.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.ini");
  WriteAll(Path, "[A]\nK=old\n");
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &Limit);
    IniFile Ini(Path);
    Ini.WriteString("A", "K", QString(200, u'x'));
    _exit(Ini.Release() ? 1 : 0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "the failed write was reported as success";
  EXPECT_EQ(ReadAll(Path), "[A]\nK=old\n");
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

TEST(IniFile_Write, InterruptedRewriteLeavesAWholeFile)
{
  // A child process rewrites the file again and again and is killed at a random
  // moment; whatever is left must be one of the complete versions.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.ini");
  auto Version = [](int N) {
    QString T;
    for (int i = 0; i < 400; ++i)
      T += QStringLiteral("[Share%1]\nMenuTitle=Version %2 share %1 with some padding text\n").arg(i).arg(N);
    return T;
  };
  {
    IniFile First = IniFile::FromText(Version(0), Path);
    First.WriteString("Share0", "MenuTitle", QStringLiteral("Version 0 share 0 with some padding text"));
  }
  for (int Round = 0; Round < 40; ++Round) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      for (int N = 1;; ++N) {
        IniFile Ini = IniFile::FromText(Version(N), Path);
        Ini.WriteString("Share0", "MenuTitle", QStringLiteral("Version %1 share 0 with some padding text").arg(N));
      }
    }
    usleep(QRandomGenerator::global()->bounded(1000, 30000));
    kill(Child, SIGKILL);
    int Status = 0;
    waitpid(Child, &Status, 0);
    const QString Left = ReadAll(Path);
    IniFile Check = IniFile::FromText(Left);
    ASSERT_EQ(Check.Sections().size(), 400) << "round " << Round;
    const QString Title = Check.ReadString("Share0", "MenuTitle", "");
    const QString Number = Title.section(u' ', 1, 1);
    EXPECT_EQ(Left, Version(Number.toInt())) << "round " << Round;
  }
}

TEST(IniFile_Write, CutShortRewritesLeaveNoTemporaryFilesBehind)
{
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("settings.ini");
  const QString Text = QStringLiteral("[Share1]\nNotes=") + QString(200000, u'n') + u'\n';
  // Writes killed at random moments; some die with their temporary file written.
  for (int Round = 0; Round < 30; ++Round) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      for (;;)
        IniFile::WriteFileAtomically(Path, Text.toUtf8());
    }
    usleep(QRandomGenerator::global()->bounded(500, 5000));
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  // Left from the past: one like them, and one of a write that is still running (it
  // holds its file locked).
  WriteAll(Path + ".velkaro-save-Ab3dE9", "stale");
  WriteAll(Path + ".velkaro-save-Runs00", "running");
  const int Running = ::open(QFile::encodeName(Path + ".velkaro-save-Runs00").constData(), O_RDONLY);
  ASSERT_EQ(::flock(Running, LOCK_EX), 0);
  // The user's own files beside the settings, names that only look alike, and another
  // file's temporary.
  const QStringList Others{".backup",
                           ".orig01",
                           ".2024v1",
                           ".Ab3dE9",
                           ".bak",
                           ".velkaro-save-Ab3dE",
                           ".velkaro-save-Ab3dE90",
                           ".velkaro-save-Ab-dE9",
                           ".bak.velkaro-save-Ab3dE9"};
  for (const QString& Other : Others)
    WriteAll(Path + Other, "other");
  WriteAll(Dir.filePath("other.ini.velkaro-save-Ab3dE9"), "other");
  ASSERT_TRUE(QDir().mkdir(Path + ".velkaro-save-Folder"));
  // A link with a temporary's name is no file of ours either, nor is what it names.
  WriteAll(Dir.filePath("linked"), "linked");
  ASSERT_TRUE(QFile::link(Dir.filePath("linked"), Path + ".velkaro-save-Link00"));

  ASSERT_TRUE(IniFile::WriteFileAtomically(Path, "[Info]\n"));
  ::close(Running);
  EXPECT_EQ(ReadAll(Path), "[Info]\n");
  QStringList Left = QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  Left.sort();
  QStringList Expected{"linked",
                       "other.ini.velkaro-save-Ab3dE9",
                       "settings.ini",
                       "settings.ini.velkaro-save-Folder",
                       "settings.ini.velkaro-save-Link00",
                       "settings.ini.velkaro-save-Runs00"};
  for (const QString& Other : Others)
    Expected << "settings.ini" + Other;
  Expected.sort();
  EXPECT_EQ(Left, Expected);
  EXPECT_EQ(ReadAll(Dir.filePath("linked")), "linked");
}

TEST(IniFile_Write, ErasedSectionLeavesTheOthersFindable)
{
  IniFile Ini = IniFile::FromText(QStringLiteral("[A]\nK=1\n[B]\nK=2\n[C]\nK=3\n"));
  Ini.EraseSection(QStringLiteral("b"));
  EXPECT_FALSE(Ini.SectionExists(QStringLiteral("B")));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("A"), QStringLiteral("K"), QString()), QStringLiteral("1"));
  EXPECT_EQ(Ini.ReadString(QStringLiteral("C"), QStringLiteral("K"), QString()), QStringLiteral("3"));
  Ini.WriteString(QStringLiteral("c"), QStringLiteral("J"), QStringLiteral("4"));
  Ini.WriteString(QStringLiteral("B"), QStringLiteral("K"), QStringLiteral("5"));
  EXPECT_EQ(Ini.Text(), QStringLiteral("[A]\nK=1\n[C]\nK=3\nJ=4\n[B]\nK=5\n"));
}
