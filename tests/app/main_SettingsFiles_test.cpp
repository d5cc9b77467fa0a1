/*
 * Checks how the main window stores its settings: saving and loading the local INI file, mirroring
 * it to a shared copy, keeping backups and damaged files, importing, and choosing the storage
 * place. The fixture gives a test its own home folder, a fake clock and a recorded log, and it
 * replaces the window's file and message dialogs with scripted answers. A test changes the global
 * Preferences, ShareTemplate and ShareList(), has the window save or load, then compares the bytes
 * on disk, the log lines and the globals. These globals outlive a window, so they are reset before
 * a test and again wherever a restart is played. The last test works without the fixture and kills
 * forked processes in the middle of saving.
 */
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/FakeClock.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SettingsFileBytes.h"
#include "platform/AppTerminating.h"
#include "platform/IniFile.h"
#include "support/qnh_VersionInfo.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

using SettingsFileBytes::ReadBytes;
using SettingsFileBytes::TitlesInFile;
using SettingsFileBytes::WriteBytes;

// Reads the titles from the list in memory, in list order. TitlesInFile does the same for a file
// on disk, so comparing both shows whether a step changed the memory, the disk or the two
// together.
QStringList Titles()
{
  QStringList T;
  for (const TNetworkShare& S : ShareList().Shares())
    T << S.MenuTitle;
  return T;
}

struct main_SettingsFiles : ::testing::Test
{
  // Members are built top down and destroyed bottom up. The temporary home, the clock and the log
  // therefore exist before SetUp touches any path, and they outlive the window W declared after
  // them.
  TemporaryHome Home;
  FakeClock Time; // 2026-03-17 09:05
  RecordingLogSink Log;
  std::unique_ptr<TVelkaro> W;
  // Taken once in SetUp, after the defaults are set. It keeps naming the default file even when a
  // test points Preferences.LocalINIFile elsewhere.
  QString Local;
  // Dialogs in the order the window asked for them; a cancelled one is recorded too, so the size
  // tells how often a picker ran.
  QList<QFileDialog*> Dialogs;
  QString ChosenPath; // what the next file dialog answers; empty: cancelled
  // Answers for message boxes, used up from the front, one per question. With none left, a
  // question is answered with mrCancel.
  QList<TModalResult> Answers;
  // Questions asked so far, as "caption|message". The list grows until a test clears it, so a loop
  // that expects exactly one question has to empty it every round.
  QStringList Questions;

  // The globals come first, so the window is built on default settings and an empty list. No
  // settings file is written here: the first-start test relies on Local not existing yet.
  void SetUp() override
  {
    ShareList().Clear();
    SetPreferenceDefaults();
    SetDefaultShareTemplate();
    NewWindow();
    Local = Preferences.LocalINIFile;
  }
  // The window goes before the shares it shows. The counter is global, so it is set back to 0 in
  // case a test ended while it was raised; otherwise the next test would start with it still up.
  void TearDown() override
  {
    W.reset();
    ShareList().Clear();
    UpdatingControls = 0;
  }
  void NewWindow()
  {
    // Destroys the old window before the new one is built. Assigning the result of make_unique
    // alone would construct the second window while the first is still alive.
    W.reset();
    W = std::make_unique<TVelkaro>();
    // Stands in for running the dialog: it records the dialog and returns whatever ChosenPath
    // holds at that moment, so a test sets ChosenPath before the click.
    W->RunFileDialog = [this](QFileDialog* D) {
      Dialogs << D;
      return ChosenPath;
    };
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      Questions << Caption + "|" + Msg;
      return Answers.isEmpty() ? mrCancel : Answers.takeFirst();
    };
  }
  // Copies the current ShareTemplate and gives the copy a GUID of its own. The share exists only
  // in memory until a save follows.
  static void AddShare(const QString& Title, TNetworkShareType Type = stSMB)
  {
    TNetworkShare S = ShareTemplate;
    NewShareGUID(S.ShareGUID);
    S.MenuTitle = Title;
    S.ShareType = Type;
    ShareList().Add(S);
  }
  // Creates the folder but not the file, so the shared file appears with the first mirrored save.
  QString SharedIn(const QString& Folder) const
  {
    QDir().mkpath(Home.Path() + "/" + Folder);
    return Home.Path() + "/" + Folder + "/com.Quenhart.Velkaro4.ini";
  }
  // Saves the list with Titles as the shares.
  void SaveWith(const QStringList& Titles)
  {
    // The list is replaced, not extended, while the Preferences stay as they are. A SharedINIFile
    // set before the call therefore takes part in this save.
    ShareList().Clear();
    for (const QString& T : Titles)
      AddShare(T);
    W->SaveSettings();
  }
  // Compares whole log entries, not parts of them. Tests that look for a fragment join the texts
  // and search the result.
  bool Logged(const QString& Line) const { return Log.Texts().contains(Line); }
};

} // namespace

TEST_F(main_SettingsFiles, FirstStartCreatesTheFileAndARestartReadsItBack)
{
  // Guards the rest of the test: the path must lie in the temporary home, and the file must not be
  // there yet, or the first start would be no first start.
  ASSERT_EQ(Local, Home.ConfigHome() + "/com.Quenhart.Velkaro4.ini");
  ASSERT_FALSE(QFileInfo::exists(Local));
  W->SetUpSettingsFile();
  EXPECT_TRUE(QFileInfo::exists(Local));
  EXPECT_TRUE(Logged("- Local config file NOT found, creating default settings"));
  EXPECT_EQ(ShareList().Count(), 0);
  EXPECT_EQ(W->rbPrefs_DefaultINILocation->text(), "Use default local file (" + Local + ")");

  AddShare("NAS");
  AddShare("Office", stSeparator);
  // A copy, because the list is cleared below and the GUID read back from the file is compared
  // with it.
  const QString NASGUID = ShareList().Share(0).ShareGUID;
  W->SaveSettings();

  // A restart: new defaults, a new window, the same HOME.
  W.reset();
  ShareList().Clear();
  SetPreferenceDefaults();
  SetDefaultShareTemplate();
  NewWindow();
  // Drops the lines of the first start. Its "NOT found" line would otherwise make the check after
  // the restart fail.
  Log.Clear();
  W->SetUpSettingsFile();
  EXPECT_FALSE(Logged("- Local config file NOT found, creating default settings"));
  EXPECT_TRUE(Logged("- Local INI filename: \"" + Local + "\""));
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Office"}));
  EXPECT_EQ(ShareList().Share(0).ShareGUID, NASGUID);
  // After loading, the first share is the selected one.
  EXPECT_EQ(W->SelectedNodeIndex(), 0);
}

