/*
 * Runs the saving, loading and version 3 import of the preferences against settings text held in
 * memory or fixture files, and checks the resulting globals, log lines and recorded hook calls.
 * The code under test works on shared globals: ConfigIni is the open settings file, Preferences
 * and ShareTemplate receive the values. A test therefore opens a file first, then calls the load,
 * save or import function, then looks at the globals. The fixture puts the globals back to
 * defaults before a test and closes the file after it. Several tests take a saved text, edit
 * single keys in it and load it again.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

#include "TestEnvironment.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_PassPhrase.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeMainFormHooks.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SamePreferences.h"
#include "support/qnh_Encryption.h"

namespace {

// Both texts are compared with whole log lines, so they must match what loading logs character for
// character.
const QString Caution = QStringLiteral("CAUTION - Tamper detection triggered (someone tampered with the config file)");
const QString Tampering = QStringLiteral("- WARNING: Possible tampering by user detected");

// Gives a test default preferences, a recorded log and fake window and login item hooks. The
// helpers are static because they work on the global ConfigIni and Preferences, not on fixture
// members.
struct vlk_preferences_Ini : ::testing::Test
{
  // Declared first, so it is constructed before the log and the hooks and destroyed after them.
  // The default LocalINIFile lies under its ConfigHome().
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeMainFormHooks Hooks;

  void SetUp() override
  {
    // ShareTemplate and Preferences are globals that outlive a test. Without these two calls a
    // test would start with whatever the one before it left there.
    SetDefaultShareTemplate();
    SetPreferenceDefaults();
    // Setting the defaults calls hooks itself (SetNotificationsBeep and PreferencesToControls).
    // They are dropped here so that a test sees the calls it caused.
    Hooks.Calls.clear();
  }
  // ConfigIni is global too, and Load leaves it open, so it is closed here rather than passed on
  // to the next test.
  void TearDown() override { ConfigIni.reset(); }
  // Assigning the new pointer destroys the file that was open before, so calls can follow each
  // other without a reset in between.
  static void Open(const QString& Text) { ConfigIni = std::make_unique<IniFile>(IniFile::FromText(Text)); }
  // The settings text that a save of the current preferences writes.
  static QString Saved()
  {
    // Starting from an empty file means the result holds nothing but what the save wrote. The text
    // has to be copied out before the reset, which destroys the file. Afterwards no settings file
    // is open.
    Open(QString());
    SavePreferencesToIni();
    const QString Text = ConfigIni->Text();
    ConfigIni.reset();
    return Text;
  }
  // Does not reset Preferences first: a key missing from Text can leave the earlier value in
  // place, so callers set the starting state they need. The file stays open after the call.
  static void Load(const QString& Text)
  {
    Open(Text);
    LoadPreferencesFromIni();
  }
  // Log lines without the decoy lines that making integrity values writes.
  QStringList Lines() const
  {
    // The launch code lines contain changing numbers, so they are filtered out by their fixed
    // prefix; otherwise the exact list comparisons below could not hold.
    QStringList L = Log.Texts();
    L.removeIf([](const QString& T) { return T.startsWith("- Retrieved nuclear missile launch code : "); });
    return L;
  }
};

// Replaces the value of a key that is already in the text. With "[I]\nK=v\nb" and the new value
// "w", At is 3 and End is 7, so the result is "[I]\n" + "K=w" + "\nb". The key's line must end in
// a newline, because the rest of the text is taken from End.
QString WithKey(QString Text, const QString& Key, const QString& Value)
{
  // The leading newline and the trailing equals sign make the whole key match, not the tail or the
  // start of a longer one. A key on the very first line would not be found, but there the saved
  // text has a section header.
  const qsizetype At = Text.indexOf(u'\n' + Key + u'=');
  // A non-fatal check: a missing key marks the test as failed and names the key, but the function
  // still returns a text.
  EXPECT_GE(At, 0) << qPrintable(Key);
  const qsizetype End = Text.indexOf(u'\n', At + 1);
  return Text.left(At + 1) + Key + u'=' + Value + Text.mid(End);
}

// Cuts out one key with its line. The newline before the key goes and the one after it stays, so
// "a\nK=v\nb" becomes "a\nb" and no blank line is left.
QString WithoutKey(QString Text, const QString& Key)
{
  const qsizetype At = Text.indexOf(u'\n' + Key + u'=');
  EXPECT_GE(At, 0) << qPrintable(Key);
  const qsizetype End = Text.indexOf(u'\n', At + 1);
  return Text.left(At) + Text.mid(End);
}

} // namespace

TEST_F(vlk_preferences_Ini, DefaultsAndTheirDump)
{
  // SetUp has already cleared the list; clearing it again right before the call makes the exact
  // comparison independent of that.
  Hooks.Calls.clear();
  SetPreferenceDefaults();
  EXPECT_EQ(Hooks.Calls, (QStringList{"SetNotificationsBeep(1)", "PreferencesToControls"}));
  // The expected path depends on the temporary home, so it is built at run time and put into the
  // %1 of the expected dump.
  const QString Local = Home.ConfigHome() + "/com.Quenhart.Velkaro4.ini";
  EXPECT_EQ(Preferences.LocalINIFile, Local);
  QString Text;
  PreferencesAsText(Text);
  const QString Expected =
      QStringLiteral("- Preferences dump\n"
                     "\n"
                     "-- Generic -----------------------------------------------------------------------\n"
                     " - StartAtSystemStart         : YES\n"
                     " - ShowAppHints               : YES\n"
                     " - ShowConfirmations          : YES\n"
                     " - SaveWindowPosition         : -\n"
                     " - AlwaysHidePassword         : YES\n"
                     "-- Mount related -----------------------------------------------------------------\n"
                     " - RemountOnWakeUp            : -\n"
                     " - EjectUSBOnSleep            : -\n"
                     " - QuickUnMountNetwork        : -\n"
                     " - QuickUnMountClose          : -\n"
                     " - ShowNotifications          : YES\n"
                     " - NotificationsBeep          : YES\n"
                     " - RevealInFinderShowsContent : YES\n"
                     " - AlwaysPingBeforeMount      : YES\n"
                     " - FastPing                   : YES (Value:1)\n"
                     " - MountWhenUnlocked          : -\n"
                     "-- Network polling related -------------------------------------------------------\n"
                     " - DoNetworkPoling            : -\n"
                     " - PollingSeconds             : 10\n"
                     "-- Preferences Location ----------------------------------------------------------\n"
                     " - LocalINIFile               : %1\n"
                     " - SharedINIFile              : \n"
                     "-- Admin functions ---------------------------------------------------------------\n"
                     " - AdminProtectPrefs          : -\n"
                     " - AdminContactInfo           : \n"
                     " - AutoCloseLogWindow         : YES\n"
                     " - MaxLinesLog                : YES (1000 lines)\n"
                     "----------------------------------------------------------------------------------")
          .arg(Local);
  EXPECT_EQ(Text, Expected);

  // The dump shows FastPing as YES for 1, but a value such as 5 gives "-" with the raw number
  // still printed. For MaxLinesLog, 0 means no limit is shown at all, so the line count in
  // brackets disappears too.
  Preferences.FastPing = 5;
  Preferences.MaxLinesLog = 0;
  PreferencesAsText(Text);
  EXPECT_TRUE(Text.contains("\n - FastPing                   : - (Value:5)\n"));
  EXPECT_TRUE(Text.contains("\n - MaxLinesLog                : -\n"));
}

TEST_F(vlk_preferences_Ini, SavedKeysInOrder)
{
  Hooks.Rects[TFormWindow::Main] = QRect(10, 20, 300, 400);
  // The negative left edge checks that a window position left of the origin is written with its
  // sign.
  Hooks.Rects[TFormWindow::Log] = QRect(-5, 6, 70, 80);
  Preferences.SharedINIFile = "/shared/com.Quenhart.Velkaro4.ini";
  Open(QString());
  SavePreferencesToIni();
  const IniFile& Ini = *ConfigIni;
  // Sections and keys are compared as ordered lists, so moving, adding or dropping a key in the
  // save fails here even if loading would still work.
  EXPECT_EQ(Ini.Sections(), (QStringList{"Info", "Preferences", "WindowPositions"}));
  EXPECT_EQ(Ini.SectionKeys("Info"), (QStringList{"FormatVersion", "Serial", "SharedINIFile"}));
  EXPECT_EQ(
      Ini.SectionKeys("Preferences"),
      (QStringList{"StartAtSystemStart",    "ShowAppHints",      "ShowConfirmations", "SaveWindowPosition",
                   "AlwaysHidePassword",    "RemountOnWakeUp",   "EjectUSBOnSleep",   "QuickUnMountNetwork",
                   "QuickUnMountClose",     "ShowNotifications", "NotificationsBeep", "RevealInFinderShowsContent",
                   "AlwaysPingBeforeMount", "FastPing",          "MountWhenUnlocked", "DoNetworkPoling",
                   "PollingSeconds",        "VerificationCode",  "AdminContactInfo",  "ProtectPreferences",
                   "AutoCloseLogWindow",    "MaxLinesLog"}));
  EXPECT_EQ(Ini.SectionKeys("WindowPositions"), (QStringList{"Main.Left", "Main.Top", "Main.Width", "Main.Height",
                                                             "Log.Left", "Log.Top", "Log.Width", "Log.Height"}));
  // An empty default is passed to each read, so a missing key shows up as a mismatch instead of as
  // a plausible value.
  EXPECT_EQ(Ini.ReadString("Info", "FormatVersion", ""), "4");
  EXPECT_EQ(Ini.ReadString("Info", "SharedINIFile", ""), "/shared/com.Quenhart.Velkaro4.ini");
  EXPECT_EQ(Ini.ReadString("Preferences", "AlwaysHidePassword", ""), "Yes");
  EXPECT_EQ(Ini.ReadString("Preferences", "PollingSeconds", ""), "10");
  EXPECT_EQ(Ini.ReadString("WindowPositions", "Log.Left", ""), "-5");
  EXPECT_EQ(Ini.ReadString("WindowPositions", "Main.Height", ""), "400");
  // Just the length of the two integrity values can be fixed here: their text differs from save to
  // save even when the flags stay the same, as IntegrityValues checks.
  EXPECT_EQ(Ini.ReadString("Info", "Serial", "").size(), 24);
  EXPECT_EQ(Ini.ReadString("Preferences", "VerificationCode", "").size(), 24);
  EXPECT_EQ(Lines(), QStringList{"- Saving Preferences completed"});
  // Uses the unfiltered log, since Lines() drops this very line. It must come first, that is,
  // before the message that the save is complete.
  EXPECT_TRUE(Log.Texts().first().contains(
      QRegularExpression("^- Retrieved nuclear missile launch code : \\d+ - \\d+ - \\d+$")));
}

TEST_F(vlk_preferences_Ini, WriteThenReadGivesBackEveryStoredPreference)
{
  TPreferences& P = Preferences;
  // The values set here differ from the defaults. Loading happens after a reset to defaults, so a
  // key that is lost in saving or loading comes back as its default and is noticed.
  P.ShowAppHints = false;
  P.ShowConfirmations = false;
  P.SaveWindowPosition = true;
  P.AlwaysHidePassword = false;
  P.RemountOnWakeUp = true;
  P.EjectUSBOnSleep = true;
  P.QuickUnMountNetwork = true;
  P.QuickUnMountClose = true;
  P.ShowNotifications = false;
  P.NotificationsBeep = false;
  P.RevealInFinderShowsContent = false;
  P.AlwaysPingBeforeMount = false;
  P.FastPing = 2;
  P.MountWhenUnlocked = true;
  P.DoNetworkPoling = true;
  P.PollingSeconds = 33;
  P.SharedINIFile = "/cloud/x.ini";
  P.ProtectPreferences = true;
  // The semicolon and the hash often start comments in settings files; here they must survive as
  // part of the value.
  P.AdminContactInfo = "Call Jo at 123; ext. #4";
  P.AutoCloseLogWindow = false;
  P.MaxLinesLog = 250;
  // The login item already agrees with StartAtSystemStart, which is on by default. This is why the
  // exact list of calls below contains neither AddLoginItem nor RemoveLoginItem.
  Hooks.LoginItem = true;
  Hooks.Rects[TFormWindow::Main] = QRect(1, 2, 3, 4);
  Hooks.Rects[TFormWindow::Log] = QRect(5, 6, 7, 8);
  // A copy, not a reference: P refers to the global, which is reset and loaded again below.
  const TPreferences Before = P;
  const QString Text = Saved();

  // Wipes preferences, window rectangles, calls and log after the save, so that what is checked
  // next can only come from loading Text.
  SetPreferenceDefaults();
  Hooks.Rects.clear();
  Hooks.Calls.clear();
  Log.Clear();
  Load(Text);
  ExpectSamePreferences(P, Before);
  EXPECT_EQ(Hooks.Rects.value(TFormWindow::Main), QRect(1, 2, 3, 4));
  EXPECT_EQ(Hooks.Rects.value(TFormWindow::Log), QRect(5, 6, 7, 8));
  // The order matters: the placement setting is passed on before the rectangles, and the controls
  // are refreshed last, when the values are in place.
  EXPECT_EQ(Hooks.Calls, (QStringList{"SetMainWindowPlacement(1)", "SetWindowRect(Main)", "SetWindowRect(Log)",
                                      "SetNotificationsBeep(0)", "PreferencesToControls"}));
  EXPECT_EQ(Lines(), QStringList{"- Loading Preferences completed"});
}

TEST_F(vlk_preferences_Ini, WindowKeysAreWrittenButReadOnlyWhenAsked)
{
  Hooks.Rects[TFormWindow::Main] = QRect(1, 2, 3, 4);
  const QString Text = Saved();
  EXPECT_TRUE(Text.contains("Main.Width=3"));
  // SaveWindowPosition is off by default, so the saved rectangle of 1, 2, 3, 4 must be ignored and
  // this new one must stay.
  Hooks.Rects[TFormWindow::Main] = QRect(9, 9, 9, 9);
  Hooks.Calls.clear();
  Load(Text);
  EXPECT_EQ(Hooks.Rects.value(TFormWindow::Main), QRect(9, 9, 9, 9));
  EXPECT_TRUE(Hooks.Calls.contains("SetMainWindowPlacement(0)"));
  EXPECT_FALSE(Hooks.Calls.contains("SetWindowRect(Main)"));
  // Missing window keys keep the window's own values.
  Hooks.Calls.clear();
  // Only Main.Left is given, so 9, 9, 9, 9 becomes 100, 9, 9, 9: each coordinate falls back to the
  // window's current one on its own.
  Load("[Preferences]\nSaveWindowPosition=Yes\n[WindowPositions]\nMain.Left=100\n");
  EXPECT_EQ(Hooks.Rects.value(TFormWindow::Main), QRect(100, 9, 9, 9));
}

TEST_F(vlk_preferences_Ini, EmptySectionKeepsEveryPreference)
{
  // 77 and true are not the defaults, so the checks tell keeping the current value apart from
  // falling back to a default.
  Preferences.MaxLinesLog = 77;
  Preferences.RemountOnWakeUp = true;
  const TPreferences Before = Preferences;
  for (const bool Works : {true, false}) {
    // Both passes start without a login item. When adding works, the preference ends true; when it
    // fails, AddLoginItem is still called but the preference ends false, because it reports what
    // is really registered.
    Hooks.LoginItem = false;
    Hooks.LoginItemsWork = Works;
    Hooks.Calls.clear();
    Log.Clear();
    Load("[Info]\n[Preferences]\n");
    EXPECT_EQ(Preferences.MaxLinesLog, 77);
    EXPECT_TRUE(Preferences.RemountOnWakeUp);
    EXPECT_EQ(Preferences.PollingSeconds, Before.PollingSeconds);
    EXPECT_TRUE(Preferences.AlwaysHidePassword);
    EXPECT_FALSE(Preferences.ProtectPreferences);
    // Start at login follows the login items, whatever adding one did.
    EXPECT_TRUE(Hooks.Calls.contains("AddLoginItem"));
    EXPECT_EQ(Preferences.StartAtSystemStart, Works);
    EXPECT_EQ(Lines(), QStringList{"- Loading Preferences completed"});
  }
  // The reverse direction: an existing item and a stored No must lead to its removal.
  Hooks.LoginItem = true;
  Hooks.LoginItemsWork = true;
  Hooks.Calls.clear();
  Load("[Preferences]\nStartAtSystemStart=No\n");
  EXPECT_TRUE(Hooks.Calls.contains("RemoveLoginItem"));
  EXPECT_FALSE(Preferences.StartAtSystemStart);
}

// Both flags, hiding passwords and locking the preferences, are also carried by the integrity
// values Serial and VerificationCode. The cases show which source decides: a readable
// VerificationCode comes first, Serial serves when that key is gone, and the plain lock key counts
// when both are gone. A VerificationCode that is present but unreadable or empty gives the strict
// result, passwords hidden and preferences locked.
TEST_F(vlk_preferences_Ini, IntegrityValues)
{
  struct Flags
  {
    bool Hide, Protect;
  };
  // Changes the global Preferences as a side effect and leaves them that way, so the flags in
  // force before the first case are those of the last call.
  auto SavedWith = [this](Flags F) {
    Preferences.AlwaysHidePassword = F.Hide;
    Preferences.ProtectPreferences = F.Protect;
    return Saved();
  };
  const QString Locked = SavedWith({false, true});
  // This local text hides the fixture's Open function for the rest of the test. Load and Saved are
  // not affected, since they look the name up in the fixture.
  const QString Open = SavedWith({true, false});
  const QString OtherCode =
      IniFile::FromText(SavedWith({false, false})).ReadString("Preferences", "VerificationCode", "");
  // Enciphered with the right pass phrase, so deciphering can succeed and the content itself has
  // to be rejected as not being a code.
  const QString NotACode = EncryptToBase64(ProgramPassPhrase(), "ABCDEFG");
  struct Case
  {
    const char* Name;
    QString Text;
    Flags Expected;
    bool CautionLogged;
  };
  const Case Cases[] = {
      {"as saved, locked", Locked, {false, true}, false},
      {"as saved, open", Open, {true, false}, false},
      // The plain key still says locked, and a lock is never lost with its integrity values.
      {"neither key", WithoutKey(WithoutKey(Locked, "Serial"), "VerificationCode"), {true, true}, false},
      {"neither key, open", WithoutKey(WithoutKey(Open, "Serial"), "VerificationCode"), {true, false}, false},
      {"only Serial", WithoutKey(Locked, "VerificationCode"), {false, true}, false},
      {"empty VerificationCode", WithKey(Open, "VerificationCode", ""), {true, true}, false},
      {"garbage VerificationCode", WithKey(Open, "VerificationCode", "not a code"), {true, true}, true},
      {"enciphered non-code", WithKey(Open, "VerificationCode", NotACode), {true, true}, true},
      {"damaged Serial, intact code", WithKey(Locked, "Serial", "xx"), {false, true}, true},
      {"code from another file", WithKey(Locked, "VerificationCode", OtherCode), {false, false}, false},
  };
  // Preferences are not reset between cases. Neighbouring cases often expect different flags, so a
  // load that changed nothing would be caught: the lock left on by "neither key" must be off again
  // after "neither key, open".
  for (const Case& C : Cases) {
    Log.Clear();
    Load(C.Text);
    EXPECT_EQ(Preferences.AlwaysHidePassword, C.Expected.Hide) << C.Name;
    EXPECT_EQ(Preferences.ProtectPreferences, C.Expected.Protect) << C.Name;
    EXPECT_EQ(Lines().contains(Caution), C.CautionLogged) << C.Name;
  }
  // Two saves without a change carry the same flags in different texts.
  const IniFile A = IniFile::FromText(SavedWith({false, true}));
  // The same flags are saved a second time to compare two independent pairs of integrity values.
  const IniFile B = IniFile::FromText(SavedWith({false, true}));
  const QString Codes[] = {A.ReadString("Info", "Serial", ""), A.ReadString("Preferences", "VerificationCode", ""),
                           B.ReadString("Info", "Serial", ""), B.ReadString("Preferences", "VerificationCode", "")};
  for (int i = 0; i < 4; ++i) {
    // Starting at i + 1 compares each pair once: 3, 2 and 1 comparisons, six for the four texts.
    for (int j = i + 1; j < 4; ++j)
      EXPECT_NE(Codes[i], Codes[j]);
    // Sets the opposite of what was saved, so a read that leaves the flags alone fails. Serial and
    // VerificationCode go through the same function, which shows that either one carries both
    // flags.
    Preferences.AlwaysHidePassword = true;
    Preferences.ProtectPreferences = false;
    ReadVerificationCode(Codes[i]);
    EXPECT_FALSE(Preferences.AlwaysHidePassword);
    EXPECT_TRUE(Preferences.ProtectPreferences);
  }
}

// The plain flags are only compared; but a lock whose integrity values were deleted
// stays on, so that removing two lines never unlocks the preferences.
TEST_F(vlk_preferences_Ini, HandEditedPlainFlagsAreReportedNotApplied)
{
  const QString Text = Saved(); // passwords hidden, lock off
  struct Case
  {
    const char* Name;
    QString Text;
    bool Warned;
    bool Locked;
  };
  // With both integrity values gone there is nothing to compare the plain flags with. A plain lock
  // of Yes is then kept and reported, a plain No gives no warning.
  const QString NoIntegrity = WithoutKey(WithoutKey(Text, "Serial"), "VerificationCode");
  // Untouched integrity values say passwords hidden and lock off. Changing one plain key is
  // reported but the flag keeps its integrity value, even if only Serial is left. Removing the
  // plain keys is no contradiction, so it is not reported.
  const Case Cases[] = {
      {"untouched", Text, false, false},
      {"AlwaysHidePassword Yes to No", WithKey(Text, "AlwaysHidePassword", "No"), true, false},
      {"ProtectPreferences No to Yes", WithKey(Text, "ProtectPreferences", "Yes"), true, false},
      {"no integrity keys, lock Yes", WithKey(NoIntegrity, "ProtectPreferences", "Yes"), true, true},
      {"no integrity keys, lock No", NoIntegrity, false, false},
      {"only Serial left, lock Yes", WithKey(WithoutKey(Text, "VerificationCode"), "ProtectPreferences", "Yes"), true,
       false},
      {"plain keys removed", WithoutKey(WithoutKey(Text, "AlwaysHidePassword"), "ProtectPreferences"), false, false},
  };
  for (const Case& C : Cases) {
    Log.Clear();
    Load(C.Text);
    EXPECT_TRUE(Preferences.AlwaysHidePassword) << C.Name;
    EXPECT_EQ(Preferences.ProtectPreferences, C.Locked) << C.Name;
    // Counted instead of searched for, so a warning logged twice in one load would fail as well.
    EXPECT_EQ(Lines().count(Tampering), C.Warned ? 1 : 0) << C.Name;
  }
}

TEST_F(vlk_preferences_Ini, ValuesTakenAsReadAndOutOfRange)
{
  Log.Clear();
  // FastPing and MaxLinesLog are taken as they are, without a range check. PollingSeconds must be
  // at least 1, so 0 is refused and the current 10 stays. "perhaps" is neither Yes nor No and
  // leaves ShowAppHints on.
  Load("[Preferences]\nFastPing=5\nMaxLinesLog=0\nPollingSeconds=0\nShowAppHints=perhaps\n");
  EXPECT_EQ(Preferences.FastPing, 5);
  EXPECT_EQ(Preferences.MaxLinesLog, 0);
  EXPECT_EQ(Preferences.PollingSeconds, 10);
  EXPECT_TRUE(Preferences.ShowAppHints);
  EXPECT_TRUE(Lines().contains("- WARNING: PollingSeconds 0 out of range, keeping 10"));
  // This number does not fit 32 bits and counts as no value at all, so 10 stays. It is not cut to
  // the maximum, unlike 2147483647 in the next test.
  Load("[Preferences]\nPollingSeconds=99999999999\n");
  EXPECT_EQ(Preferences.PollingSeconds, 10);
  // The lowest accepted value. It differs from 10, which proves that the loads above did not
  // simply ignore the key.
  Load("[Preferences]\nPollingSeconds=1\n");
  EXPECT_EQ(Preferences.PollingSeconds, 1);
}

// In milliseconds these periods no longer fit 32 bits; the page offers at most 32768 s.
TEST_F(vlk_preferences_Ini, PollingSecondsAboveTheMaximumAreCut)
{
  // 32768 is still accepted silently and 32769 is the first value to be cut. 2147484 seconds are
  // 2147484000 ms, just above the 32-bit limit of 2147483647, while 2147483 seconds would still
  // fit.
  const struct
  {
    const char* Stored;
    qint32 Taken;
    bool Warned;
  } Cases[] = {{"32768", 32768, false}, {"32769", 32768, true}, {"2147484", 32768, true}, {"2147483647", 32768, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stored);
    Log.Clear();
    Load(QStringLiteral("[Preferences]\nPollingSeconds=") + QLatin1String(C.Stored) + u'\n');
    EXPECT_EQ(Preferences.PollingSeconds, C.Taken);
    // The warning names the stored number, not the one used, so the expected line is built from
    // the case's own text.
    EXPECT_EQ(Lines().contains(QStringLiteral("- WARNING: PollingSeconds ") + QLatin1String(C.Stored) +
                               QStringLiteral(" out of range, using 32768")),
              C.Warned);
  }
}

TEST_F(vlk_preferences_Ini, BadFilesGiveDefaults)
{
  QByteArray Binary;
  // A repeatable byte pattern instead of random data. 31337 leaves 105 when divided by 256, which
  // is odd, so every byte value occurs, 16 times each in 4096 bytes.
  for (int i = 0; i < 4096; ++i)
    Binary.append(char((i * 31337) % 256));
  // Saved from default preferences, so whatever keys survive in the first half of the text still
  // carry default values.
  const QString Good = Saved();
  for (const QString& Text : {QString::fromLatin1(Binary), Good.left(Good.size() / 2), QString()}) {
    // Needed in every pass, because loading keeps current values for missing keys and one bad text
    // could otherwise affect the next.
    SetPreferenceDefaults();
    const TPreferences Defaults = Preferences;
    Log.Clear();
    Load(Text);
    EXPECT_EQ(Preferences.PollingSeconds, Defaults.PollingSeconds);
    EXPECT_EQ(Preferences.MaxLinesLog, Defaults.MaxLinesLog);
    EXPECT_TRUE(Preferences.AlwaysHidePassword);
    // Checks the last line alone, since a bad text may cause warnings before it. Loading has to
    // reach its end without throwing.
    EXPECT_EQ(Lines().last(), "- Loading Preferences completed");
  }
}

TEST_F(vlk_preferences_Ini, NoOpenSettingsFile)
{
  // A null ConfigIni is a caller's mistake, which the three functions report by throwing
  // std::logic_error instead of using the pointer.
  ConfigIni.reset();
  EXPECT_THROW(SavePreferencesToIni(), std::logic_error);
  EXPECT_THROW(LoadPreferencesFromIni(), std::logic_error);
  EXPECT_THROW(ImportV3Preferences(), std::logic_error);
}

namespace {

// Inherits the reset of Preferences and ShareTemplate; the import writes to both, so both must
// start out known.
struct vlk_preferences_ImportV3 : vlk_preferences_Ini
{
  static void Import(const QString& Fixture)
  {
    // Reads from a fixture file rather than from text. The import takes its input from ConfigIni,
    // so the old file has to be opened there before the call.
    ConfigIni = std::make_unique<IniFile>(FixturePath(Fixture));
    ImportV3Preferences();
    ConfigIni.reset();
  }
};

} // namespace

TEST_F(vlk_preferences_ImportV3, OldPollingFrequencyAboveTheMaximumIsCut)
{
  // The old key SSHStatusFrequency supplies PollingSeconds and is held to the same maximum as the
  // current key.
  ConfigIni =
      std::make_unique<IniFile>(IniFile::FromText(QStringLiteral("[Application]\nSSHStatusFrequency=2147484\n")));
  ImportV3Preferences();
  ConfigIni.reset();
  EXPECT_EQ(Preferences.PollingSeconds, 32768);
}

TEST_F(vlk_preferences_ImportV3, OldPreferencesAndShareDefaults)
{
  // Both values are set so that the import has something to undo: a login item to remove and a
  // shared path to clear.
  Hooks.LoginItem = true;
  Preferences.SharedINIFile = "/was/shared.ini";
  Import("v3/old-style/Velkaro.ini");
  const TPreferences& P = Preferences;
  EXPECT_FALSE(P.StartAtSystemStart);
  EXPECT_TRUE(Hooks.Calls.contains("RemoveLoginItem"));
  EXPECT_FALSE(P.ShowAppHints);
  EXPECT_TRUE(P.SaveWindowPosition);
  EXPECT_TRUE(P.AlwaysHidePassword);
  EXPECT_TRUE(P.RemountOnWakeUp);
  EXPECT_TRUE(P.EjectUSBOnSleep);
  EXPECT_TRUE(P.QuickUnMountNetwork);
  EXPECT_TRUE(P.QuickUnMountClose);
  EXPECT_FALSE(P.ShowNotifications);
  EXPECT_FALSE(P.NotificationsBeep);
  EXPECT_FALSE(P.RevealInFinderShowsContent);
  EXPECT_TRUE(P.DoNetworkPoling);
  EXPECT_EQ(P.PollingSeconds, 25);
  EXPECT_EQ(P.SharedINIFile, "");
  EXPECT_TRUE(P.ProtectPreferences);
  EXPECT_EQ(P.AdminContactInfo, "");
  EXPECT_FALSE(P.AutoCloseLogWindow);
  // Not in the old file's vocabulary: the defaults stay.
  EXPECT_TRUE(P.ShowConfirmations);
  EXPECT_TRUE(P.AlwaysPingBeforeMount);
  EXPECT_EQ(P.FastPing, 1);
  EXPECT_FALSE(P.MountWhenUnlocked);
  EXPECT_EQ(P.MaxLinesLog, 1000);
  EXPECT_EQ(P.LocalINIFile, Home.ConfigHome() + "/com.Quenhart.Velkaro4.ini");

  const TNetworkShare& T = ShareTemplate;
  EXPECT_FALSE(T.SeparatorLine);
  EXPECT_EQ(T.MenuTitle, "Old default");
  EXPECT_EQ(T.MountAttempts, 4);
  EXPECT_TRUE(T.Enabled);
  EXPECT_EQ(T.ShareType, stNFS);
  EXPECT_EQ(T.CustomMountPath, "/Users/old/Mounts");
  EXPECT_FALSE(T.PingBeforeMount);
  EXPECT_EQ(T.AutoMenuTitle, (TAutoMenuTitleOptions{atServername, atShareType}));

  // The path of the old shared file is not carried over, so SharedINIFile ends empty and the user
  // is told once.
  ASSERT_EQ(Hooks.Warnings.size(), 1);
  EXPECT_EQ(Hooks.Warnings[0],
            "CAUTION|Your old config seems to rely on a shared config file.\n\n"
            "Pointing to this old shared config file would be useless since it uses a different config format.\n\n"
            "For using a shared config, please set the proper file in \"Settings\".");
  // The first call switches the beep on although the old file ends with it off: defaults are
  // applied before the old values, and the controls are refreshed at the end.
  EXPECT_EQ(Hooks.Calls.first(), "SetNotificationsBeep(1)");
  EXPECT_EQ(Hooks.Calls.last(), "PreferencesToControls");
}

TEST_F(vlk_preferences_ImportV3, SparseOldFile)
{
  Hooks.LoginItem = false;
  // The lock is turned on beforehand, so the check below shows that the import really turns it
  // off.
  Preferences.ProtectPreferences = true;
  ShareTemplate.ShareType = stSMB;
  Import("v3/new-style/Velkaro.Preferences.ini");
  EXPECT_TRUE(Hooks.Calls.contains("AddLoginItem"));
  EXPECT_TRUE(Preferences.StartAtSystemStart);
  // A SecretSauce that deciphers to "0" leaves the lock off.
  EXPECT_FALSE(Preferences.ProtectPreferences);
  EXPECT_TRUE(Preferences.AlwaysHidePassword);
  EXPECT_TRUE(Hooks.Warnings.isEmpty());
  EXPECT_EQ(ShareTemplate.MenuTitle, "From new style");
  EXPECT_EQ(ShareTemplate.ShareType, stSMB);
  // No AutoLabel keys: the set ends empty, although the built-in default holds all four.
  EXPECT_TRUE(ShareTemplate.AutoMenuTitle.IsEmpty());
}

TEST_F(vlk_preferences_ImportV3, SecretSauceForms)
{
  struct Case
  {
    QString Sauce;
    bool Locked;
  };
  // The first character decides: "1" and "10" lock, "01" does not. Text that was never enciphered
  // is judged by the same rule as it stands, so "1 typed by hand" locks too. An empty value leaves
  // the lock off.
  const Case Cases[] = {
      {EncryptToBase64(ProgramPassPhrase(), "1"), true},
      {EncryptToBase64(ProgramPassPhrase(), "10"), true},
      {EncryptToBase64(ProgramPassPhrase(), "01"), false},
      {"1 typed by hand", true},
      {"0000", false},
      {"", false},
  };
  for (const Case& C : Cases) {
    Open("[Application]\nSecretSauce=" + C.Sauce + "\n[ShareDefaults]\nShareType=nonsense\n");
    ImportV3Preferences();
    EXPECT_EQ(Preferences.ProtectPreferences, C.Locked) << qPrintable(C.Sauce);
    // An unknown share type becomes stUndefined instead of keeping the type the template had.
    EXPECT_EQ(ShareTemplate.ShareType, stUndefined);
  }
  // No SecretSauce at all.
  Open("[Application]\n");
  ImportV3Preferences();
  EXPECT_FALSE(Preferences.ProtectPreferences);
}
