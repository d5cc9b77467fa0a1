// Share definitions in the settings file, and the import of the previous version's.
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "core/vlk_ConfigIni.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_MainFormHooks.h"
#include "core/vlk_PassPhrase.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "support/qnh_Encryption.h"

namespace {

// Moves share definitions between the settings file and memory, working on the file
// CurrentConfigIni() returns, the global ShareTemplate and the list ShareList() returns. Saving
// writes the template, the count and one section per record, numbered from 1. Loading resets and
// reads the template first, since the records that follow take their defaults from it, then looks
// up the numbered sections, reads each one, settles its GUID and appends it to the list. The
// import takes the same path over sections with another prefix and partly other key names, but
// keeps the current template. The main form is told at the end of a load or import.
const QString NotesLineBreak = QStringLiteral("<--CR-->");
const QString SystemDefaultText = QStringLiteral("SystemDefault");
const QString CommandlineText = QStringLiteral("Commandline");

void Log(const QString& Text)
{
  AddToLog(Text, false);
}

QString Quoted(const QString& Text)
{
  return u'"' + Text + u'"';
}

// Turns the out parameter of ShareTypeToName into a return value, so that the name can stand
// inside an expression.
QString TypeName(TNetworkShareType Type)
{
  QString Name;
  ShareTypeToName(Name, Type);
  return Name;
}

// Every look-up by GUID finds the first holder, so a definition without a GUID of its own
// (none stored, the template's all-zero one, or one an earlier definition holds) would
// hide behind another; it gets a new one. Taken holds the GUIDs of the list so far.
void GiveOwnGUID(TNetworkShare& Share, QSet<QString>& Taken, qint64 Number)
{
  const QString AllZero = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
  // A copy, because the comparisons and the log text need the stored value while Share.ShareGUID
  // is replaced below.
  const QString Old = Share.ShareGUID;
  QString Why;
  // A GUID of blanks only counts as missing. The comparison with Taken is exact, as in
  // FindShareIndexByGUID, so two GUIDs that differ in case are different ones.
  if (Old.trimmed().isEmpty())
    Why = QStringLiteral("no ShareGUID");
  else if (Old == AllZero)
    Why = QStringLiteral("the all-zero ShareGUID");
  else if (Taken.contains(Old))
    Why = QStringLiteral("the ShareGUID ") + Old + QStringLiteral(" of an earlier share");
  if (!Why.isEmpty()) {
    QString Fresh;
    // Fresh starts empty, so at least one GUID is drawn, and the loop ends with the first usable
    // one. The limit of eight keeps a generator that repeats itself from hanging the load; the
    // last draw is then taken as it is.
    for (int Tries = 0; Tries < 8 && (Fresh.isEmpty() || Fresh == AllZero || Taken.contains(Fresh)); ++Tries)
      NewShareGUID(Fresh);
    Share.ShareGUID = Fresh;
    Log(QStringLiteral("  - Network Share ") + QString::number(Number) + u' ' + Quoted(Share.MenuTitle) +
        QStringLiteral(" had ") + Why + QStringLiteral(", new ShareGUID ") + Fresh);
  }
  // Runs for kept and for new GUIDs, so the next definition is compared with what this one really
  // ended up with. Of three definitions storing the same GUID the first keeps it, and references
  // to it still find that one, while the second and third get new ones.
  Taken.insert(Share.ShareGUID);
}

// A stored type that names none of the types reads as "no type chosen yet".
TNetworkShareType TypeFromStored(const QString& Name)
{
  // ShareTypeFromName gives -1 for an unknown name, which lies outside the enumeration and
  // therefore becomes stUndefined.
  return ValidShareType(ShareTypeFromName(Name));
}

// The numbers n of the definitions to read, in order: 1 to the stored [Info] ShareCount
// when those are exactly the sections (Prefix + n) there. A count that is unreadable,
// negative, names sections that are missing or leaves sections out gives the sections
// that are there, in ascending order, so that no definition in the file is lost (the
// next save would drop what was not read).
QList<qint64> ShareSectionNumbers(const IniFile& Ini, const QString& Prefix)
{
  // The whole section name must match, so the prefix "Share" finds neither "ShareTemplate" nor
  // "Share_3". A leading zero is refused because the callers rebuild the name from the number:
  // "Share01" would be looked up as "Share1". Eighteen digits at most always fit a qint64.
  const QRegularExpression Name(u'^' + QRegularExpression::escape(Prefix) + QStringLiteral("([1-9][0-9]{0,17})$"),
                                QRegularExpression::CaseInsensitiveOption);
  QList<qint64> Present;
  for (const QString& S : Ini.Sections())
    if (const QRegularExpressionMatch M = Name.match(S); M.hasMatch())
      Present << M.captured(1).toLongLong();
  // Sorted as numbers, so that 2 comes before 10 and the largest is last, which the check of the
  // count relies on.
  std::sort(Present.begin(), Present.end());

  // Kept apart from the text, since a missing count and an empty one read the same but are logged
  // differently, and only a missing one can pass silently.
  const bool Stored = Ini.ValueExists(QStringLiteral("Info"), QStringLiteral("ShareCount"));
  const QString Text = Ini.ReadString(QStringLiteral("Info"), QStringLiteral("ShareCount"), QString()).trimmed();
  bool Readable = false;
  // Empty text, text that is no number and a value beyond the qint64 range all leave Readable
  // false.
  const qint64 Count = Text.toLongLong(&Readable, 10);
  // Distinct numbers from 1 up are exactly 1 to Count when there are Count of them and the largest
  // is Count. Sections 1, 2, 3 fit a count of 3; sections 1, 2, 4 do not, as the last is 4.
  // Testing for 0 first keeps last() from being called on an empty list.
  if (Readable && Count == Present.size() && (Count == 0 || Present.last() == Count))
    return Present;
  // Neither a count nor a section is simply a file without shares and no error to log. A stored
  // count of 2 without any section does get logged.
  if (!Stored && Present.isEmpty())
    return {};
  Log(QStringLiteral("- ERROR: ShareCount ") + (Stored ? Text : QStringLiteral("(missing)")) +
      QStringLiteral(" does not fit the share sections in the file, reading the ") + QString::number(Present.size()) +
      QStringLiteral(" there"));
  return Present;
}

} // namespace

