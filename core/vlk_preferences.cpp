#include "core/vlk_preferences.h"

#include <QRandomGenerator>

#include "core/vlk_ConfigIni.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_MainFormHooks.h"
#include "core/vlk_PassPhrase.h"
#include "core/vlk_networkshares.h"
#include "support/qnh_Encryption.h"
#include "support/qnh_FileUtils.h"

// Until SetPreferenceDefaults or a load has run, the fields hold the zero, false and empty
// initialisers of the struct, not the defaults.
TPreferences Preferences;
bool LoadingSettings = false;
// A const at namespace scope is local to its source file unless an extern declaration comes first,
// so other files can link to this name because the header is included above.
const QString SettingsFileName = QStringLiteral("com.Quenhart.Velkaro4.ini");

QString DefaultLocalINIFile()
{
  return GetLibraryFolder(false, false, false) + u'/' + SettingsFileName;
}

namespace {

const QString Info = QStringLiteral("Info");
const QString Prefs = QStringLiteral("Preferences");
const QString WindowPositions = QStringLiteral("WindowPositions");

void Log(const QString& Text)
{
  AddToLog(Text, false);
}

// Layout of an integrity value: seven characters, the password-masking flag at
// index 1 and the lock flag at index 4, filler everywhere else. A flag is an
// upper-case letter, from the first half of the alphabet for True and from the
// second half for False; filler is a digit or a lower-case letter.
constexpr int CodeLength = 7;
constexpr int HidePasswordAt = 1;
constexpr int ProtectAt = 4;
// The two flag alphabets and the filler share no character. ReadVerificationCode relies on this: a
// flag has one meaning, and a letter moved to a filler position, or filler moved to a flag
// position, is rejected.
const QString TrueChars = QStringLiteral("ABCDEFGHIJKLM");
const QString FalseChars = QStringLiteral("NOPQRSTUVWXYZ");
const QString FillerChars = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

// Chars must not be empty. The upper bound is exclusive, so 13 characters give an index from 0 to
// 12.
QChar RandomOf(const QString& Chars)
{
  return Chars[QRandomGenerator::global()->bounded(int(Chars.size()))];
}

// The status-thread period taken from a file: 0 or less would give the thread no pause
// between rounds; above the preferences page's maximum a hand-edited or imported value
// is cut to that maximum, as the page would show it.
constexpr qint32 MinPollingSeconds = 1;
constexpr qint32 MaxPollingSeconds = 32768;

// Too small keeps the current value, too large is cut to the maximum.
void TakePollingSeconds(qint32 Value, qint32& Into)
{
  if (Value >= MinPollingSeconds && Value <= MaxPollingSeconds) {
    Into = Value;
    return;
  }
  if (Value > MaxPollingSeconds)
    Into = MaxPollingSeconds;
  Log(QStringLiteral("- WARNING: PollingSeconds ") + QString::number(Value) +
      (Value > MaxPollingSeconds ? QStringLiteral(" out of range, using ")
                                 : QStringLiteral(" out of range, keeping ")) +
      QString::number(Into));
}

// The record takes the state found after the attempt, not the wish: if the login item is wanted
// but could not be added, StartAtSystemStart ends up false. Nothing is added or removed when the
// state already matches.
void ReconcileLoginItem(bool Wanted)
{
  TMainFormHooks& Hooks = MainFormHooks();
  if (Wanted && !Hooks.IsLoginItem())
    Hooks.AddLoginItem();
  else if (!Wanted && Hooks.IsLoginItem())
    Hooks.RemoveLoginItem();
  Preferences.StartAtSystemStart = Hooks.IsLoginItem();
}

// The window's present geometry supplies the default for each key, so a file that holds just
// Main.Left moves the window sideways and keeps its top and size.
void ReadWindowRect(const IniFile& Ini, TFormWindow Window, const QString& Prefix)
{
  const QRect Current = MainFormHooks().WindowRect(Window);
  const int Left = Ini.ReadInteger(WindowPositions, Prefix + QStringLiteral(".Left"), Current.left());
  const int Top = Ini.ReadInteger(WindowPositions, Prefix + QStringLiteral(".Top"), Current.top());
  const int Width = Ini.ReadInteger(WindowPositions, Prefix + QStringLiteral(".Width"), Current.width());
  const int Height = Ini.ReadInteger(WindowPositions, Prefix + QStringLiteral(".Height"), Current.height());
  MainFormHooks().SetWindowRect(Window, QRect(Left, Top, Width, Height));
}

void WriteWindowRect(IniFile& Ini, TFormWindow Window, const QString& Prefix)
{
  // Stores width and height rather than right and bottom, because ReadWindowRect passes the four
  // numbers to the QRect constructor that takes a size.
  const QRect R = MainFormHooks().WindowRect(Window);
  Ini.WriteInteger(WindowPositions, Prefix + QStringLiteral(".Left"), R.left());
  Ini.WriteInteger(WindowPositions, Prefix + QStringLiteral(".Top"), R.top());
  Ini.WriteInteger(WindowPositions, Prefix + QStringLiteral(".Width"), R.width());
  Ini.WriteInteger(WindowPositions, Prefix + QStringLiteral(".Height"), R.height());
}

// Returns the code as a value so that it can stand as an argument. Each call draws new filler and
// adds a log line, even where the result then goes unused as a default.
QString FreshCode()
{
  QString Code;
  MakeVerificationCode(Code);
  return Code;
}

} // namespace

