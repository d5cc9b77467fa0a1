// The program itself, ended by SIGTERM or SIGINT as the system ends it: at any moment
// it ends through its normal shut-down, and what it leaves on disk keeps the settings.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "harness/SettingsFileBytes.h"
#include "harness/VelkaroProgram.h"
#include "platform/IniFile.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

const QString FileName = QStringLiteral("com.Quenhart.Velkaro4.ini");

using SettingsFileBytes::ReadBytes;
using SettingsFileBytes::TitlesInFile;
using SettingsFileBytes::WriteBytes;

// One share section: an SMB share that nothing mounts, plus Extra lines.
QString Section(int N, const QString& Title, const QString& Extra = QString())
{
  return QStringLiteral("\n[Share%1]\nShareGUID={00000000-0000-4000-8000-%2}\nEnabled=Yes\nMenuTitle=%3\n"
                        "ShareType=stSMB\nURL=127.0.0.1\nRemotePath=share%1\n")
             .arg(N)
             .arg(N, 12, 10, QLatin1Char('0'))
             .arg(Title) +
         Extra;
}

// The program on a temporary home, with a settings file written by the test.
class velkaro_Program : public ::testing::Test
{
protected:
  QString Local() const { return Home.ConfigHome() + u'/' + FileName; }
  QString Mark() const { return Home.Path() + QStringLiteral("/started"); }
  // A script share that start-up runs once it is past loading the settings.
  QString StartMark(int N) const
  {
    return QStringLiteral("\n[Share%1]\nShareGUID={00000000-0000-4000-8000-%2}\nEnabled=Yes\nMenuTitle=Start mark\n"
                          "ShareType=stScript\nAutoMountOptions_AtStartup=Yes\nMountAttempts=1\nUseAutoRunScript=Yes\n"
                          "AutoRunScript=touch \"%3\"\nPingBeforeMount=No\n")
        .arg(N)
        .arg(N, 12, 10, QLatin1Char('0'))
        .arg(Mark());
  }
  static QString Head(int Count)
  {
    return QStringLiteral("[Info]\nFormatVersion=4\nShareCount=%1\n\n[Preferences]\nAlwaysPingBeforeMount=No\n"
                          "ShowNotifications=No\n")
        .arg(Count);
  }
  bool Started() const { return QFileInfo::exists(Mark()); }
  // Stops the program with the test's signal: within two seconds, exit status 0.
  void ExpectNormalEndBy(int Signal)
  {
    const qint64 Took = Program.StopWith(Signal, 10000);
    ASSERT_GE(Took, 0) << "the program did not end";
    EXPECT_LE(Took, 2000);
    EXPECT_TRUE(Program.NormalExit());
    EXPECT_EQ(Program.ExitCode(), 0);
  }
  // The files beside the settings file, but for the file itself.
  QStringList Beside() const
  {
    QStringList Names = QDir(Home.ConfigHome()).entryList(QDir::Files | QDir::Hidden);
    Names.removeAll(FileName);
    Names.removeAll(FileName + ".lock"); // the claim of the one running copy stays, empty
    return Names;
  }

  TemporaryHome Home;
  VelkaroProgram Program;
};

class velkaro_Signals : public velkaro_Program, public ::testing::WithParamInterface<int>
{
};

INSTANTIATE_TEST_SUITE_P(Signal, velkaro_Signals, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& Info) {
                           return std::string(Info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_P(velkaro_Signals, QuitSavesOnceAndTheBakHoldsTheFileFromBefore)
{
  const QByteArray Before = (Head(2) + Section(1, "Office") + StartMark(2)).toUtf8();
  WriteBytes(Local(), Before);
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return Started(); }, 20000));
  // Past start-up: the window is shown (no tray here) and the event loop runs.
  Program.WaitFor([] { return false; }, 500);
  ExpectNormalEndBy(GetParam());
  EXPECT_EQ(ReadBytes(Local() + ".bak"), Before);
  EXPECT_EQ(TitlesInFile(Local()), (QStringList{"Office", "Start mark"}));
  EXPECT_EQ(Beside(), QStringList{FileName + ".bak"});
}

