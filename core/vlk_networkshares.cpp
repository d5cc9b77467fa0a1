/*
 * Holds the name tables of the share types, the template that new definitions start from, and the
 * helpers that build a share's texts. The tables are indexed by TNetworkShareType, and lookups by
 * type pass through ValidShareType first, so a stray number reads as stUndefined. ShareTemplate is
 * one shared global: SetDefaultShareTemplate has to fill it before LoadShareFromIni takes its
 * defaults from it. BuildAutoMenuTitle joins the short type name with the last elements of path
 * and server, trims the result with TrimControl and can write it back to the share.
 */
#include "core/vlk_networkshares.h"

#include <QDir>
#include <QUuid>

#include "core/vlk_ShareList.h"

// The entries follow the order of TNetworkShareType; a new type needs an entry at the same
// position here, in the long names and in the identifiers.
const QString ShareTypeShortNames[ShareTypeCount] = {
  QStringLiteral("SMB"),  QStringLiteral("AFP"),    QStringLiteral("NFS"),       QStringLiteral("WebDAV"),
  QStringLiteral("FTP"),  QStringLiteral("SSHFS"),  QStringLiteral("SSH"),       QStringLiteral("WOL"),
  QStringLiteral("Script"), QStringLiteral("Undefined"), QStringLiteral("Separator"),
};

const QString ShareTypeLongNames[ShareTypeCount] = {
  QStringLiteral("SMB Share (Windows Share - Server Message Block or CIFS)"),
  QStringLiteral("AFP Share (Apple Share - Apple Filing Protocol)"),
  QStringLiteral("NFS Share (Linux Share - Network File System)"),
  QStringLiteral("WebDAV Share (Web Distributed Authoring and Versioning)"),
  QStringLiteral("FTP Read Only Share (File Transfer Protocol)"),
  QStringLiteral("SSHFS Share (Secure Shell File System)"),
  QStringLiteral("SSH Shell (Secure Shell)"),
  QStringLiteral("WOL (WakeOnLan)"),
  QStringLiteral("Execute a Script"),
  QStringLiteral("Undefined"),
  QStringLiteral("Menu Group or Separator"),
};

namespace {

// These spellings are written to the settings file as the ShareType value, so a changed one makes
// existing files read as stUndefined. ShareAsText also relies on the two-letter prefix.
const char* const ShareTypeIdentifiers[ShareTypeCount] = {
  "stSMB", "stAFP", "stNFS", "stWebDav", "stFTP", "stSSHFS", "stSSH", "stWOL", "stScript", "stUndefined", "stSeparator",
};

// The text after the last "/" or "\".
QString LastElement(const QString& Text)
{
  // lastIndexOf gives -1 when there is no separator, so Cut + 1 is 0 and the whole text is
  // returned. "/data/music" gives "music"; "/data/" gives an empty text.
  const qsizetype Cut = std::max(Text.lastIndexOf(u'/'), Text.lastIndexOf(u'\\'));
  return Text.mid(Cut + 1);
}

} // namespace

TNetworkShare ShareTemplate;

QString ShareTypeShortName(qint32 ShareType) { return ShareTypeShortNames[ValidShareType(ShareType)]; }
QString ShareTypeLongName(qint32 ShareType) { return ShareTypeLongNames[ValidShareType(ShareType)]; }

void NewShareGUID(QString& GUIDText)
{
  const QUuid Id = QUuid::createUuid();
  GUIDText = Id.isNull() ? QStringLiteral("{00000000-0000-0000-0000-000000000000}")
                         : Id.toString(QUuid::WithBraces).toUpper();
}

qint32 FindShareIndexByGUID(const QString& GUID)
{
  return ShareList().IndexOfGUID(GUID);
}