QChar FlagToVerificationChar(bool Flag)
{
  return RandomOf(Flag ? TrueChars : FalseChars);
}

// Reads both flags from the global record, so they must be final before the call. With masking on
// and the lock off the plain text may be 7Kq2Rx0: K at index 1 is from the first half of the
// alphabet, R at index 4 from the second. Another call gives other characters for the same flags.
void MakeVerificationCode(QString& Code)
{
  QString Plain;
  for (int i = 0; i < CodeLength; ++i) {
    if (i == HidePasswordAt)
      Plain += FlagToVerificationChar(Preferences.AlwaysHidePassword);
    else if (i == ProtectAt)
      Plain += FlagToVerificationChar(Preferences.ProtectPreferences);
    else
      Plain += RandomOf(FillerChars);
  }
  // ReadVerificationCode deciphers with the same pass phrase; a change on one side alone makes
  // stored codes unreadable and so turns both flags on.
  Code = EncryptToBase64(ProgramPassPhrase(), Plain);
  QRandomGenerator* R = QRandomGenerator::global();
  // The three logged numbers are random, from 1000 to 9999, and have no connection with Code or
  // the flags.
  Log(QStringLiteral("- Retrieved nuclear missile launch code : %1 - %2 - %3")
          .arg(R->bounded(1000, 10000))
          .arg(R->bounded(1000, 10000))
          .arg(R->bounded(1000, 10000)));
}

// Fails closed: whatever cannot be decoded masks passwords and locks the preferences. Both flags
// are written on every path, so the result replaces that of an earlier call.
void ReadVerificationCode(const QString& Code)
{
  if (Code.isEmpty()) {
    Preferences.AlwaysHidePassword = true;
    Preferences.ProtectPreferences = true;
    return;
  }
  const QString Plain = DecryptFromBase64(ProgramPassPhrase(), Code, true);
  // The length is tested before any character is read, which keeps the indexes 0 to 6 within
  // Plain; the loop stops at the first character that does not fit.
  bool Valid = Plain.size() == CodeLength;
  for (int i = 0; Valid && i < CodeLength; ++i) {
    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive until the end of this iteration.
    const QString& Allowed = (i == HidePasswordAt || i == ProtectAt) ? TrueChars + FalseChars : FillerChars;
    Valid = Allowed.contains(Plain[i]);
  }
  if (!Valid) {
    Log(QStringLiteral("CAUTION - Tamper detection triggered (someone tampered with the config file)"));
    Preferences.AlwaysHidePassword = true;
    Preferences.ProtectPreferences = true;
    return;
  }
  // After the check a flag character is in one of the two alphabets, so not being in TrueChars
  // means False: K gives true, R gives false.
  Preferences.AlwaysHidePassword = TrueChars.contains(Plain[HidePasswordAt]);
  Preferences.ProtectPreferences = TrueChars.contains(Plain[ProtectAt]);
}