TEST_P(velkaro_Signals, DuringTheStartUpMountDelay)
{
  // The share runs its before-mount script, then waits half a minute before mounting.
  const QByteArray Before =
      (Head(1) + Section(1, "Slow",
                         QStringLiteral("AutoMountOptions_AtStartup=Yes\nMountAttempts=1\nUseMountDelay=Yes\n"
                                        "MountDelay=30\nUseScriptBefore=Yes\nScriptBeforeMount=touch \"") +
                             Mark() + QStringLiteral("\"\n")))
          .toUtf8();
  WriteBytes(Local(), Before);
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return Started(); }, 20000));
  Program.WaitFor([] { return false; }, 300);
  ExpectNormalEndBy(GetParam());
  EXPECT_EQ(ReadBytes(Local() + ".bak"), Before) << "the shut-down saved once";
  EXPECT_EQ(TitlesInFile(Local()), QStringList{"Slow"});
}

TEST_P(velkaro_Signals, DuringTheFirstStartQuestion)
{
  // No settings file: start-up writes one with the defaults, then asks for a blank share.
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return QFileInfo::exists(Local()); }, 20000));
  Program.WaitFor([] { return false; }, 1000);
  ExpectNormalEndBy(GetParam());
  // The question was not answered: no share was added, and the defaults were saved.
  EXPECT_EQ(TitlesInFile(Local()), QStringList{});
  EXPECT_EQ(IniFile(Local()).ReadString("Info", "FormatVersion", ""), "4");
}

// Settings files that a user may find on disk after a crash or a hand edit.
class velkaro_Settings : public velkaro_Program
{
};

TEST_F(velkaro_Settings, DamagedFileIsKeptBeforeTheDefaultsReplaceIt)
{
  const QByteArray Cases[] = {
      "not a settings file\n",
      QByteArray::fromHex("7f454c4602010100000000000000000003003e00"),
      "",
      QByteArray(2048, '\0'),
      "; Velkaro v4 configuration file\n; Version: 4.0",
  };
  for (const QByteArray& Content : Cases) {
    TemporaryHome Fresh;
    VelkaroProgram Run;
    const QString File = Fresh.ConfigHome() + u'/' + FileName;
    WriteBytes(File, Content);
    const auto Kept = [&] {
      return QDir(Fresh.ConfigHome()).entryList({FileName + ".damaged-*"}, QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(Run.Start());
    ASSERT_TRUE(Run.WaitFor([&] { return !Kept().isEmpty(); }, 20000)) << Content.toHex().left(40).constData();
    // The warning is up now; the signal ends the program with it.
    Run.WaitFor([] { return false; }, 500);
    const qint64 Took = Run.StopWith(SIGTERM, 10000);
    ASSERT_GE(Took, 0) << "the program did not end";
    EXPECT_LE(Took, 2000);
    EXPECT_EQ(Run.ExitCode(), 0);
    const QStringList Copies = Kept();
    ASSERT_EQ(Copies.size(), 1);
    EXPECT_TRUE(
        QRegularExpression("^com\\.Quenhart\\.Velkaro4\\.ini\\.damaged-\\d{8}-\\d{6}$").match(Copies[0]).hasMatch())
        << qPrintable(Copies[0]);
    EXPECT_EQ(ReadBytes(Fresh.ConfigHome() + u'/' + Copies[0]), Content);
    EXPECT_EQ(IniFile(File).ReadString("Info", "FormatVersion", ""), "4");
  }
}

// A shared file cut in half (still readable) replaces the local file of 200 shares at
// start-up; after the session a file with all of them is still there.
TEST_F(velkaro_Settings, CutShortSharedFileLeavesTheLocalFileFromBefore)
{
  const QString Shared = Home.Path() + QStringLiteral("/Cloud/") + FileName;
  QString Text = QStringLiteral("[Info]\nFormatVersion=4\nSharedINIFile=") + Shared +
                 QStringLiteral("\nShareCount=201\n\n[Preferences]\nAlwaysPingBeforeMount=No\nShowNotifications=No\n") +
                 StartMark(1);
  QStringList All{"Start mark"};
  for (int n = 2; n <= 201; ++n) {
    Text += Section(n, QStringLiteral("Share %1").arg(n));
    All << QStringLiteral("Share %1").arg(n);
  }
  const QByteArray Before = Text.toUtf8();
  WriteBytes(Local(), Before);
  const QByteArray Half = Before.left(Before.indexOf("\n[Share101]") + 1);
  WriteBytes(Shared, Half);
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return Started(); }, 20000));
  ASSERT_GE(Program.StopWith(SIGTERM, 10000), 0);
  EXPECT_EQ(TitlesInFile(Local()), All.mid(0, 100)) << "the shared copy wins, as it should";
  EXPECT_EQ(ReadBytes(Local() + ".bak"), Before);
  EXPECT_EQ(TitlesInFile(Local() + ".bak"), All);
  EXPECT_EQ(ReadBytes(Shared + ".bak"), Half);
}