TEST_F(main_SettingsFiles, MissingConfigurationFolderIsMadeByTheFirstSave)
{
  // The save now has to create the folder as well as the file.
  ASSERT_TRUE(QDir(Home.ConfigHome()).removeRecursively());
  W->SetUpSettingsFile();
  EXPECT_TRUE(QFileInfo::exists(Local));
  // Masks out the two read bits for group and others and expects neither to be set on the new
  // folder.
  EXPECT_EQ(QFileInfo(Home.ConfigHome()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFileDevice::Permissions());
}

TEST_F(main_SettingsFiles, HeaderAndSectionOrder)
{
  // Plants a section that the program does not know. Its absence after the save shows that the
  // file is written anew and not merged into what was there.
  WriteBytes(Local, "[Info]\nFormatVersion=4\n[HandMade]\nKey=kept?\n");
  SaveWith({"NAS", "Backup"});
  QString Version;
  AppVersionText(Version, true);
  ASSERT_TRUE(Version.contains("(Build ")) << qPrintable(Version);
  const QStringList Lines = QString::fromUtf8(ReadBytes(Local)).split('\n');
  // Stops here if the file is too short for the comparisons below.
  ASSERT_GE(Lines.size(), 12);
  // The date and time come from the fake clock, which stands at 2026-03-17 09:05, so the header
  // can be compared word for word.
  const QStringList Head{"; Velkaro v4 configuration file",
                         "; Version: " + Version,
                         "; Settings last modified Tuesday March 17, 2026, 09:05",
                         ";  ",
                         "; ********************************",
                         "; *** Do NOT modify this file! ***",
                         "; ********************************",
                         "[Info]",
                         "FormatVersion=4"};
  EXPECT_EQ(Lines.mid(0, Head.size()), Head);
  const IniFile Ini(Local);
  // Sections() is compared as an ordered list: the fixed sections first, then one section per
  // share, numbered from 1.
  EXPECT_EQ(Ini.Sections(),
            (QStringList{"Info", "Preferences", "WindowPositions", "ShareTemplate", "Share1", "Share2"}));
  EXPECT_EQ(Ini.SectionKeys("Info"), (QStringList{"FormatVersion", "Serial", "SharedINIFile", "ShareCount"}));
  EXPECT_EQ(Ini.ReadString("Info", "ShareCount", ""), "2");
  EXPECT_FALSE(ReadBytes(Local).contains("HandMade"));
  const QStringList Expected{"Saving Settings",
                             "- Base preferences file: " + Local,
                             "- Custom location preferences file: N/A",
                             "- Backup and cleanup old local settings file (if applicable)",
                             "- Opening INI file (" + Local + ")",
                             "- Saving Preferences"};
  EXPECT_EQ(Log.Texts().mid(0, Expected.size()), Expected);
  // The line has to come after the six expected ones. A missing line fails too, since indexOf then
  // gives -1.
  EXPECT_GT(Log.Texts().indexOf("- Saving Network Shared Definitons"), Expected.size());
  EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
  EXPECT_FALSE(Log.Entries[1].BlankLineBefore);
}

TEST_F(main_SettingsFiles, RoundTripOfSharesAndPreferences)
{
  Preferences.ShowConfirmations = true;
  Preferences.PollingSeconds = 25;
  Preferences.AdminContactInfo = "it@example.org";
  Preferences.MaxLinesLog = 1234;
  ShareTemplate.MenuTitle = "Template title";
  // Goes through the changed template, so the share starts with the title "NAS" but with the
  // template's other values.
  AddShare("NAS");
  // S refers to the entry inside the list. All its fields are filled before the next AddShare, and
  // S is not used after that.
  TNetworkShare& S = ShareList().Share(0);
  S.URL = "nas.local";
  S.RemotePath = "/media";
  S.Username = "anna";
  // Dollar signs, a quote, a space and a non-ASCII letter, to show that the password survives
  // enciphering and the text encoding unchanged.
  S.Password = "pa$$ \"w\u00f6rd";
  // A line break inside a value. An INI key takes one line, so the break has to be encoded on
  // saving and restored on loading.
  S.Notes = "first line\nsecond line";
  S.Enabled = true;
  S.Mounted = true; // run-time state is not stored
  S.MountedPath = "/Volumes/media";
  AddShare("Group", stSeparator);
  ShareList().Share(1).SeparatorLine = true;
  // Keeps the values as they were before the save; the list itself is emptied before loading.
  const QList<TNetworkShare> Saved = ShareList().Shares();
  W->SaveSettings();
  EXPECT_FALSE(ReadBytes(Local).contains("anna")) << "credentials are stored enciphered";

  // Everything in memory goes back to defaults, so the values checked below can have come only
  // from the file.
  SetPreferenceDefaults();
  SetDefaultShareTemplate();
  ShareList().Clear();
  W->LoadSettings(QString());
  EXPECT_TRUE(Preferences.ShowConfirmations);
  EXPECT_EQ(Preferences.PollingSeconds, 25);
  EXPECT_EQ(Preferences.AdminContactInfo, "it@example.org");
  EXPECT_EQ(Preferences.MaxLinesLog, 1234);
  EXPECT_EQ(Preferences.LocalINIFile, Local);
  EXPECT_EQ(ShareTemplate.MenuTitle, "Template title");
  ASSERT_EQ(ShareList().Count(), 2);
  const TNetworkShare& R = ShareList().Share(0);
  // Compares the texts as pairs of read value and expected value. The GUID, password and notes are
  // compared with the copy taken before the save.
  for (const auto& [Got, Want] : std::initializer_list<std::pair<QString, QString>>{{R.ShareGUID, Saved[0].ShareGUID},
                                                                                    {R.URL, "nas.local"},
                                                                                    {R.RemotePath, "/media"},
                                                                                    {R.Username, "anna"},
                                                                                    {R.Password, Saved[0].Password},
                                                                                    {R.Notes, Saved[0].Notes}})
    EXPECT_EQ(Got, Want);
  EXPECT_TRUE(R.Enabled);
  EXPECT_FALSE(R.Mounted);
  EXPECT_TRUE(R.MountedPath.isEmpty());
  EXPECT_EQ(ShareList().Share(1).ShareType, stSeparator);
  EXPECT_TRUE(ShareList().Share(1).SeparatorLine);
  // After a load the global flag is down again and ConfigIni is no longer set.
  EXPECT_FALSE(LoadingSettings);
  EXPECT_FALSE(ConfigIni);
}

TEST_F(main_SettingsFiles, EverySaveKeepsThePreviousFileAsTheOneBak)
{
  SaveWith({"first"});
  const QByteArray First = ReadBytes(Local);
  // Moves the clock by one minute, from 09:05 to 09:06, so the time in the file header changes as
  // well.
  Time.Advance(60000);
  SaveWith({"first", "second"});
  EXPECT_EQ(ReadBytes(Local + ".bak"), First);
  EXPECT_EQ(TitlesInFile(Local), (QStringList{"first", "second"}));
  const QByteArray Second = ReadBytes(Local);
  SaveWith({"third"});
  // The .bak is one save behind: after the saves "first", "first, second" and "third" it holds the
  // second file, and the first is gone.
  EXPECT_EQ(ReadBytes(Local + ".bak"), Second);
  EXPECT_FALSE(QFileInfo::exists(Local + ".bak.bak"));
  // Hidden files are listed too, so a temporary file left under a dotted name would also make this
  // fail.
  const QStringList Files = QDir(Home.ConfigHome()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(Files, (QStringList{"com.Quenhart.Velkaro4.ini", "com.Quenhart.Velkaro4.ini.bak"}));
}

TEST_F(main_SettingsFiles, MirrorsToAndFromTheSharedFolder)
{
  const QString Shared = SharedIn("Cloud");
  Preferences.SharedINIFile = Shared;
  SaveWith({"NAS"});
  // The mirror is a byte-for-byte copy, so it also carries the header and the SharedINIFile entry.
  EXPECT_EQ(ReadBytes(Shared), ReadBytes(Local));
  EXPECT_TRUE(Logged("- Custom location preferences file: " + Shared));
  EXPECT_TRUE(Logged("- Copy local settings to shared file"));
  const QByteArray FirstShared = ReadBytes(Shared);
  SaveWith({"NAS", "Box"});
  // The shared file gets a .bak of its own beside it, holding the shared file from before this
  // save.
  EXPECT_EQ(ReadBytes(Shared + ".bak"), FirstShared);
  EXPECT_EQ(TitlesInFile(Shared), (QStringList{"NAS", "Box"}));

  // Another machine changed the shared copy: loading takes it over before reading.
  QByteArray Other = ReadBytes(Shared);
  Other.replace("MenuTitle=Box", "MenuTitle=Box of the other machine");
  WriteBytes(Shared, Other);
  Log.Clear();
  ShareList().Clear();
  // With the path gone from memory, the load has to find it in the [Info] section of the local
  // file. The checks at the end show that it is in both places again.
  Preferences.SharedINIFile.clear();
  W->LoadSettings(QString());
  EXPECT_TRUE(Logged("- Shared INI filename: \"" + Shared + "\""));
  EXPECT_TRUE(Logged("- Making local copy of shared preferences Succeeded (" + Shared + ")"));
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Box of the other machine"}));
  // The shared copy reaches the local file on disk as well, not just the list in memory.
  EXPECT_EQ(TitlesInFile(Local), (QStringList{"NAS", "Box of the other machine"}));
  EXPECT_EQ(Preferences.SharedINIFile, Shared);
  EXPECT_EQ(IniFile(Local).ReadString("Info", "SharedINIFile", ""), Shared);
}

// The local file that the shared copy replaces stays recoverable as its ".bak", also past
// the saves of that session, while the local file is still the copy; the shared file's
// own ".bak" keeps the copy.
TEST_F(main_SettingsFiles, LocalFileReplacedByTheSharedCopyIsKeptAsItsBak)
{
  const QString Shared = SharedIn("Cloud");
  Preferences.SharedINIFile = Shared;
  SaveWith({"One", "Two", "Three"});
  const QByteArray Before = ReadBytes(Local);
  // Another machine, or a copy cut short, left fewer shares in the shared file.
  QByteArray Fewer = Before;
  // Cuts the text in front of the third share. The [Info] section still says ShareCount=3, yet the
  // load gives just "One" and "Two" and no empty third share.
  Fewer.truncate(Fewer.indexOf("[Share3]"));
  WriteBytes(Shared, Fewer);
  const QByteArray SharedBefore = ReadBytes(Shared);

  ShareList().Clear();
  W->LoadSettings(QString());
  EXPECT_EQ(Titles(), (QStringList{"One", "Two"}));
  // The three-share file was never in the .bak before. The load put it there when it replaced the
  // local file.
  EXPECT_EQ(ReadBytes(Local + ".bak"), Before);
  EXPECT_TRUE(Logged("- The local settings file from before is kept as " + Local + ".bak"));
  Log.Clear();
  W->SaveSettings(); // the quit of that session
  // An ordinary save would now move the two-share file into the .bak and lose the three-share one.
  // This first save after the replacement leaves the .bak alone.
  EXPECT_EQ(ReadBytes(Local + ".bak"), Before);
  EXPECT_EQ(ReadBytes(Shared + ".bak"), SharedBefore);
  EXPECT_TRUE(Logged("- The local settings file from before the shared copy replaced it stays as " + Local + ".bak"));
  // Later saves keep the file from before each, as always.
  const QByteArray Saved = ReadBytes(Local);
  // The exception held for one save. From here the .bak again takes the file that the save
  // replaces.
  W->SaveSettings();
  EXPECT_EQ(ReadBytes(Local + ".bak"), Saved);

  // A shared file equal to the local one changes nothing: the ".bak" stays.
  const QByteArray Bak = ReadBytes(Local + ".bak");
  // Makes sure that the last save mirrored the file, since the load below is about two equal
  // files.
  ASSERT_EQ(ReadBytes(Shared), ReadBytes(Local));
  Log.Clear();
  W->LoadSettings(QString());
  EXPECT_EQ(ReadBytes(Local + ".bak"), Bak);
  EXPECT_FALSE(Log.Texts().join('\n').contains("is kept as"));
}

TEST_F(main_SettingsFiles, SharedPathNamingTheLocalFileIsNotMirrored)
{
  const QString Folder = Home.Path() + "/Cloud";
  QDir().mkpath(Folder);
  // The link is made while its target does not exist yet; a symbolic link does not need one. The
  // first save then gives it something to point to.
  ASSERT_TRUE(QFile::link(Local, Folder + "/link.ini"));
  // Four ways to name the local file: through a symbolic link, with a doubled slash, with dot
  // segments, and exactly. Comparing the texts alone would recognise only the last.
  const QString Spellings[] = {
      Folder + "/link.ini",
      Home.ConfigHome() + "//com.Quenhart.Velkaro4.ini",
      Home.ConfigHome() + "/../.config/./com.Quenhart.Velkaro4.ini",
      Local,
  };
  for (const QString& Shared : Spellings) {
    // Every spelling starts without files, so a .bak from the round before cannot satisfy the
    // checks.
    QFile::remove(Local);
    QFile::remove(Local + ".bak");
    Preferences.SharedINIFile = Shared;
    SaveWith({"NAS", "Box"});
    Log.Clear();
    // A second save, so that there is a .bak to judge. It must hold the two titles of the first
    // save; mirroring the file onto itself could push the new three-title file into it.
    SaveWith({"NAS", "Box", "Third"});
    EXPECT_FALSE(Logged("- Copy local settings to shared file")) << qPrintable(Shared);
    // Local has to stay a real file. Had the shared link been taken for the target of a copy, the
    // roles of link and file could have been mixed up.
    EXPECT_FALSE(QFileInfo(Local).isSymLink());
    EXPECT_EQ(TitlesInFile(Local), (QStringList{"NAS", "Box", "Third"})) << qPrintable(Shared);
    EXPECT_EQ(TitlesInFile(Local + ".bak"), (QStringList{"NAS", "Box"})) << qPrintable(Shared);
    // For the last three spellings, Shared + ".bak" is the local .bak under another name, which is
    // allowed and recognised by its canonical path. For the link it would be a separate
    // "link.ini.bak", which must not exist.
    EXPECT_FALSE(QFileInfo::exists(Shared + ".bak") &&
                 !QFileInfo(Shared + ".bak").canonicalFilePath().endsWith("com.Quenhart.Velkaro4.ini.bak"))
        << "no second .bak: " << qPrintable(Shared);
    EXPECT_TRUE(QFileInfo(Folder + "/link.ini").isSymLink());

    Log.Clear();
    ShareList().Clear();
    W->LoadSettings(Shared);
    EXPECT_FALSE(Log.Texts().join('\n').contains("Making local copy")) << qPrintable(Shared);
    EXPECT_EQ(Titles(), (QStringList{"NAS", "Box", "Third"})) << qPrintable(Shared);
    // The stored path may be dropped or kept as it was typed; any other value is an error.
    EXPECT_TRUE(Preferences.SharedINIFile.isEmpty() || Preferences.SharedINIFile == Shared);
  }
  // Hidden and system entries are included, so stray temporary files or broken links beside the
  // link would show up.
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::System | QDir::Hidden), QStringList{"link.ini"});
}