void SetDefaultShareTemplate()
{
  TNetworkShare& T = ShareTemplate;
  T.ShareGUID = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
  T.Enabled = false;
  T.MenuTitle = QStringLiteral("[undefined]");
  T.AutoMenuTitle = {atServername, atServerpath, atShareType, atWakeOnLAN};
  T.SeparatorLine = true;
  T.SeparatorIsSubMenu = false;
  T.HideDesktopIcon = false;
  T.ShareType = stUndefined;
  T.RevealOnMount = false;
  T.URL.clear();
  T.ServerAliases.clear();
  T.RemotePath.clear();
  T.Port = 0;
  T.MountStyle = msSystemDefault;
  T.UseCustomPath = false;
  T.CustomMountPath = QDir::homePath() + QStringLiteral("/MountPoints");
  T.CustomIsMountPoint = false;
  T.MountReadOnly = false;
  T.Domain.clear();
  T.CMDOptions.clear();
  T.WebDavUseSSL = true;
  T.UseLogin = false;
  T.Username.clear();
  T.Password.clear();
  T.UseFallbackServer = false;
  T.FallbackServerGUID.clear();
  T.AutoMountOptions.Clear();
  T.AutoMountGateway = false;
  T.AutoMountGatewayMAC = QStringLiteral("00:00:00:00:00:00");
  T.AutoMountGatewayIP = QStringLiteral("0.0.0.0");
  T.AutoMountForceStop = false;
  T.AllowForcedUnMount = false;
  T.UseMountDelay = false;
  T.MountDelay = 30;
  T.UseAutoRunScript = false;
  T.AutoRunScript.clear();
  T.UseScriptBefore = false;
  T.ScriptBeforeMount.clear();
  T.PingBeforeMount = true;
  T.WakeOnLAN = false;
  T.WOLMac = QStringLiteral("00:00:00:00:00:00");
  T.WOLBroadcast = QStringLiteral("255.255.255.255");
  T.WOLDelay = 10;
  T.WOLPort = 9;
  T.WasMounted = false;
  T.Mounted = false;
  T.MountedPath.clear();
  T.MountedBeforeSleep = false;
  T.MountAttempts = 1;
  T.MountAttemptsLeft = -1;
  T.LastMountAttempt = 0;
  T.PID = 0;
  T.Notes.clear();
}

void ShareTypeToName(QString& Name, TNetworkShareType ShareType)
{
  Name = QLatin1String(ShareTypeIdentifiers[ValidShareType(ShareType)]);
}

qint32 ShareTypeFromName(const QString& Name)
{
  if (Name.isEmpty())
    return -1;
  for (qint32 i = 0; i < ShareTypeCount; ++i)
    if (Name.compare(QLatin1String(ShareTypeIdentifiers[i]), Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

void ShareCaptionWithType(QString& Caption, TNetworkShare Share)
{
  Caption = Share.MenuTitle + QStringLiteral("  [") + ShareTypeShortName(Share.ShareType) + u']';
}

QString TrimControl(const QString& Text)
{
  // End is exclusive; a text of blanks alone leaves Start equal to End and gives an empty result.
  qsizetype Start = 0, End = Text.size();
  while (Start < End && Text[Start].unicode() <= 0x20)
    ++Start;
  while (End > Start && Text[End - 1].unicode() <= 0x20)
    --End;
  return Text.mid(Start, End - Start);
}

// Path and server parts bring their own leading blank, and the order of the parts is fixed. For an
// SMB share on "nas" with path "/data/music" and type, path and server chosen, "SMB", " music" and
// " (nas)" give "SMB music (nas)".
void BuildAutoMenuTitle(QString& Title, TNetworkShare& Share, bool Store)
{
  if (Share.AutoMenuTitle.IsEmpty()) {
    // With no option set the existing title is passed on untrimmed, and Store changes nothing.
    Title = Share.MenuTitle;
    return;
  }
  QString TypePart, PathPart, ServerPart, WOLPart;
  if (Share.AutoMenuTitle.Contains(atShareType))
    TypePart = ShareTypeShortName(Share.ShareType);
  if (Share.AutoMenuTitle.Contains(atServerpath)) {
    switch (Share.ShareType) {
    case stSMB:
    case stAFP:
    case stNFS:
    case stWebDav:
    case stFTP:
    case stSSHFS: {
      const QString Last = LastElement(Share.RemotePath);
      PathPart = u' ' + (Last.isEmpty() ? QStringLiteral("root") : Last);
      break;
    }
    // Other types get no path part, so their server name stands without parentheses, as in "SSH
    // host".
    default:
      break;
    }
  }
  if (Share.AutoMenuTitle.Contains(atServername)) {
    const QString Last = LastElement(Share.URL);
    ServerPart = u' ';
    if (!PathPart.isEmpty())
      ServerPart += u'(';
    ServerPart += Last.isEmpty() ? QStringLiteral("undefined server") : Last;
    if (!PathPart.isEmpty())
      ServerPart += u')';
  }
  if (Share.AutoMenuTitle.Contains(atWakeOnLAN) && Share.WakeOnLAN)
    WOLPart = QStringLiteral("  \u23FB ");
  Title = TrimControl(TypePart + PathPart + ServerPart + WOLPart);
  // Happens, for example, when atWakeOnLAN is the sole option and the share has WakeOnLAN off.
  if (Title.isEmpty())
    Title = Share.MenuTitle;
  if (Store)
    Share.MenuTitle = Title;
}