void SetPreferenceDefaults()
{
  TPreferences& P = Preferences;
  P.StartAtSystemStart = true;
  P.ShowAppHints = true;
  P.ShowConfirmations = true;
  P.SaveWindowPosition = false;
  P.AlwaysHidePassword = true;
  P.RemountOnWakeUp = false;
  P.EjectUSBOnSleep = false;
  P.QuickUnMountNetwork = false;
  P.QuickUnMountClose = false;
  P.ShowNotifications = true;
  P.NotificationsBeep = true;
  P.RevealInFinderShowsContent = true;
  P.AlwaysPingBeforeMount = true;
  P.FastPing = 1;
  P.MountWhenUnlocked = false;
  P.DoNetworkPoling = false;
  P.PollingSeconds = 10;
  P.SharedINIFile.clear();
  P.ProtectPreferences = false;
  P.AdminContactInfo.clear();
  P.AutoCloseLogWindow = true;
  P.MaxLinesLog = 1000;
  P.LocalINIFile = DefaultLocalINIFile();
  MainFormHooks().SetNotificationsBeep(P.NotificationsBeep);
  MainFormHooks().PreferencesToControls();
}

// Key names and sections must match those in LoadPreferencesFromIni, since a key spelled
// differently there would silently read as its default.
void SavePreferencesToIni()
{
  // Fetched before anything is written, so the exception for a missing settings file leaves no
  // partial output.
  IniFile& Ini = CurrentConfigIni();
  const TPreferences& P = Preferences;
  auto Bool = [&Ini](const char* Key, bool V) { Ini.WriteBool(Prefs, QLatin1String(Key), V); };
  auto Int = [&Ini](const char* Key, qint32 V) { Ini.WriteInteger(Prefs, QLatin1String(Key), V); };
  Ini.WriteFloat(Info, QStringLiteral("FormatVersion"), 4);
  // Serial and VerificationCode are built separately: their text differs through the random
  // filler, but both carry the same two flags, and either can supply them on load.
  Ini.WriteString(Info, QStringLiteral("Serial"), FreshCode());
  Ini.WriteString(Info, QStringLiteral("SharedINIFile"), P.SharedINIFile);
  Bool("StartAtSystemStart", P.StartAtSystemStart);
  Bool("ShowAppHints", P.ShowAppHints);
  Bool("ShowConfirmations", P.ShowConfirmations);
  Bool("SaveWindowPosition", P.SaveWindowPosition);
  // This plain copy, like ProtectPreferences below, is for the comparison on load; the effective
  // value comes from the codes.
  Bool("AlwaysHidePassword", P.AlwaysHidePassword);
  // The rectangles are written even when SaveWindowPosition is off; the load then ignores them.
  WriteWindowRect(Ini, TFormWindow::Main, QStringLiteral("Main"));
  WriteWindowRect(Ini, TFormWindow::Log, QStringLiteral("Log"));
  Bool("RemountOnWakeUp", P.RemountOnWakeUp);
  Bool("EjectUSBOnSleep", P.EjectUSBOnSleep);
  Bool("QuickUnMountNetwork", P.QuickUnMountNetwork);
  Bool("QuickUnMountClose", P.QuickUnMountClose);
  Bool("ShowNotifications", P.ShowNotifications);
  Bool("NotificationsBeep", P.NotificationsBeep);
  Bool("RevealInFinderShowsContent", P.RevealInFinderShowsContent);
  Bool("AlwaysPingBeforeMount", P.AlwaysPingBeforeMount);
  Int("FastPing", P.FastPing);
  Bool("MountWhenUnlocked", P.MountWhenUnlocked);
  Bool("DoNetworkPoling", P.DoNetworkPoling);
  Int("PollingSeconds", P.PollingSeconds);
  Ini.WriteString(Prefs, QStringLiteral("VerificationCode"), FreshCode());
  Ini.WriteString(Prefs, QStringLiteral("AdminContactInfo"), P.AdminContactInfo);
  Bool("ProtectPreferences", P.ProtectPreferences);
  Bool("AutoCloseLogWindow", P.AutoCloseLogWindow);
  Int("MaxLinesLog", P.MaxLinesLog);
  Log(QStringLiteral("- Saving Preferences completed"));
}