TEST_F(main_SettingsFiles, UnusableSharedFileNeverReplacesTheLocalFile)
{
  const QString Shared = SharedIn("Cloud");
  struct Case
  {
    const char* Name;
    QByteArray Content;
  };
  // The binary case gives its length, 10, because the text contains NUL bytes and would otherwise
  // end at the first one. The literal is split after \x7f, since the E that follows is a hex digit
  // and would be read as part of the escape.
  const Case Cases[] = {
      {"empty", ""},
      {"blank lines", "\n\n  \n"},
      {"format 3", "[Info]\nFormatVersion=3\nShareCount=0\n"},
      {"no version", "[Info]\nShareCount=0\n"},
      {"not a settings file", QByteArray("\x7f"
                                         "ELF\x02\x01\x01\0\0\0",
                                         10)},
  };
  for (const Case& C : Cases) {
    Preferences.SharedINIFile = Shared;
    // Saves a good pair of files before the shared one is overwritten, so a round does not depend
    // on what the last one left.
    SaveWith({"NAS", "Box"});
    const QByteArray Before = ReadBytes(Local);
    WriteBytes(Shared, C.Content);
    Log.Clear();
    ShareList().Clear();
    W->LoadSettings(QString());
    EXPECT_TRUE(Logged("- Making local copy of shared preferences FAILED (" + Shared + ")")) << C.Name;
    EXPECT_TRUE(Log.Texts().join('\n').contains("- ERROR: the shared settings file")) << C.Name;
    // Kept beside itself, so the next save's mirror loses nothing.
    const QString Folder = QFileInfo(Shared).absolutePath();
    // Copies from earlier rounds stay in the folder, so it is enough that one of them has exactly
    // this round's bytes.
    bool Kept = false;
    for (const QString& F : QDir(Folder).entryList({QFileInfo(Shared).fileName() + ".damaged-*"}, QDir::Files))
      Kept = Kept || ReadBytes(Folder + "/" + F) == C.Content;
    EXPECT_TRUE(Kept) << C.Name;
    // The user is warned as for a damaged local file.
    ASSERT_EQ(Questions.size(), 1) << C.Name;
    EXPECT_TRUE(Questions[0].startsWith("Velkaro|The settings file " + Shared +
                                        " could not be read: the shared settings file "))
        << qPrintable(Questions[0]);
    EXPECT_TRUE(Questions[0].contains(".\n\nIt is kept as " + Folder + "/com.Quenhart.Velkaro4.ini.damaged-"))
        << qPrintable(Questions[0]);
    EXPECT_TRUE(Questions[0].endsWith(".\n\nVelkaro goes on with the local settings file."))
        << qPrintable(Questions[0]);
    // The size check above expects one question per round.
    Questions.clear();
    EXPECT_EQ(Titles(), (QStringList{"NAS", "Box"})) << C.Name;
    EXPECT_EQ(TitlesInFile(Local), (QStringList{"NAS", "Box"})) << C.Name;
    // The two fallbacks differ on purpose. If the key were missing from both files, "x" would be
    // compared with "y" and the check would fail instead of passing on two empty results.
    EXPECT_EQ(IniFile(Local).ReadString("Preferences", "PollingSeconds", "x"),
              IniFile::FromText(QString::fromUtf8(Before)).ReadString("Preferences", "PollingSeconds", "y"));
  }
}