// A separator is shown as a drawn line: 51 line characters when its title is blank, otherwise 7,
// the title and 51 more, so "Work" gives 62 characters. Every other type gets three blanks after
// its title, so a node text can't be compared with MenuTitle directly.
QString ShareNodeText(const TNetworkShare& Share)
{
  if (Share.ShareType == stSeparator) {
    const QString Tail(51, QChar(0x2500));
    if (TrimControl(Share.MenuTitle).isEmpty())
      return Tail;
    return QString(7, QChar(0x2500)) + Share.MenuTitle + Tail;
  }
  return Share.MenuTitle + QStringLiteral("   ");
}

qint32 ShareImageIndex(const TNetworkShare& Share, qint32 ImageCount)
{
  // The type is the position within a half. With 22 pictures an stFTP share (4) has picture 4 when
  // disabled and 4 + 11 = 15 when enabled. Each half must hold ShareTypeCount pictures in the
  // order of the enumeration, or the two forms get mixed up.
  return qint32(ValidShareType(Share.ShareType)) + (Share.Enabled ? ImageCount / 2 : 0);
}

// Share is a copy, so the path changes below don't reach the caller's record. The key names must
// stay the same as in LoadShareFromIni, which would otherwise miss the stored value and use a
// default. State of the running program, such as Mounted, MountedPath or PID, is not written.
void SaveShareToIni(const QString& Section, TNetworkShare Share)
{
  IniFile& Ini = CurrentConfigIni();
  const QString& Phrase = ProgramPassPhrase();
  auto Bool = [&](const char* Key, bool V) { Ini.WriteBool(Section, QLatin1String(Key), V); };
  auto Text = [&](const char* Key, const QString& V) { Ini.WriteString(Section, QLatin1String(Key), V); };
  auto Int = [&](const char* Key, qint32 V) { Ini.WriteInteger(Section, QLatin1String(Key), V); };

  // Takes off one slash at the end and puts one in front: "data/" becomes "/data". A lone "/"
  // becomes empty and stays so, because the second step skips an empty path.
  if (Share.RemotePath.endsWith(u'/'))
    Share.RemotePath.chop(1);
  if (!Share.RemotePath.isEmpty() && !Share.RemotePath.startsWith(u'/'))
    Share.RemotePath.prepend(u'/');

  Text("ShareGUID", Share.ShareGUID);
  Bool("Enabled", Share.Enabled);
  Text("MenuTitle", Share.MenuTitle);
  Bool("SeparatorLine", Share.SeparatorLine);
  Bool("SeparatorIsSubMenu", Share.SeparatorIsSubMenu);
  Bool("HideDesktopIcon", Share.HideDesktopIcon);
  // A set is stored as one yes/no key per member, so a new member of the enumeration needs its own
  // line here and in LoadShareFromIni.
  Bool("AutoMenuTitle_Servername", Share.AutoMenuTitle.Contains(atServername));
  Bool("AutoMenuTitle_Serverpath", Share.AutoMenuTitle.Contains(atServerpath));
  Bool("AutoMenuTitle_ShareType", Share.AutoMenuTitle.Contains(atShareType));
  Bool("AutoMenuTitle_WakeOnLAN", Share.AutoMenuTitle.Contains(atWakeOnLAN));
  // Stored by name, so the file doesn't depend on the numeric values of the enumeration.
  Text("ShareType", TypeName(Share.ShareType));
  Bool("RevealOnMount", Share.RevealOnMount);
  Text("URL", Share.URL);
  Text("ServerAliases", Share.ServerAliases);
  Text("RemotePath", Share.RemotePath);
  Int("Port", Share.Port);
  Text("MountStyle", Share.MountStyle == msCommandline ? CommandlineText : SystemDefaultText);
  Text("CustomMountPath", Share.CustomMountPath);
  Bool("UseCustomPath", Share.UseCustomPath);
  Bool("CustomIsMountPoint", Share.CustomIsMountPoint);
  Bool("MountReadOnly", Share.MountReadOnly);
  Text("Domain", Share.Domain);
  Text("CMDOptions", Share.CMDOptions);
  Bool("WebDavUseSSL", Share.WebDavUseSSL);
  Bool("UseLogin", Share.UseLogin);
  // User name and password are encrypted with the program's pass phrase and written as Base64
  // text; LoadShareFromIni needs the same phrase to read them back.
  Text("Username", EncryptToBase64(Phrase, Share.Username));
  Text("Password", EncryptToBase64(Phrase, Share.Password));
  Bool("UseFallbackServer", Share.UseFallbackServer);
  Text("FallbackServerGUID", Share.FallbackServerGUID);
  Bool("AutoMountOptions_AtStartup", Share.AutoMountOptions.Contains(amAtStartup));
  Bool("AutoMountOptions_OnNetworkChange", Share.AutoMountOptions.Contains(amOnNetworkChange));
  Bool("AutoMountOptions_OnServerAppear", Share.AutoMountOptions.Contains(amOnServerAppear));
  Bool("AutoMountGateway", Share.AutoMountGateway);
  Text("AutoMountGatewayMAC", Share.AutoMountGatewayMAC);
  Text("AutoMountGatewayIP", Share.AutoMountGatewayIP);
  Int("MountAttempts", Share.MountAttempts);
  Bool("UseMountDelay", Share.UseMountDelay);
  Int("MountDelay", Share.MountDelay);
  Bool("AllowForcedUnMount", Share.AllowForcedUnMount);
  Bool("UseAutoRunScript", Share.UseAutoRunScript);
  Text("AutoRunScript", Share.AutoRunScript);
  Bool("UseScriptBefore", Share.UseScriptBefore);
  Text("ScriptBeforeMount", Share.ScriptBeforeMount);
  Bool("PingBeforeMount", Share.PingBeforeMount);
  Bool("WakeOnLAN", Share.WakeOnLAN);
  Text("WOLMac", Share.WOLMac);
  Text("WOLBroadcast", Share.WOLBroadcast);
  Int("WOLDelay", Share.WOLDelay);
  Int("WOLPort", Share.WOLPort);
  // A value in the file takes one line, so each line break in the notes is replaced by a marker
  // that the reader turns back.
  Text("Notes", QString(Share.Notes).replace(u'\n', NotesLineBreak));
}