void LoadPreferencesFromIni()
{
  const IniFile& Ini = CurrentConfigIni();
  TPreferences& P = Preferences;
  TMainFormHooks& Hooks = MainFormHooks();
  auto Bool = [&Ini](const char* Key, bool Default) { return Ini.ReadBool(Prefs, QLatin1String(Key), Default); };
  auto Int = [&Ini](const char* Key, qint32 Default) { return Ini.ReadInteger(Prefs, QLatin1String(Key), Default); };

  // The protected flags: VerificationCode decides, Serial when it is missing.
  P.AlwaysHidePassword = true;
  P.ProtectPreferences = false;
  const bool IntegrityPresent =
      Ini.ValueExists(Info, QStringLiteral("Serial")) || Ini.ValueExists(Prefs, QStringLiteral("VerificationCode"));
  ReadVerificationCode(Ini.ReadString(Info, QStringLiteral("Serial"), FreshCode()));
  ReadVerificationCode(Ini.ReadString(Prefs, QStringLiteral("VerificationCode"), FreshCode()));

  // The controls show the record at this point, so the record's values stand for them as defaults.
  ReconcileLoginItem(Bool("StartAtSystemStart", P.StartAtSystemStart));
  P.ShowAppHints = Bool("ShowAppHints", P.ShowAppHints);
  P.SaveWindowPosition = Bool("SaveWindowPosition", P.SaveWindowPosition);
  P.ShowConfirmations = Bool("ShowConfirmations", P.ShowConfirmations);
  if (P.SaveWindowPosition) {
    Hooks.SetMainWindowPlacement(true);
    ReadWindowRect(Ini, TFormWindow::Main, QStringLiteral("Main"));
    ReadWindowRect(Ini, TFormWindow::Log, QStringLiteral("Log"));
  } else {
    Hooks.SetMainWindowPlacement(false);
  }
  P.RemountOnWakeUp = Bool("RemountOnWakeUp", P.RemountOnWakeUp);
  P.EjectUSBOnSleep = Bool("EjectUSBOnSleep", P.EjectUSBOnSleep);
  P.QuickUnMountNetwork = Bool("QuickUnMountNetwork", P.QuickUnMountNetwork);
  P.QuickUnMountClose = Bool("QuickUnMountClose", P.QuickUnMountClose);
  P.ShowNotifications = Bool("ShowNotifications", P.ShowNotifications);
  P.NotificationsBeep = Bool("NotificationsBeep", P.NotificationsBeep);
  Hooks.SetNotificationsBeep(P.NotificationsBeep);
  P.RevealInFinderShowsContent = Bool("RevealInFinderShowsContent", P.RevealInFinderShowsContent);
  P.AlwaysPingBeforeMount = Bool("AlwaysPingBeforeMount", P.AlwaysPingBeforeMount);
  P.FastPing = Int("FastPing", P.FastPing);
  P.MountWhenUnlocked = Bool("MountWhenUnlocked", P.MountWhenUnlocked);
  P.DoNetworkPoling = Bool("DoNetworkPoling", P.DoNetworkPoling);
  TakePollingSeconds(Int("PollingSeconds", P.PollingSeconds), P.PollingSeconds);
  P.SharedINIFile = Ini.ReadString(Info, QStringLiteral("SharedINIFile"), P.SharedINIFile);
  P.AdminContactInfo = Ini.ReadString(Prefs, QStringLiteral("AdminContactInfo"), P.AdminContactInfo);

  // The plain copies of the protected flags are only compared, never applied; but a
  // lock that the plain key holds stays on when its integrity values are gone, so that
  // deleting two lines does not unlock the preferences.
  const bool PlainLock = Bool("ProtectPreferences", P.ProtectPreferences);
  if (Bool("AlwaysHidePassword", P.AlwaysHidePassword) != P.AlwaysHidePassword || PlainLock != P.ProtectPreferences)
    Log(QStringLiteral("- WARNING: Possible tampering by user detected"));
  if (PlainLock && !IntegrityPresent)
    P.ProtectPreferences = true;

  P.AutoCloseLogWindow = Bool("AutoCloseLogWindow", P.AutoCloseLogWindow);
  P.MaxLinesLog = Int("MaxLinesLog", P.MaxLinesLog > 0 ? P.MaxLinesLog : 0);
  Log(QStringLiteral("- Loading Preferences completed"));
  Hooks.PreferencesToControls();
}