// A shared file that is gone is no reason to forget its path: the load goes on with the local
// file, and the next save writes the shared one afresh.
TEST_F(main_SettingsFiles, MissingSharedFileIsCreatedAgainByTheNextSave)
{
  const QString Shared = SharedIn("Cloud");
  Preferences.SharedINIFile = Shared;
  SaveWith({"NAS"});
  QFile::remove(Shared);
  ShareList().Clear();
  W->LoadSettings(QString());
  EXPECT_EQ(Titles(), QStringList{"NAS"});
  EXPECT_EQ(Preferences.SharedINIFile, Shared) << "the stored path stays";
  W->SaveSettings();
  EXPECT_EQ(TitlesInFile(Shared), QStringList{"NAS"});
}

TEST_F(main_SettingsFiles, AFailedWriteIsLoggedAsAFailure)
{
  // The folder's place is taken by a plain file: it cannot be made, nor written into.
  WriteBytes(Home.Path() + "/not a folder", "x");
  Preferences.LocalINIFile = Home.Path() + "/not a folder/com.Quenhart.Velkaro4.ini";
  const QString Shared = SharedIn("Cloud");
  Preferences.SharedINIFile = Shared;
  SaveWith({"NAS"});
  EXPECT_TRUE(Logged("- ERROR: the settings file could not be written (" + Preferences.LocalINIFile + ")"))
      << qPrintable(Log.Texts().join('\n'));
  // The mirror depends on the local write. When that fails, the shared file must not be created or
  // changed.
  EXPECT_FALSE(Logged("- Copy local settings to shared file"));
  EXPECT_FALSE(QFileInfo::exists(Shared));

  // No name at all: nothing is written anywhere, the working folder included.
  const QString WorkDir = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Home.Path()));
  // With an empty settings name, the backup name would be just ".bak" in the working folder. A
  // file planted there shows whether a save without a name touches it.
  WriteBytes(Home.Path() + "/.bak", "not ours");
  Preferences.LocalINIFile.clear();
  Log.Clear();
  W->SaveSettings();
  // The working folder belongs to the whole process and the temporary home goes away after the
  // test, so it is set back before the checks.
  QDir::setCurrent(WorkDir);
  EXPECT_TRUE(Logged("- ERROR: no settings file name, nothing saved"));
  EXPECT_EQ(ReadBytes(Home.Path() + "/.bak"), "not ours");
  EXPECT_FALSE(QFileInfo::exists(Shared));
}

