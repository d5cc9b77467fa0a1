#pragma once
// The application preferences: the one record, its defaults, its keys in the
// settings file (on the open ConfigIni), the integrity values that guard the
// password-masking and lock flags, the import of the previous version's
// preferences and the dump for the log.
//
// The transfers between the record and the preferences page's controls live with
// that page; they are reached here through TMainFormHooks::PreferencesToControls.

#include <QString>
#include <QtGlobal>

struct TPreferences
{
  bool StartAtSystemStart = false;
  bool ShowAppHints = false;
  bool ShowConfirmations = false;
  bool SaveWindowPosition = false;
  bool AlwaysHidePassword = false;
  bool RemountOnWakeUp = false;
  bool EjectUSBOnSleep = false;
  bool QuickUnMountNetwork = false;
  bool QuickUnMountClose = false;
  bool ShowNotifications = false;
  bool NotificationsBeep = false;
  bool RevealInFinderShowsContent = false;
  bool AlwaysPingBeforeMount = false;
  qint32 FastPing = 0;
  bool MountWhenUnlocked = false;
  bool DoNetworkPoling = false;
  qint32 PollingSeconds = 0;
  QString LocalINIFile;
  QString SharedINIFile;
  bool ProtectPreferences = false;
  QString AdminContactInfo;
  bool AutoCloseLogWindow = false;
  qint32 MaxLinesLog = 0;
};

extern TPreferences Preferences;
// Set while the settings are loaded or the controls are filled from the record:
// the controls-to-preferences transfer then does nothing.
extern bool LoadingSettings;

// The name of the settings file in the user's Preferences folder.
extern const QString SettingsFileName;
// The settings file in the user's library folder, where it is unless the preferences say otherwise.
QString DefaultLocalINIFile();

// Every preference to its default, then the controls from the record.
void SetPreferenceDefaults();
// Writes [Info] FormatVersion, Serial, SharedINIFile, [Preferences] and [WindowPositions].
// Throws std::logic_error when no settings file is open (as do the two below).
void SavePreferencesToIni();
// Reads the keys back (protected flags from the integrity values), reconciles the
// login item, places the windows, warns of hand-edited plain flags, then the controls.
void LoadPreferencesFromIni();
// Takes over the previous version's preferences and share defaults.
void ImportV3Preferences();
// The record as 31 lines of text, without a final line feed.
void PreferencesAsText(QString& Text);

// Integrity values: the two protected flags, among random filler, enciphered.
void MakeVerificationCode(QString& Code);
// Sets AlwaysHidePassword and ProtectPreferences from Code; a damaged Code turns
// both on (and logs a caution line unless Code is empty).
void ReadVerificationCode(const QString& Code);
// One character of an integrity value that carries Flag.
QChar FlagToVerificationChar(bool Flag);
