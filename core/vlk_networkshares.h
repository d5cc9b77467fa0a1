#pragma once
// Share definitions: the record, its types and name tables, the template for new
// definitions, identities and menu titles.

#include <QString>
#include <QtGlobal>

#include "core/vlk_sets.h"

enum TNetworkShareType : qint32 {
  stSMB,
  stAFP,
  stNFS,
  stWebDav,
  stFTP,
  stSSHFS,
  stSSH,
  stWOL,
  stScript,
  stUndefined,
  stSeparator
};
constexpr int ShareTypeCount = 11;
using TNetworkShareTypes = TEnumSet<TNetworkShareType>;

enum TAutoMenuTitleOption : qint32 { atServername, atServerpath, atShareType, atWakeOnLAN };
using TAutoMenuTitleOptions = TEnumSet<TAutoMenuTitleOption>;

enum TAutoMountOption : qint32 { amAtStartup, amOnNetworkChange, amOnServerAppear };
using TAutoMountOptions = TEnumSet<TAutoMountOption>;

enum TMounStyle : qint32 { msSystemDefault, msCommandline };

// A share type that can safely index the name tables and picture lists: any value
// outside the enumeration counts as stUndefined.
constexpr TNetworkShareType ValidShareType(qint32 Value)
{
  return (Value >= stSMB && Value <= stSeparator) ? TNetworkShareType(Value) : stUndefined;
}

extern const QString ShareTypeShortNames[ShareTypeCount];
extern const QString ShareTypeLongNames[ShareTypeCount];
// The names of a type, with out-of-range values read as stUndefined.
QString ShareTypeShortName(qint32 ShareType);
QString ShareTypeLongName(qint32 ShareType);

// The fields up to AutoMountOptions are what the passes over all shares read (the menu's,
// the status report's): they fill the first cache line of a record, which starts one, so
// that a pass over tens of thousands of records reads one line of each.
struct alignas(64) TNetworkShare
{
  QString ShareGUID;
  bool Enabled = false;
  bool SeparatorLine = false;
  bool SeparatorIsSubMenu = false;
  bool HideDesktopIcon = false;
  TNetworkShareType ShareType = stSMB;
  QString MenuTitle;
  bool WasMounted = false;
  bool Mounted = false;
  bool RevealOnMount = false;
  bool AutoMountForceStop = false;
  TAutoMountOptions AutoMountOptions;
  TAutoMenuTitleOptions AutoMenuTitle;
  QString URL;
  QString ServerAliases;
  QString RemotePath;
  qint32 Port = 0;
  TMounStyle MountStyle = msSystemDefault;
  bool UseCustomPath = false;
  QString CustomMountPath;
  bool CustomIsMountPoint = false;
  bool MountReadOnly = false;
  QString Domain;
  QString CMDOptions;
  bool WebDavUseSSL = false;
  bool UseLogin = false;
  QString Username;
  QString Password;
  bool UseFallbackServer = false;
  QString FallbackServerGUID;
  bool AutoMountGateway = false;
  QString AutoMountGatewayMAC;
  QString AutoMountGatewayIP;
  bool AllowForcedUnMount = false;
  bool UseMountDelay = false;
  qint32 MountDelay = 0;
  bool UseAutoRunScript = false;
  QString AutoRunScript;
  bool UseScriptBefore = false;
  QString ScriptBeforeMount;
  bool PingBeforeMount = false;
  bool WakeOnLAN = false;
  QString WOLMac;
  QString WOLBroadcast;
  qint32 WOLDelay = 0;
  qint32 WOLPort = 0;
  QString MountedPath;
  bool MountedBeforeSleep = false;
  qint32 MountAttempts = 0;
  qint32 MountAttemptsLeft = 0;
  double LastMountAttempt = 0;
  qint32 PID = 0;
  QString Notes;
};

// The defaults for new definitions and for keys the settings reader does not find.
extern TNetworkShare ShareTemplate;

// Sets GUIDText to a new "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hex digits.
void NewShareGUID(QString& GUIDText);
// Index of the first share whose ShareGUID equals GUID exactly; -1 when none does.
qint32 FindShareIndexByGUID(const QString& GUID);
void SetDefaultShareTemplate();
void ShareTypeToName(QString& Name, TNetworkShareType ShareType);
// -1 when Name names no type (compared without regard to case).
qint32 ShareTypeFromName(const QString& Name);
void ShareCaptionWithType(QString& Caption, TNetworkShare Share);
void BuildAutoMenuTitle(QString& Title, TNetworkShare& Share, bool Store);

// Removes blanks and control characters (everything up to U+0020) at both ends.
QString TrimControl(const QString& Text);

// --- The share sections of the settings file (on the open ConfigIni) ---------------
// Each throws std::logic_error when no settings file is open.

// Writes [ShareTemplate], [Info] ShareCount and [Share1]..[Share<n>] in list order.
void SaveSharesToIni();
// Writes the keys of one record into Section; RemotePath is normalised on the copy.
void SaveShareToIni(const QString& Section, TNetworkShare Share);
// Replaces the template and the share list by the file's, then tells the main form.
void LoadSharesFromIni();
// Reads Section into Share; every missing key falls back to the template.
void LoadShareFromIni(const QString& Section, TNetworkShare& Share);
// Replaces the share list by the previous version's definitions ([Share_<n>]) when
// the open file holds some; leaves the list alone otherwise.
void ImportV3Shares();

// How the share tree shows a definition: its node text, and its picture in a list
// of ImageCount pictures (the second half holding the enabled forms).
QString ShareNodeText(const TNetworkShare& Share);
qint32 ShareImageIndex(const TNetworkShare& Share, qint32 ImageCount);

// --- Text dumps for the log ---------------------------------------------------------

// The labelled dump of one record; credentials are masked unless ShowCredentials.
void ShareAsText(QString& Text, bool ShowCredentials, TNetworkShare Share);
// The dumps of the share list in list order, filtered.
void ListSharesAsText(QString& Text, bool ShowCredentials, bool EnabledOnly, bool MountedOnly);