void SaveSharesToIni()
{
  IniFile& Ini = CurrentConfigIni();
  Log(QStringLiteral("  - Saving Share Template"));
  SaveShareToIni(QStringLiteral("ShareTemplate"), ShareTemplate);
  const TShareList& List = ShareList();
  Log(QStringLiteral("  - ") + QString::number(List.Count()) +
      QStringLiteral(" Network Share Definition(s) in system"));
  // ShareSectionNumbers compares this count with the sections it finds, so it must agree with the
  // numbers the loop below gives out.
  Ini.WriteInteger(QStringLiteral("Info"), QStringLiteral("ShareCount"), List.Count());
  for (qint32 i = 0; i < List.Count(); ++i) {
    const TNetworkShare Share = List.Share(i);
    // List positions start at 0 and section numbers at 1. Gaps in the numbers of a loaded file are
    // closed here: shares read from sections 2 and 5 are saved as 1 and 2.
    SaveShareToIni(QStringLiteral("Share") + QString::number(i + 1), Share);
    Log(QStringLiteral("  - Saving Network Share ") + QString::number(i + 1) + u' ' + Quoted(Share.MenuTitle));
  }
  Log(QStringLiteral("- Saving Shares completed"));
}

void LoadShareFromIni(const QString& Section, TNetworkShare& Share)
{
  const IniFile& Ini = CurrentConfigIni();
  const QString& Phrase = ProgramPassPhrase();
  // The defaults are a copy: Share may be the template itself.
  const TNetworkShare T = ShareTemplate;
  // Fields without a key in the file get their start value from this assignment; the ones
  // describing the running state are reset again at the end.
  Share = T;
  auto Bool = [&](const char* Key, bool Default) { return Ini.ReadBool(Section, QLatin1String(Key), Default); };
  auto Text = [&](const char* Key, const QString& Default) {
    return Ini.ReadString(Section, QLatin1String(Key), Default);
  };
  auto Int = [&](const char* Key, qint32 Default) { return Ini.ReadInteger(Section, QLatin1String(Key), Default); };
  // Reads one yes/no key into one member of a set. When the key is missing, the member is set
  // exactly if the template's set has it.
  auto Member = [&]<typename E>(TEnumSet<E>& Set, const TEnumSet<E>& Defaults, const char* Key, E Value) {
    Set.Set(Value, Bool(Key, Defaults.Contains(Value)));
  };

  Share.ShareGUID = Text("ShareGUID", T.ShareGUID);
  Share.Enabled = Bool("Enabled", T.Enabled);
  Share.MenuTitle = Text("MenuTitle", T.MenuTitle);
  Share.SeparatorLine = Bool("SeparatorLine", T.SeparatorLine);
  Share.SeparatorIsSubMenu = Bool("SeparatorIsSubMenu", T.SeparatorIsSubMenu);
  Share.HideDesktopIcon = Bool("HideDesktopIcon", T.HideDesktopIcon);
  // Emptied first, so that nothing copied from the template stays in the set except through the
  // keys read below.
  Share.AutoMenuTitle.Clear();
  Member(Share.AutoMenuTitle, T.AutoMenuTitle, "AutoMenuTitle_Servername", atServername);
  Member(Share.AutoMenuTitle, T.AutoMenuTitle, "AutoMenuTitle_Serverpath", atServerpath);
  Member(Share.AutoMenuTitle, T.AutoMenuTitle, "AutoMenuTitle_ShareType", atShareType);
  Member(Share.AutoMenuTitle, T.AutoMenuTitle, "AutoMenuTitle_WakeOnLAN", atWakeOnLAN);
  // Must come before UseLogin, which depends on the type. An unknown name gives stUndefined, not
  // the template's type.
  Share.ShareType = TypeFromStored(Text("ShareType", TypeName(T.ShareType)));
  Share.RevealOnMount = Bool("RevealOnMount", T.RevealOnMount);
  Share.URL = Text("URL", T.URL);
  Share.ServerAliases = Text("ServerAliases", T.ServerAliases);
  Share.RemotePath = Text("RemotePath", T.RemotePath);
  // Only the leading slash is supplied here; one at the end stays in the record until it is saved.
  if (!Share.RemotePath.isEmpty() && !Share.RemotePath.startsWith(u'/'))
    Share.RemotePath.prepend(u'/');
  Share.Port = Int("Port", T.Port);
  // The comparison is exact, so any other stored text, even one differing only in case, selects
  // msCommandline.
  Share.MountStyle = Text("MountStyle", SystemDefaultText) == SystemDefaultText ? msSystemDefault : msCommandline;
  Share.CustomMountPath = Text("CustomMountPath", T.CustomMountPath);
  Share.UseCustomPath = Bool("UseCustomPath", T.UseCustomPath);
  Share.CustomIsMountPoint = Bool("CustomIsMountPoint", T.CustomIsMountPoint);
  Share.MountReadOnly = Bool("MountReadOnly", T.MountReadOnly);
  Share.Domain = Text("Domain", T.Domain);
  Share.CMDOptions = Text("CMDOptions", T.CMDOptions);
  Share.WebDavUseSSL = Bool("WebDavUseSSL", T.WebDavUseSSL);
  // An NFS share is read as having no login, whatever the file or the template says.
  Share.UseLogin = Share.ShareType == stNFS ? false : Bool("UseLogin", T.UseLogin);
  Share.Username = DecryptFromBase64(Phrase, Text("Username", T.Username), false);
  Share.Password = DecryptFromBase64(Phrase, Text("Password", T.Password), false);
  Share.UseFallbackServer = Bool("UseFallbackServer", T.UseFallbackServer);
  Share.FallbackServerGUID = Text("FallbackServerGUID", T.FallbackServerGUID);
  Share.AutoMountOptions.Clear();
  Member(Share.AutoMountOptions, T.AutoMountOptions, "AutoMountOptions_AtStartup", amAtStartup);
  Member(Share.AutoMountOptions, T.AutoMountOptions, "AutoMountOptions_OnNetworkChange", amOnNetworkChange);
  Member(Share.AutoMountOptions, T.AutoMountOptions, "AutoMountOptions_OnServerAppear", amOnServerAppear);
  Share.AutoMountGateway = Bool("AutoMountGateway", T.AutoMountGateway);
  Share.AutoMountGatewayMAC = Text("AutoMountGatewayMAC", T.AutoMountGatewayMAC);
  Share.AutoMountGatewayIP = Text("AutoMountGatewayIP", T.AutoMountGatewayIP);
  Share.MountAttempts = Int("MountAttempts", T.MountAttempts);
  Share.UseMountDelay = Bool("UseMountDelay", T.UseMountDelay);
  Share.MountDelay = Int("MountDelay", T.MountDelay);
  Share.AllowForcedUnMount = Bool("AllowForcedUnMount", T.AllowForcedUnMount);
  Share.UseAutoRunScript = Bool("UseAutoRunScript", T.UseAutoRunScript);
  Share.AutoRunScript = Text("AutoRunScript", T.AutoRunScript);
  Share.UseScriptBefore = Bool("UseScriptBefore", T.UseScriptBefore);
  Share.ScriptBeforeMount = Text("ScriptBeforeMount", T.ScriptBeforeMount);
  Share.PingBeforeMount = Bool("PingBeforeMount", T.PingBeforeMount);
  Share.WakeOnLAN = Bool("WakeOnLAN", T.WakeOnLAN);
  Share.WOLMac = Text("WOLMac", T.WOLMac);
  Share.WOLBroadcast = Text("WOLBroadcast", T.WOLBroadcast);
  Share.WOLDelay = Int("WOLDelay", T.WOLDelay);
  Share.WOLPort = Int("WOLPort", T.WOLPort);
  Share.Notes = Text("Notes", T.Notes).replace(NotesLineBreak, QStringLiteral("\n"));

  // Nothing counts as mounted right after a load. The file holds none of these values, but the
  // copied template may carry some.
  Share.Mounted = false;
  Share.AutoMountForceStop = false;
  Share.MountedPath.clear();
  Share.MountedBeforeSleep = false;
}