// Damaged copies: only the program's own count, by their time on disk (copies another
// machine named in its own time zone included), and the copy just made stays.
TEST_F(velkaro_Settings, NewestDamagedCopiesAreTheProgramsOwnByTheirTime)
{
  const QString Dir = Home.ConfigHome();
  WriteBytes(Local(), "not a settings file\n");
  // Five copies from a machine whose clock reads far ahead: newest by name, oldest on disk.
  const QDateTime Now = QDateTime::currentDateTime();
  QStringList Own;
  for (int i = 0; i < 5; ++i) {
    Own << FileName + QStringLiteral(".damaged-20990101-00000%1").arg(i);
    WriteBytes(Dir + u'/' + Own.last(), "old copy");
    QFile F(Dir + u'/' + Own.last());
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    ASSERT_TRUE(F.setFileTime(Now.addSecs(-3600 * (i + 1)), QFileDevice::FileModificationTime));
  }
  // The user's own file and a link with names like a copy's; what the link names.
  const QStringList Foreign{FileName + ".damaged-notes.txt", FileName + ".damaged-20000101-000000"};
  WriteBytes(Dir + u'/' + Foreign[0], "the user's notes");
  WriteBytes(Home.Path() + "/mine.txt", "the user's file");
  ASSERT_TRUE(QFile::link(Home.Path() + "/mine.txt", Dir + u'/' + Foreign[1]));
  const auto Copies = [&] { return QDir(Dir).entryList({FileName + ".damaged-*"}, QDir::Files | QDir::System); };
  const QStringList Present = Copies();
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return Copies() != Present; }, 20000));
  // The clean-up follows the copy; then the warning is up.
  Program.WaitFor([&] { return !QFileInfo::exists(Dir + u'/' + Own[4]); }, 5000);
  Program.WaitFor([] { return false; }, 300);
  ASSERT_GE(Program.StopWith(SIGTERM, 10000), 0);
  QStringList Left = Copies();
  for (const QString& F : Foreign)
    EXPECT_TRUE(Left.removeOne(F)) << qPrintable(F);
  EXPECT_EQ(ReadBytes(Dir + u'/' + Foreign[0]), "the user's notes");
  EXPECT_TRUE(QFileInfo(Dir + u'/' + Foreign[1]).isSymLink());
  EXPECT_EQ(ReadBytes(Home.Path() + "/mine.txt"), "the user's file");
  // The oldest on disk went; the copy just made is there with the damaged file's bytes.
  QStringList Expected = Own.mid(0, 4);
  const QStringList Made = QStringList(Left).filter(QRegularExpression("damaged-20[0-8][0-9]{5}-[0-9]{6}$"));
  ASSERT_EQ(Made.size(), 1) << qPrintable(Left.join(' '));
  EXPECT_EQ(ReadBytes(Dir + u'/' + Made[0]), "not a settings file\n");
  Expected << Made[0];
  Expected.sort();
  EXPECT_EQ(Left, Expected);
}