TEST_F(main_SettingsFiles, ChosenFileIsLoadedOnlyWhenItsFormatIsFour)
{
  struct Case
  {
    const char* Version; // nullptr: no key
    QString Detected;
    bool Accepted;
  };
  // Versions are compared as numbers: "4.0" is detected as 4 and accepted, "3.9" stays 3.9 and is
  // refused. A missing key and the word "four" both count as 0.
  const Case Cases[] = {
      {"4", "4", true},     {"4.0", "4", true}, {"3", "3", false},     {nullptr, "0", false},
      {"four", "0", false}, {"5", "5", false},  {"3.9", "3.9", false},
  };
  for (const Case& C : Cases) {
    // Puts the local list and file back, since an accepted import in the round before replaced the
    // shares.
    SaveWith({"Local share"});
    const QByteArray LocalBefore = ReadBytes(Local);
    const QString Chosen = Home.Path() + "/chosen.ini";
    QByteArray Text = "[Info]\n";
    if (C.Version)
      Text += QByteArray("FormatVersion=") + C.Version + "\n";
    Text += "ShareCount=1\n[Share1]\nShareGUID={C}\nMenuTitle=Chosen share\n";
    WriteBytes(Chosen, Text);
    ChosenPath = Chosen;
    Log.Clear();
    W->btnLoadConfigClick();
    EXPECT_EQ(W->OpenDialogBackupConfig->windowTitle(), "Select Preferences INI file (for import)");
    EXPECT_EQ(Log.Texts().mid(0, 5), (QStringList{"-- IMPORT SETTINGS ------------------------------------------------",
                                                  "- Opening INI file (" + Chosen + ")", "Config File Version:",
                                                  "- Expected version: 4", "- Detected version: " + C.Detected}))
        << C.Version;
    EXPECT_EQ(Log.Texts().last(), "-- IMPORT FINISHED ------------------------------------------------");
    EXPECT_EQ(ReadBytes(Chosen), Text) << "the chosen file stays untouched";
    if (C.Accepted) {
      EXPECT_TRUE(Logged("Version correct - starting import")) << C.Version;
      EXPECT_EQ(Titles(), QStringList{"Chosen share"}) << C.Version;
    } else {
      EXPECT_TRUE(Logged("Import config: Failed, Incorrect config file version")) << C.Version;
      // A refused file leaves both the local file and the list in memory as they were.
      EXPECT_EQ(ReadBytes(Local), LocalBefore) << C.Version;
      EXPECT_EQ(Titles(), QStringList{"Local share"}) << C.Version;
    }
  }
  ChosenPath.clear();
  Log.Clear();
  W->btnLoadConfigClick();
  EXPECT_TRUE(Log.Entries.isEmpty()) << "a cancelled dialog does nothing";
}

TEST_F(main_SettingsFiles, ConfigurationBackupProposesADatedName)
{
  SaveWith({"NAS"});
  const QString Target = Home.Path() + "/backups/mine.ini";
  QDir().mkpath(Home.Path() + "/backups");
  QString Proposed;
  // Replaces the fixture's answer for this test, because the proposed file name has to be read
  // from the dialog while the click is being handled.
  W->RunFileDialog = [&](QFileDialog* D) {
    Proposed = QFileInfo(D->selectedFiles().value(0)).fileName();
    EXPECT_EQ(D->windowTitle(), "Save Velkaro Preferences Backup");
    EXPECT_EQ(D->acceptMode(), QFileDialog::AcceptSave);
    return ChosenPath;
  };
  struct Case
  {
    QString Chosen;
    QString Line;
  };
  // The three outcomes: the copy succeeds, the dialog is cancelled with an empty path, and the
  // copy fails because the folder "missing" does not exist.
  const Case Cases[] = {
      {Target, "CAUTION: Config backup made to: " + Target},
      {QString(), "CAUTION: Config backup Aborted or Not Executed"},
      {Home.Path() + "/missing/x.ini", "CAUTION: FAILED to make aConfig backup to: " + Home.Path() + "/missing/x.ini"},
  };
  for (const Case& C : Cases) {
    ChosenPath = C.Chosen;
    Log.Clear();
    W->btnBackupConfigClick();
    // The name is built from the fake clock: 2026-03-17 09:05 gives 20260317_0905.
    EXPECT_EQ(Proposed, "Velkaro_ConfigBackup_20260317_0905.ini");
    ASSERT_EQ(Log.Entries.size(), 1);
    EXPECT_EQ(Log.Entries[0].Text, C.Line);
    EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
  }
  // The backup is an exact copy of the local settings file.
  EXPECT_EQ(ReadBytes(Target), ReadBytes(Local));
}

TEST_F(main_SettingsFiles, ClosingTheWindowSavesOnce)
{
  SaveWith({"before"});
  const QByteArray Before = ReadBytes(Local);
  W->show();
  AddShare("added");
  Log.Clear();
  // Closing also hides the window, and both can lead to a save. A second save would put the new
  // file into the .bak, so the check below for the old bytes also proves that there was just one.
  W->close();
  EXPECT_TRUE(W->isHidden());
  EXPECT_EQ(Log.Texts().count("Saving Settings"), 1);
  EXPECT_EQ(ReadBytes(Local + ".bak"), Before) << "the .bak keeps the file from before the close";
  EXPECT_EQ(TitlesInFile(Local), (QStringList{"before", "added"}));

  // Hiding without the close box saves too, once.
  W->show();
  Log.Clear();
  W->hide();
  EXPECT_EQ(Log.Texts().count("Saving Settings"), 1);
}