void LoadSharesFromIni()
{
  // Fetched before the list is cleared, because it throws when no settings file is open and the
  // current shares then survive.
  const IniFile& Ini = CurrentConfigIni();
  TShareList& List = ShareList();
  Log(QStringLiteral("  - Clearing shares list"));
  List.Clear();
  Log(QStringLiteral("  - Loading Share Template"));
  // LoadShareFromIni falls back to ShareTemplate even while reading the template itself. Without
  // this reset, keys missing from the file would keep values from the settings loaded before.
  SetDefaultShareTemplate();
  LoadShareFromIni(QStringLiteral("ShareTemplate"), ShareTemplate);
  const QList<qint64> Numbers = ShareSectionNumbers(Ini, QStringLiteral("Share"));
  Log(QStringLiteral("  - ") + QString::number(Numbers.size()) +
      QStringLiteral(" Network Share Definition(s) found on disk"));
  QSet<QString> Taken;
  for (const qint64 n : Numbers) {
    TNetworkShare Share;
    LoadShareFromIni(QStringLiteral("Share") + QString::number(n), Share);
    Log(QStringLiteral("  - Loading Network Share ") + QString::number(n) + u' ' + Quoted(Share.MenuTitle));
    // Done before Add, so that the record enters the list with its final GUID. The number n is
    // that of the section and may differ from the position in the list.
    GiveOwnGUID(Share, Taken, n);
    List.Add(Share);
  }
  Log(QStringLiteral("- Loading Shares completed"));
  // Both calls come after the loop, when the list is complete.
  MainFormHooks().UpdateMountOnAppearList();
  MainFormHooks().SharesLoaded();
}