void ImportV3Preferences()
{
  const IniFile& Ini = CurrentConfigIni();
  TPreferences& P = Preferences;
  TNetworkShare& T = ShareTemplate;
  const QString App = QStringLiteral("Application");
  const QString Defaults = QStringLiteral("ShareDefaults");
  auto Bool = [&Ini](const QString& Section, const char* Key, bool Default) {
    return Ini.ReadBool(Section, QLatin1String(Key), Default);
  };

  SetPreferenceDefaults();
  // After the defaults the controls show the record, so its values stand for them.
  ReconcileLoginItem(Bool(App, "AutoRun", P.StartAtSystemStart));
  P.ShowAppHints = Bool(Prefs, "ShowAppHints", P.ShowAppHints);
  P.SaveWindowPosition = Bool(App, "RestoreWindowPosition", P.SaveWindowPosition);
  P.AlwaysHidePassword = true;
  P.RemountOnWakeUp = Bool(App, "RemountOnWakeup", P.RemountOnWakeUp);
  P.EjectUSBOnSleep = Bool(App, "EjectUSBOnSleep", P.EjectUSBOnSleep);
  P.QuickUnMountNetwork = Bool(App, "QuickUnMountNetwork", P.QuickUnMountNetwork);
  P.QuickUnMountClose = Bool(App, "QuickUnMountClose", P.QuickUnMountClose);
  P.ShowNotifications = Bool(App, "ShowNotifications", P.ShowNotifications);
  P.NotificationsBeep = Bool(App, "NotificationsBeep", P.NotificationsBeep);
  P.RevealInFinderShowsContent = Bool(App, "RevealInFinderShowContent", P.RevealInFinderShowsContent);
  P.DoNetworkPoling = Bool(App, "UseSSHStatusPolling", P.DoNetworkPoling);
  TakePollingSeconds(Ini.ReadInteger(App, QStringLiteral("SSHStatusFrequency"), P.PollingSeconds), P.PollingSeconds);
  if (!Ini.ReadString(QStringLiteral("Location"), QStringLiteral("Path"), QString()).isEmpty())
    MainFormHooks().ShowWarning(
        QStringLiteral("CAUTION"),
        QStringLiteral("Your old config seems to rely on a shared config file.\n\n"
                       "Pointing to this old shared config file would be useless since it uses a different config "
                       "format.\n\n"
                       "For using a shared config, please set the proper file in \"Settings\"."));
  P.SharedINIFile.clear();
  const QString Sauce = Ini.ReadString(App, QStringLiteral("SecretSauce"), QStringLiteral("0000"));
  P.ProtectPreferences = DecryptFromBase64(ProgramPassPhrase(), Sauce, false).startsWith(u'1');
  P.AdminContactInfo.clear();
  P.AutoCloseLogWindow = Bool(Prefs, "AutoCloseLogWindow", P.AutoCloseLogWindow);

  T.SeparatorLine = Bool(App, "MenuGroupHasHorizontalLine", T.SeparatorLine);
  T.MenuTitle = Ini.ReadString(Defaults, QStringLiteral("MenuLabel"), T.MenuTitle);
  T.MountAttempts = Ini.ReadInteger(App, QStringLiteral("MountAttempts"), T.MountAttempts);
  T.Enabled = Bool(Defaults, "Enabled", T.Enabled);
  QString TypeName;
  ShareTypeToName(TypeName, T.ShareType);
  T.ShareType = ValidShareType(ShareTypeFromName(Ini.ReadString(Defaults, QStringLiteral("ShareType"), TypeName)));
  T.CustomMountPath = Ini.ReadString(Defaults, QStringLiteral("CustomMountPath"), T.CustomMountPath);
  T.PingBeforeMount = Bool(Defaults, "Default_PingFirst", T.PingBeforeMount);
  T.AutoMenuTitle.Clear();
  T.AutoMenuTitle.Set(atServername, Bool(Defaults, "AutoLabel_ServerName", false));
  T.AutoMenuTitle.Set(atServerpath, Bool(Defaults, "AutoLabel_RemotePath", false));
  T.AutoMenuTitle.Set(atShareType, Bool(Defaults, "AutoLabel_MountType", false));
  T.AutoMenuTitle.Set(atWakeOnLAN, Bool(Defaults, "AutoLabel_WakeOnLAN", false));

  P.AdminContactInfo.clear();
  MainFormHooks().PreferencesToControls();
}