TEST_F(velkaro_Settings, ShareCountThatDoesNotFitLosesNoShare)
{
  // Too large to hold a number, unreadable, or below the sections there.
  for (const QString& Count :
       {QStringLiteral("-2"), QStringLiteral("4294967297"), QStringLiteral("x"), QStringLiteral("1")}) {
    TemporaryHome Fresh;
    VelkaroProgram Run;
    const QString File = Fresh.ConfigHome() + u'/' + FileName;
    const QString Mark = Fresh.Path() + QStringLiteral("/started");
    QString Text = Head(0).replace(QStringLiteral("ShareCount=0"), QStringLiteral("ShareCount=") + Count);
    Text += Section(1, "One") + Section(2, "Two") + Section(3, "Three");
    Text += StartMark(4).replace(this->Mark(), Mark);
    WriteBytes(File, Text.toUtf8());
    ASSERT_TRUE(Run.Start());
    ASSERT_TRUE(Run.WaitFor([&] { return QFileInfo::exists(Mark); }, 20000)) << qPrintable(Count);
    ASSERT_GE(Run.StopWith(SIGTERM, 10000), 0);
    EXPECT_EQ(TitlesInFile(File), (QStringList{"One", "Two", "Three", "Start mark"})) << qPrintable(Count);
  }
}

TEST_F(velkaro_Settings, TemporaryFilesOfCutShortSavesGoWithTheNextSave)
{
  const QString Cloud = Home.Path() + QStringLiteral("/Cloud");
  const QString Shared = Cloud + u'/' + FileName;
  const QByteArray Settings =
      (QStringLiteral("[Info]\nFormatVersion=4\nSharedINIFile=") + Shared +
       QStringLiteral("\nShareCount=1\n\n[Preferences]\nAlwaysPingBeforeMount=No\n") + StartMark(1))
          .toUtf8();
  WriteBytes(Local(), Settings);
  WriteBytes(Shared, Settings);
  // What saves killed in the middle leave: full copies of the settings.
  for (const QString& Dir : {Home.ConfigHome(), Cloud}) {
    WriteBytes(Dir + u'/' + FileName + ".velkaro-save-x7Gq2P", Settings);
    WriteBytes(Dir + u'/' + FileName + ".velkaro-save-A0b1C2", Settings.left(40));
  }
  // The user's own files beside the settings, and another file's temporary.
  const QStringList Users{FileName + ".backup", FileName + ".orig01", FileName + ".2024v1", FileName + ".x7Gq2P"};
  for (const QString& Dir : {Home.ConfigHome(), Cloud})
    for (const QString& Name : Users)
      WriteBytes(Dir + u'/' + Name, "the user's own file");
  WriteBytes(Home.ConfigHome() + "/other.ini.velkaro-save-x7Gq2P", "not ours");
  ASSERT_TRUE(Program.Start());
  ASSERT_TRUE(Program.WaitFor([&] { return Started(); }, 20000));
  ASSERT_GE(Program.StopWith(SIGTERM, 10000), 0);
  QStringList Expected = Users;
  Expected << FileName + ".bak";
  Expected.sort();
  QStringList Local = Beside();
  EXPECT_TRUE(Local.removeOne("other.ini.velkaro-save-x7Gq2P"));
  EXPECT_EQ(Local, Expected);
  Expected << FileName;
  Expected.sort();
  EXPECT_EQ(QDir(Cloud).entryList(QDir::Files | QDir::Hidden), Expected);
  for (const QString& Dir : {Home.ConfigHome(), Cloud})
    for (const QString& Name : Users)
      EXPECT_EQ(ReadBytes(Dir + u'/' + Name), "the user's own file") << qPrintable(Dir + u'/' + Name);
  EXPECT_EQ(TitlesInFile(Shared), QStringList{"Start mark"});
}

} // namespace