namespace {

// One definition of the previous version's layout, on top of the template.
TNetworkShare ImportV3Share(const IniFile& Ini, const QString& Section, qint64 Number)
{
  const QString& Phrase = ProgramPassPhrase();
  const TNetworkShare T = ShareTemplate;
  // Settings for which no key is read below, such as HideDesktopIcon, MountAttempts or
  // AllowForcedUnMount, keep the template's values.
  TNetworkShare S = T;
  auto Bool = [&](const char* Key, bool Default) { return Ini.ReadBool(Section, QLatin1String(Key), Default); };
  auto Text = [&](const char* Key, const QString& Default) {
    return Ini.ReadString(Section, QLatin1String(Key), Default);
  };
  auto Int = [&](const char* Key, qint32 Default) { return Ini.ReadInteger(Section, QLatin1String(Key), Default); };
  // The template holds its credentials as plain text, so its value is returned as it is and only
  // text found in the file is decrypted. An empty stored value counts as missing.
  auto Secret = [&](const char* Key, const QString& Default) {
    const QString V = Text(Key, QString());
    return V.isEmpty() ? Default : DecryptFromBase64(Phrase, V, false);
  };

  // The default is a new GUID rather than the template's, which all definitions without a stored
  // one would otherwise share. GiveOwnGUID later deals with stored GUIDs that are blank, all-zero
  // or already taken.
  QString FreshGUID;
  NewShareGUID(FreshGUID);
  S.ShareGUID = Text("ShareGUID", FreshGUID);
  S.Enabled = Bool("isEnabledInMenu", T.Enabled);
  S.MenuTitle = Text("MenuName", T.MenuTitle);
  Log(QStringLiteral("  - Importing share ") + QString::number(Number) + QStringLiteral(" : ") + S.MenuTitle);
  S.AutoMenuTitle.Clear();
  S.AutoMenuTitle.Set(atServername, Bool("autoNameServerName", T.AutoMenuTitle.Contains(atServername)));
  S.AutoMenuTitle.Set(atServerpath, Bool("autoNamePath", T.AutoMenuTitle.Contains(atServerpath)));
  S.AutoMenuTitle.Set(atShareType, Bool("autoNameType", T.AutoMenuTitle.Contains(atShareType)));
  S.AutoMenuTitle.Set(atWakeOnLAN, Bool("autoNameWOL", T.AutoMenuTitle.Contains(atWakeOnLAN)));
  S.ShareType = TypeFromStored(Text("ShareType", TypeName(T.ShareType)));
  S.RevealOnMount = Bool("RevealOnMount", T.RevealOnMount);
  S.URL = Text("URL", T.URL);
  S.ServerAliases = Text("ServerAliases", T.ServerAliases);
  S.RemotePath = Text("RemotePath", T.RemotePath);
  // Only the slash at the end is removed here; a missing leading one is added when the record is
  // saved.
  if (S.RemotePath.endsWith(u'/'))
    S.RemotePath.chop(1);
  S.Port = Int("Port", T.Port);
  // The old layout has a yes/no key in place of the style name: yes gives msSystemDefault, no
  // gives msCommandline. Without the key, the answer is yes exactly when the template has no
  // custom mount path.
  S.MountStyle = Bool("UseVolumes", T.CustomMountPath.isEmpty()) ? msSystemDefault : msCommandline;
  S.CustomMountPath = Text("CustomMountPath", T.CustomMountPath);
  S.CustomIsMountPoint = Bool("CustomIsMountPoint", T.CustomIsMountPoint);
  S.Domain = Text("Domain", T.Domain);
  S.MountReadOnly = Bool("MountReadOnly", T.MountReadOnly);
  // Derived from the path instead of read from a key, so it has to follow the reading of
  // CustomMountPath.
  S.UseCustomPath = !S.CustomMountPath.isEmpty();
  // The old layout keeps the options under a key that depends on the type, so ShareType must be
  // known by now. Types other than NFS and SSHFS take the template's options.
  if (S.ShareType == stNFS)
    S.CMDOptions = Text("NFSOptions", T.CMDOptions);
  else if (S.ShareType == stSSHFS)
    S.CMDOptions = Text("SSHFSOptions", T.CMDOptions);
  else
    S.CMDOptions = T.CMDOptions;
  S.WebDavUseSSL = Bool("UseSSL", T.WebDavUseSSL);
  S.UseLogin = Bool("UseLogin", T.UseLogin);
  S.Username = Secret("Username", T.Username);
  S.Password = Secret("Password", T.Password);
  S.UseFallbackServer = Bool("UseFallbackServer", T.UseFallbackServer);
  S.FallbackServerGUID = Text("FallbackServerGUID", T.FallbackServerGUID);
  // The gateway condition is switched off with neutral addresses for every imported share, even if
  // the template has one set.
  S.AutoMountGateway = false;
  S.AutoMountGatewayMAC = QStringLiteral("00:00:00:00:00:00");
  S.AutoMountGatewayIP = QStringLiteral("0.0.0.0");
  S.AutoMountOptions.Clear();
  S.AutoMountOptions.Set(amAtStartup, Bool("AutoMount", T.AutoMountOptions.Contains(amAtStartup)));
  S.AutoMountOptions.Set(amOnNetworkChange, Bool("AutoMountOnChange", T.AutoMountOptions.Contains(amOnNetworkChange)));
  S.AutoMountOptions.Set(amOnServerAppear, Bool("AutoMountOnAppear", T.AutoMountOptions.Contains(amOnServerAppear)));
  S.UseAutoRunScript = Bool("UseAutoRunScript", T.UseAutoRunScript);
  S.AutoRunScript = Text("AutoRunScript", T.AutoRunScript);
  S.UseScriptBefore = Bool("UseScriptBefore", T.UseScriptBefore);
  S.ScriptBeforeMount = Text("ScriptBeforeMount", T.ScriptBeforeMount);
  S.PingBeforeMount = Bool("PingFirst", T.PingBeforeMount);
  S.WakeOnLAN = Bool("WakeOnLAN", T.WakeOnLAN);
  S.WOLMac = Text("WOLMac", T.WOLMac);
  S.WOLBroadcast = Text("WOLBroadcast", T.WOLBroadcast);
  if (S.WOLBroadcast == QStringLiteral("0.0.0.0"))
    S.WOLBroadcast = QStringLiteral("255.255.255.255");
  S.WOLDelay = Int("WOLDelay", T.WOLDelay);
  S.WOLPort = Int("WOLPort", T.WOLPort);
  S.Notes = T.Notes;
  S.Mounted = false;
  S.AutoMountForceStop = false;
  S.MountedBeforeSleep = false;
  S.MountedPath.clear();
  return S;
}

} // namespace