TEST_F(main_SettingsFiles, QuittingWithTheWindowShownSavesOnce)
{
  SaveWith({"before"});
  const QByteArray Before = ReadBytes(Local);
  W->show();
  AddShare("added");
  Log.Clear();
  // Quitting closes the shown windows before the shut-down runs.
  SetApplicationTerminating(true);
  W->close();
  // The shut-down follows a close that has already saved, and must not save again; the .bak would
  // then lose the file from before the quit.
  W->FormDestroy();
  // The flag is global, so it is lowered again before the checks and before the next test.
  SetApplicationTerminating(false);
  EXPECT_EQ(Log.Texts().count("Saving Settings"), 1);
  EXPECT_EQ(ReadBytes(Local + ".bak"), Before) << "the .bak keeps the file from before the quit";
  EXPECT_EQ(TitlesInFile(Local), (QStringList{"before", "added"}));
}

// A local file that is there but is no settings file of this format is kept before
// anything writes the local file, the user is told, and the defaults follow.
TEST_F(main_SettingsFiles, DamagedLocalFileIsKeptBesideItselfThenDefaultsFollow)
{
  const QByteArray Good = "[Info]\nFormatVersion=4\nShareCount=1\n[Share1]\nMenuTitle=Kept\n";
  struct Case
  {
    const char* Name;
    QByteArray Content;
    const char* Fault; // empty: the file is fine
  };
  // The faults fall into three kinds: empty or blank, binary, and not a version 4 file. One NUL
  // tail is enough to refuse a file with a valid start, while CRLF line ends and a byte order mark
  // are accepted.
  const Case Cases[] = {
      {"garbage", "this is no settings file\nat all {}\n", "is not a version 4 settings file"},
      {"binary", QByteArray::fromHex("7f454c460201010000000000000000000300"), "holds binary data"},
      {"empty", "", "is empty"},
      {"blank lines", "\n  \n\t\n", "is empty"},
      {"NUL-filled", QByteArray(4096, '\0'), "holds binary data"},
      {"NUL-filled tail", Good + QByteArray(512, '\0'), "holds binary data"},
      {"cut in the header", "; Velkaro v4 configuration fi", "is not a version 4 settings file"},
      {"cut in [Info]", "[Info]\nFormatVer", "is not a version 4 settings file"},
      {"no [Info]", "[Preferences]\nShowAppHints=No\n", "is not a version 4 settings file"},
      {"another version", "[Info]\nFormatVersion=5\n", "is not a version 4 settings file"},
      {"version no number", "[Info]\nFormatVersion=four\n", "is not a version 4 settings file"},
      {"valid", Good, ""},
      {"valid, CRLF and BOM", "\xEF\xBB\xBF[Info]\r\nFormatVersion=4\r\nShareCount=1\r\n[Share1]\r\nMenuTitle=Kept\r\n",
       ""},
  };
  for (const Case& C : Cases) {
    WriteBytes(Local, C.Content);
    Questions.clear();
    Log.Clear();
    W->LoadSettings(QString());
    const QStringList Kept =
        QDir(Home.ConfigHome()).entryList({"com.Quenhart.Velkaro4.ini.damaged-*"}, QDir::Files | QDir::Hidden);
    const QString Fault = QString("the local settings file ") + C.Fault;
    if (QByteArray(C.Fault).isEmpty()) {
      EXPECT_TRUE(Kept.isEmpty()) << C.Name;
      EXPECT_TRUE(Questions.isEmpty()) << C.Name;
      EXPECT_EQ(Titles(), QStringList{"Kept"}) << C.Name;
      // Compared byte by byte, so the load may not even tidy up the CRLF line ends or the byte
      // order mark.
      EXPECT_EQ(ReadBytes(Local), C.Content) << C.Name << ": a load does not write a good file";
      continue;
    }
    // The suffix is the time of the fake clock, 2026-03-17 09:05:00, down to the second. Exactly
    // one copy is expected.
    ASSERT_EQ(Kept, QStringList{"com.Quenhart.Velkaro4.ini.damaged-20260317-090500"}) << C.Name;
    const QString KeptPath = Home.ConfigHome() + "/" + Kept[0];
    EXPECT_EQ(ReadBytes(KeptPath), C.Content) << C.Name << ": kept as it was";
    // The kept copy must not be readable for the group or for others.
    EXPECT_EQ(QFileInfo(KeptPath).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << C.Name;
    EXPECT_TRUE(Logged("- ERROR: " + Fault + ", it is kept as " + KeptPath)) << C.Name;
    EXPECT_TRUE(Logged("- Local config file NOT usable, creating default settings")) << C.Name;
    EXPECT_EQ(Questions, QStringList{"Velkaro|The settings file " + Local + " could not be read: " + Fault +
                                     ".\n\nIt is kept as " + KeptPath + ".\n\nVelkaro goes on with default settings."})
        << C.Name;
    EXPECT_EQ(IniFile(Local).ReadString("Info", "FormatVersion", ""), "4") << C.Name << ": the defaults are saved";
    EXPECT_TRUE(ShareList().Shares().isEmpty()) << C.Name;
    // The clock stands still in this loop. Without the removal, the next case would find two
    // copies, and its own would get a number behind the same time.
    QFile::remove(KeptPath);
  }
  // A first start finds no file: nothing to keep, no warning.
  QFile::remove(Local);
  Questions.clear();
  W->LoadSettings(QString());
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(IniFile(Local).ReadString("Info", "FormatVersion", ""), "4");
  EXPECT_EQ(QDir(Home.ConfigHome()).entryList({"*.damaged-*"}, QDir::Files).size(), 0);
}

TEST_F(main_SettingsFiles, OnlyTheNewestDamagedCopiesAreKept)
{
  QStringList Contents;
  // Plants eight different damaged files. A load moves the garbage aside and saves defaults in its
  // place, so the next round has to write new garbage.
  for (int i = 0; i < 8; ++i) {
    Contents << QString("garbage %1").arg(i);
    WriteBytes(Local, Contents.last().toUtf8());
    W->LoadSettings(QString());
    // The clock counts milliseconds, so a round moves it by 61 seconds: rounds 0 to 3 run at
    // 09:05:00, 09:06:01, 09:07:02 and 09:08:03. After round 3 it stands still, so round 4 falls
    // into the same second and its copy ends in "090803-2".
    Time.Advance(i == 3 ? 0 : 61000); // two in one second get a number of their own
  }
  // Sorting by name also sorts by age, since the time in the name has a fixed width and the
  // numbered copy follows the plain one of the same second.
  const QStringList Kept =
      QDir(Home.ConfigHome()).entryList({"com.Quenhart.Velkaro4.ini.damaged-*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(Kept.size(), 5);
  QStringList KeptContents;
  for (const QString& Name : Kept)
    KeptContents << QString::fromUtf8(ReadBytes(Home.ConfigHome() + "/" + Name));
  // Of the rounds 0 to 7 the copies of 3 to 7 are left, in the order they were made.
  EXPECT_EQ(KeptContents, Contents.mid(3));
  EXPECT_TRUE(Kept.contains("com.Quenhart.Velkaro4.ini.damaged-20260317-090803-2")) << qPrintable(Kept.join(' '));
}

TEST_F(main_SettingsFiles, ImportOfThePreviousVersion)
{
  const QString Base = Home.ConfigHome() + "/Velkaro/";
  WriteBytes(Base + "Velkaro.ini", "[Application]\nShowNotifications=Yes\n");
  WriteBytes(Base + "NetworkShares.ini", "[Info]\nShareCount=2\n[Share_1]\nMenuName=Old one\nShareType=stSMB\n"
                                         "[Share_2]\nMenuName=Old two\nShareType=stNFS\n");
  SaveWith({"Current"});
  // The old file says Yes, so the value has to turn true through the import.
  Preferences.ShowNotifications = false;

  ChosenPath = Base + "NetworkShares.ini";
  Log.Clear();
  W->btnImportv3ConfigClick();
  ASSERT_FALSE(Dialogs.isEmpty());
  EXPECT_EQ(Dialogs.last()->windowTitle(), "Import Velkaro v3 Settings");
  // The dialog opens in the folder of the previous version. Both sides are made absolute first, so
  // a trailing slash makes no difference.
  EXPECT_EQ(QDir(Dialogs.last()->directory()).absolutePath() + "/", QDir(Base).absolutePath() + "/");
  const QStringList Texts = Log.Texts();
  EXPECT_EQ(Texts.mid(0, 4), (QStringList{"Import v3 Config data", "- Basedir: " + Base,
                                          "- Old style config file (2 files: Velkaro.ini and NetworkShares.ini)",
                                          "- Importing Preferences (Velkaro.ini)"}));
  EXPECT_LT(Texts.indexOf("- Opening INI file (" + Base + "Velkaro.ini)"),
            Texts.indexOf("- Importing Network Shares (NetworkShares.ini)"));
  EXPECT_TRUE(Preferences.ShowNotifications);
  EXPECT_EQ(Titles(), (QStringList{"Old one", "Old two"}));
  // The import is saved at once; what was there before is the .bak.
  EXPECT_EQ(TitlesInFile(Local), (QStringList{"Old one", "Old two"}));
  EXPECT_EQ(TitlesInFile(Local + ".bak"), QStringList{"Current"});

  // A file that exists but has none of the expected names. It is refused by its name, and the
  // shares imported before stay.
  ChosenPath = Base + "Other.ini";
  WriteBytes(ChosenPath, "[Info]\n");
  Log.Clear();
  W->ImportV3Config();
  EXPECT_TRUE(Logged("Import v3 Config data - Failed: invalid filename\n  Expected filenames: Velkaro.ini, "
                     "NetworkShares.ini or Velkaro.Preferences.ini"));
  EXPECT_EQ(Titles(), (QStringList{"Old one", "Old two"}));

  // Without the old folder the import ends after two log lines.
  QDir(Base).removeRecursively();
  ChosenPath.clear();
  Log.Clear();
  W->ImportV3Config();
  EXPECT_EQ(Log.Texts(), (QStringList{"Import v3 Config data", "- Basedir: not found ... \U0001F631"}));
}

TEST_F(main_SettingsFiles, PickingTheSharedPlace)
{
  SaveWith({"Mine"});
  const QString Folder = Home.Path() + "/Cloud";
  QDir().mkpath(Folder);
  const QString NewFile = Folder + "/com.Quenhart.Velkaro4.ini";

  // Cancelled folder dialog with no shared path: the default radio is ticked again.
  W->rbPrefs_CustomINILocation->setChecked(true);
  ChosenPath.clear();
  W->btnPrefs_LocationButtonClick(W->btnPrefs_LocationLocal);
  EXPECT_TRUE(W->rbPrefs_DefaultINILocation->isChecked());
  EXPECT_FALSE(W->edPrefs_SharedINILocation->isEnabled());
  EXPECT_EQ(W->INIDirDialog->windowTitle(), "Select Preferences Storage path");
  EXPECT_EQ(UpdatingControls, 0);

  // No file there yet: the current settings are written to it.
  ChosenPath = Folder;
  // The dialog returns a folder, and the window adds the settings file name to it. With no such
  // file there, it saves at once and asks nothing.
  W->btnPrefs_LocationButtonClick(W->btnPrefs_LocationLocal);
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(W->edPrefs_SharedINILocation->text(), NewFile);
  EXPECT_TRUE(W->rbPrefs_CustomINILocation->isChecked());
  EXPECT_EQ(Preferences.SharedINIFile, NewFile);
  EXPECT_EQ(TitlesInFile(NewFile), QStringList{"Mine"});

  // A file exists: Cancel changes nothing.
  QByteArray Theirs = ReadBytes(NewFile);
  Theirs.replace("MenuTitle=Mine", "MenuTitle=Theirs");
  WriteBytes(NewFile, Theirs);
  // Both places are emptied, so that a Cancel which stored the path anyway would show.
  W->edPrefs_SharedINILocation->clear();
  Preferences.SharedINIFile.clear();
  Answers = {mrCancel};
  W->btnPrefs_LocationButtonClick(W->btnPrefs_LocationDropBox);
  ASSERT_EQ(Questions.size(), 1);
  // The caption of this question is empty, so the recorded text begins with the separator.
  EXPECT_EQ(Questions[0], "|File already exists.\n\nWould you like to read Share definitions and Prefences from "
                          "this file?\n\n(this will overwrite your current config!)");
  EXPECT_EQ(W->INIDirDialog->windowTitle(), "Select DropBox path");
  EXPECT_TRUE(W->edPrefs_SharedINILocation->text().isEmpty());
  EXPECT_TRUE(Preferences.SharedINIFile.isEmpty());
  EXPECT_EQ(Titles(), QStringList{"Mine"});
  // The counter has to be back at 0 on the way out through Cancel as well.
  EXPECT_EQ(UpdatingControls, 0);

  // Yes: the settings are read from it.
  Answers = {mrYes};
  W->btnPrefs_LocationButtonClick(W->btnPrefs_LocationiCloud);
  EXPECT_EQ(W->INIDirDialog->windowTitle(), "Select iCloud path");
  EXPECT_EQ(Titles(), QStringList{"Theirs"});
  EXPECT_EQ(Preferences.SharedINIFile, NewFile);
  // Yes also rewrites the local file, so the next start finds the same shares.
  EXPECT_EQ(TitlesInFile(Local), QStringList{"Theirs"});

  // No: ours overwrite it.
  ShareList().Share(0).MenuTitle = "Ours";
  Answers = {mrNo};
  W->btnPrefs_LocationButtonClick(W->btnPrefs_LocationCloudStorage);
  EXPECT_EQ(W->INIDirDialog->windowTitle(), "Select Cloud Storage path");
  EXPECT_EQ(TitlesInFile(NewFile), QStringList{"Ours"});
  // No overwrites the shared file, but what it held before is kept in its .bak.
  EXPECT_EQ(TitlesInFile(NewFile + ".bak"), QStringList{"Theirs"});
}

// The same tick on the radio has two meanings: in a hidden window it is just a control being
// filled, in a shown one it is the user's wish to pick a folder.
TEST_F(main_SettingsFiles, LocationRadiosRunThePickerOnlyWhileTheWindowIsShown)
{
  SaveWith({"Mine"});
  W->rbPrefs_CustomINILocation->setChecked(true); // hidden: controls being filled
  EXPECT_TRUE(Dialogs.isEmpty());

  // Goes back to the default first. Ticking a radio that is already ticked changes nothing, so the
  // picker would not run.
  W->rbPrefs_DefaultINILocation->setChecked(true);
  W->show();
  W->rbPrefs_CustomINILocation->setChecked(true);
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_EQ(Dialogs[0]->windowTitle(), "Select Preferences Storage path");
  EXPECT_TRUE(W->rbPrefs_DefaultINILocation->isChecked()) << "cancelled with no shared path";
  EXPECT_FALSE(W->edPrefs_SharedINILocation->isEnabled());

  ChosenPath = Home.Path();
  // This tick is a change again, because the cancelled dialog put the default radio back.
  W->rbPrefs_CustomINILocation->setChecked(true);
  EXPECT_EQ(W->edPrefs_SharedINILocation->text(), Home.Path() + "/com.Quenhart.Velkaro4.ini");
  EXPECT_TRUE(W->edPrefs_SharedINILocation->isEnabled());
  // Choosing the default place empties the shared path and disables its field.
  W->rbPrefs_DefaultINILocation->setChecked(true);
  EXPECT_TRUE(W->edPrefs_SharedINILocation->text().isEmpty());
  EXPECT_FALSE(W->edPrefs_SharedINILocation->isEnabled());
  W->hide();
}

// A save may be cut off at any point; what is on disk afterwards must always load
// with every share.
TEST(main_SettingsFiles_Kill, SavesKilledAtRandomPointsAlwaysLeaveALoadableFile)
{
  TemporaryHome Home;
  RecordingLogSink Log;
  ShareList().Clear();
  SetPreferenceDefaults();
  SetDefaultShareTemplate();
  auto W = std::make_unique<TVelkaro>();
  const QString Shared = Home.Path() + "/Cloud/com.Quenhart.Velkaro4.ini";
  QDir().mkpath(Home.Path() + "/Cloud");
  Preferences.SharedINIFile = Shared;
  QStringList Expected;
  for (int i = 1; i <= 12; ++i) {
    TNetworkShare S = ShareTemplate;
    NewShareGUID(S.ShareGUID);
    S.MenuTitle = "Share " + QString::number(i);
    S.Notes = QString(200, QChar('n')); // a file of some size, so that writes take a while
    ShareList().Add(S);
    Expected << S.MenuTitle;
  }
  // Puts complete files in both places before the first kill, so even a child killed before it
  // writes anything leaves something to check.
  W->SaveSettings();

  // How long one save takes, so that the kills land all over a save.
  QElapsedTimer Clock;
  Clock.start();
  for (int i = 0; i < 5; ++i)
    W->SaveSettings();
  // Nanoseconds for five saves, divided by 5000, give microseconds for one: 20,000,000 ns become
  // 4000. The lower limit of 50 keeps the range of delays from shrinking to nothing when saves are
  // very quick.
  const qint64 SaveMicros = std::max<qint64>(Clock.nsecsElapsed() / 5000, 50);

  // Differs from run to run and is printed with a failure, so the same row of delays can be drawn
  // again.
  const unsigned Seed = std::random_device{}();
  std::mt19937 Random(Seed);
  // Up to three times the length of a save. With 4000 microseconds per save the kill comes after 0
  // to 12000, so it can hit the start of the child as well as its first few saves.
  std::uniform_int_distribution<qint64> Delay(0, 3 * SaveMicros);
  const QString Local = Preferences.LocalINIFile;
  for (int Kill = 0; Kill < 200; ++Kill) {
    // The child gets its own copy of the window and the shares, while the files on disk are common
    // to both processes.
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The child does nothing but save and leaves this loop only by being killed, so it cannot
      // run on into the rest of the tests.
      for (;;)
        W->SaveSettings();
    }
    ::usleep(useconds_t(Delay(Random)));
    ::kill(Child, SIGKILL);
    int Status = 0;
    // Waits until the child is really gone. The files are read after that, when nobody is writing
    // them any more.
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // A child that ended by itself would mean that saving had failed in some other way, and the
    // round would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(Status));
    // Both files have to list all twelve shares, whether the kill hit the local write, the backup
    // or the mirror.
    ASSERT_EQ(TitlesInFile(Local), Expected) << "kill " << Kill << ", seed " << Seed;
    ASSERT_EQ(TitlesInFile(Shared), Expected) << "kill " << Kill << ", seed " << Seed;
  }
  // And the program itself reads it back.
  ShareList().Clear();
  // The checks so far used the test's own reader. This load shows that the window accepts the
  // files as well.
  W->LoadSettings(QString());
  EXPECT_EQ(Titles(), Expected);
  // No half-written files are left beside the settings.
  for (const QString& Dir : {Home.ConfigHome(), Home.Path() + "/Cloud"})
    for (const QString& Name : QDir(Dir).entryList(QDir::Files | QDir::Hidden))
      EXPECT_TRUE(Name == "com.Quenhart.Velkaro4.ini" || Name == "com.Quenhart.Velkaro4.ini.bak" ||
                  Name.startsWith("com.Quenhart.Velkaro4.ini."))
          << qPrintable(Name);
  W.reset();
  ShareList().Clear();
}