void PreferencesAsText(QString& Text)
{
  const TPreferences& P = Preferences;
  auto YesDash = [](bool V) { return V ? QStringLiteral("YES") : QStringLiteral("-"); };
  // Padding to 27 lines up the values, since the longest label, RevealInFinderShowsContent, has 26
  // characters. A longer label would not be cut but would push its value to the right.
  auto Field = [](const QString& Label, const QString& Value) {
    return QStringLiteral(" - ") + Label.leftJustified(27) + QStringLiteral(": ") + Value;
  };
  // Fills up to the 82 columns of the closing rule: the Generic heading has 11 characters and gets
  // 71 dashes.
  auto Heading = [](const QString& Title) { return (QStringLiteral("-- ") + Title + u' ').leftJustified(82, u'-'); };
  // Numbers appear beside their yes or no reading: FastPing 1 gives "YES (Value:1)" and 2 gives "-
  // (Value:2)", while MaxLinesLog 1000 gives "YES (1000 lines)".
  const QStringList Lines{
      QStringLiteral("- Preferences dump"),
      QString(),
      Heading(QStringLiteral("Generic")),
      Field(QStringLiteral("StartAtSystemStart"), YesDash(P.StartAtSystemStart)),
      Field(QStringLiteral("ShowAppHints"), YesDash(P.ShowAppHints)),
      Field(QStringLiteral("ShowConfirmations"), YesDash(P.ShowConfirmations)),
      Field(QStringLiteral("SaveWindowPosition"), YesDash(P.SaveWindowPosition)),
      Field(QStringLiteral("AlwaysHidePassword"), YesDash(P.AlwaysHidePassword)),
      Heading(QStringLiteral("Mount related")),
      Field(QStringLiteral("RemountOnWakeUp"), YesDash(P.RemountOnWakeUp)),
      Field(QStringLiteral("EjectUSBOnSleep"), YesDash(P.EjectUSBOnSleep)),
      Field(QStringLiteral("QuickUnMountNetwork"), YesDash(P.QuickUnMountNetwork)),
      Field(QStringLiteral("QuickUnMountClose"), YesDash(P.QuickUnMountClose)),
      Field(QStringLiteral("ShowNotifications"), YesDash(P.ShowNotifications)),
      Field(QStringLiteral("NotificationsBeep"), YesDash(P.NotificationsBeep)),
      Field(QStringLiteral("RevealInFinderShowsContent"), YesDash(P.RevealInFinderShowsContent)),
      Field(QStringLiteral("AlwaysPingBeforeMount"), YesDash(P.AlwaysPingBeforeMount)),
      Field(QStringLiteral("FastPing"),
            YesDash(P.FastPing == 1) + QStringLiteral(" (Value:") + QString::number(P.FastPing) + u')'),
      Field(QStringLiteral("MountWhenUnlocked"), YesDash(P.MountWhenUnlocked)),
      Heading(QStringLiteral("Network polling related")),
      Field(QStringLiteral("DoNetworkPoling"), YesDash(P.DoNetworkPoling)),
      Field(QStringLiteral("PollingSeconds"), QString::number(P.PollingSeconds)),
      Heading(QStringLiteral("Preferences Location")),
      Field(QStringLiteral("LocalINIFile"), P.LocalINIFile),
      Field(QStringLiteral("SharedINIFile"), P.SharedINIFile),
      Heading(QStringLiteral("Admin functions")),
      Field(QStringLiteral("AdminProtectPrefs"), YesDash(P.ProtectPreferences)),
      Field(QStringLiteral("AdminContactInfo"), P.AdminContactInfo),
      Field(QStringLiteral("AutoCloseLogWindow"), YesDash(P.AutoCloseLogWindow)),
      Field(QStringLiteral("MaxLinesLog"),
            P.MaxLinesLog >= 1 ? QStringLiteral("YES (") + QString::number(P.MaxLinesLog) + QStringLiteral(" lines)")
                               : QStringLiteral("-")),
      QString(82, u'-'),
  };
  // Joining puts line feeds between the lines only and replaces what Text held before.
  Text = Lines.join(u'\n');
}