void ImportV3Shares()
{
  const IniFile& Ini = CurrentConfigIni();
  TShareList& List = ShareList();
  // An old file that is missing or unreadable, or counts no definition, leaves the
  // current list as it is.
  const bool Readable = Ini.Loaded() || !Ini.Sections().isEmpty();
  // A file that could not be read isn't searched for sections, so it gets only the one error
  // message below.
  const QList<qint64> Numbers = Readable ? ShareSectionNumbers(Ini, QStringLiteral("Share_")) : QList<qint64>();
  if (!Readable) {
    Log(QStringLiteral("- ERROR: cannot read the old share definitions (") + Ini.FileName() + u')');
  } else if (Numbers.isEmpty()) {
    Log(QStringLiteral("  - No Shares listed in config"));
  } else {
    Log(QStringLiteral("- Clearing current list"));
    // Reached only when at least one definition was found, so an import that finds nothing can't
    // empty the list.
    List.Clear();
    // The template stays as the preference import left it: the old version's share
    // defaults are what its definitions were made with.
    Log(QStringLiteral("  - Setting Default Share Template"));
    // An exception ends the import but not the program: it is logged, the definitions added so far
    // stay in the list, and the main form is still told below.
    try {
      Log(QStringLiteral("  - Trying to import ") + QString::number(Numbers.size()) +
          QStringLiteral(" share definition(s)"));
      // Starts empty because the list was just cleared; only the imported definitions can clash
      // with one another.
      QSet<QString> Taken;
      for (const qint64 n : Numbers) {
        TNetworkShare S = ImportV3Share(Ini, QStringLiteral("Share_") + QString::number(n), n);
        GiveOwnGUID(S, Taken, n);
        List.Add(S);
      }
      Log(QStringLiteral("Import completed"));
    } catch (...) {
      Log(QStringLiteral("IMPORT ERROR - Exception raised"));
    }
  }
  // Called on every normal way through, also when nothing was imported, so the main form can't
  // take the call as a sign that the list has changed.
  MainFormHooks().SharesImported();
}
