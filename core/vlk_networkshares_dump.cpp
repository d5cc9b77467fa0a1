// Share definitions as labelled text for the log.
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "platform/Clock.h"

namespace {

// Twenty-two blanks match the 20 label characters and the ": " that Line puts before a value, so
// continuation rows line up under the first value.
const QString Indent(22, u' ');

QString TrueFalse(bool V)
{
  return V ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
QString YesNo(bool V)
{
  return V ? QStringLiteral("Yes") : QStringLiteral("No");
}
// Shows a value just where the caller's condition holds, so a leftover setting that is switched
// off does not look active in the log.
QString NA(bool Use, const QString& Value)
{
  return Use ? Value : QStringLiteral("N/A");
}

// A label padded to 20 characters, ": " and the value, ended by a line feed.
QString Line(const QString& Label, const QString& Value)
{
  return Label.leftJustified(20) + QStringLiteral(": ") + Value + u'\n';
}

// A row of "-" as long as Text has bytes in UTF-8.
QString Rule(const QString& Text)
{
  // Counting bytes makes the row longer than the visible text when a title has non-ASCII letters:
  // "ü" adds two dashes.
  return QString(Text.toUtf8().size(), u'-');
}

// The mask has a fixed eight characters, so it does not give away the length; an empty secret
// stays empty, which shows in the log that none is set.
QString Masked(const QString& Secret, bool ShowCredentials)
{
  if (ShowCredentials)
    return Secret;
  return Secret.isEmpty() ? QString() : QStringLiteral("********");
}

} // namespace

// Builds the dump of a share in T and replaces Text at the end; joining several dumps is left to
// ListSharesAsText. Rows come from Line, with an empty row between groups.
void ShareAsText(QString& Text, bool ShowCredentials, TNetworkShare S)
{
  const QString Q = S.MenuTitle.isEmpty() ? QString() : u'"' + S.MenuTitle + u'"';
  // A separator gets a framed heading and its Enabled state, and returns before the server, login
  // and mount rows are built.
  if (S.ShareType == stSeparator) {
    const QString Row = Rule(QStringLiteral("--  SEPARATOR/MENUGROUP ") + Q + QStringLiteral("  --"));
    Text = Row + u'\n' + QStringLiteral("--  ENTRY SEPARATOR ") + Q + QStringLiteral("  --\n") + Row + u'\n' +
           Line(QStringLiteral("Enabled"), TrueFalse(S.Enabled));
    return;
  }
  const QString Head = QStringLiteral("NETWORK SHARE ") + Q;
  QString T = Head + u'\n' + Rule(Head) + u'\n';
  T += Line(QStringLiteral("ShareGUID"), S.ShareGUID);
  T += Line(QStringLiteral("Enabled"), TrueFalse(S.Enabled));
  // Line ends the first option with a line feed; the other three rows are put together by hand
  // behind Indent, so each has to add its own.
  if (S.AutoMenuTitle.IsEmpty())
    T += Line(QStringLiteral("AutoMenuTitle"), QStringLiteral("FALSE"));
  else
    T += Line(QStringLiteral("AutoMenuTitle"),
              QStringLiteral("Server name : ") + TrueFalse(S.AutoMenuTitle.Contains(atServername))) +
         Indent + QStringLiteral("Server Path : ") + TrueFalse(S.AutoMenuTitle.Contains(atServerpath)) + u'\n' +
         Indent + QStringLiteral("Share Type  : ") + TrueFalse(S.AutoMenuTitle.Contains(atShareType)) + u'\n' + Indent +
         QStringLiteral("Wake on LAN : ") + TrueFalse(S.AutoMenuTitle.Contains(atWakeOnLAN)) + u'\n';
  T += u'\n';
  QString TypeIdentifier;
  ShareTypeToName(TypeIdentifier, S.ShareType);
  // Drops the "st" in front: "stWebDav" is logged as "WebDav". A type outside the enumeration is
  // logged as "Undefined".
  T += Line(QStringLiteral("ShareType"), TypeIdentifier.mid(2));
  T += Line(QStringLiteral("RevealOnMount"), TrueFalse(S.RevealOnMount));
  T += u'\n';
  T += Line(QStringLiteral("URL"), S.URL);
  T += Line(QStringLiteral("ServerAliases"), S.ServerAliases);
  T += Line(QStringLiteral("RemotePath"), S.RemotePath);
  T += Line(QStringLiteral("Port"), QString::number(S.Port));
  T += u'\n';
  T += Line(QStringLiteral("MountStyle"),
            S.MountStyle == msCommandline ? QStringLiteral("Commandline") : QStringLiteral("SystemDefault"));
  T += Line(QStringLiteral("UseCustomPath"), YesNo(S.UseCustomPath));
  T += Line(QStringLiteral("CustomMountPath"), NA(S.UseCustomPath, S.CustomMountPath));
  // The flag is reported as No while the custom path is empty, even if it is set.
  T += Line(QStringLiteral("CustomIsMountPoint"), YesNo(S.CustomIsMountPoint && !S.CustomMountPath.isEmpty()));
  T += Line(QStringLiteral("MountReadOnly"),
            S.MountReadOnly ? QStringLiteral("Read Only") : QStringLiteral("Read/Write"));
  T += u'\n';
  T += Line(QStringLiteral("Domain"), S.Domain);
  T += Line(QStringLiteral("CMDOptions"), S.CMDOptions);
  T += Line(QStringLiteral("WebDavUseSSL"), TrueFalse(S.WebDavUseSSL));
  T += u'\n';
  T += Line(QStringLiteral("UseLogin"), TrueFalse(S.UseLogin));
  T += Line(QStringLiteral("Username"), Masked(S.Username, ShowCredentials));
  T += Line(QStringLiteral("Password"), Masked(S.Password, ShowCredentials));
  T += u'\n';
  T += Line(QStringLiteral("UseFallbackServer"), YesNo(S.UseFallbackServer));
  // Depends on the GUID, not on UseFallbackServer, so a server that is chosen but switched off can
  // still be seen.
  T += Line(QStringLiteral("FallbackServerGUID"), NA(!S.FallbackServerGUID.isEmpty(), S.FallbackServerGUID));
  T += u'\n';
  if (S.AutoMountOptions.IsEmpty())
    T += Line(QStringLiteral("AutoMountOptions"), QStringLiteral("NONE"));
  else
    T += Line(QStringLiteral("AutoMountOptions"),
              QStringLiteral("At App Startup     : ") + TrueFalse(S.AutoMountOptions.Contains(amAtStartup))) +
         Indent + QStringLiteral("On Network Change  : ") + TrueFalse(S.AutoMountOptions.Contains(amOnNetworkChange)) +
         u'\n' + Indent + QStringLiteral("On Server Appeared : ") +
         TrueFalse(S.AutoMountOptions.Contains(amOnServerAppear)) + u'\n';
  T += Line(QStringLiteral("AutoMountGateway"), TrueFalse(S.AutoMountGateway));
  T += Line(QStringLiteral("AutoMountGatewayIP"), NA(S.AutoMountGateway, S.AutoMountGatewayIP));
  T += Line(QStringLiteral("AutoMountGatewayMAC"), NA(S.AutoMountGateway, S.AutoMountGatewayMAC));
  T += u'\n';
  T += Line(QStringLiteral("MountAttempts"), QString::number(S.MountAttempts));
  T += Line(QStringLiteral("MountAttemptsLeft"), QString::number(S.MountAttemptsLeft));
  // The field counts days as a double; only the time of day is printed, so the row does not tell
  // on which day the attempt was made.
  T += Line(QStringLiteral("LastMountAttempt"),
            DaysToDateTime(S.LastMountAttempt).time().toString(QStringLiteral("HH:mm:ss")));
  T += u'\n';
  T += Line(QStringLiteral("AutoMountForceStop"), TrueFalse(S.AutoMountForceStop));
  T += Line(QStringLiteral("UseMountDelay"), YesNo(S.UseMountDelay));
  T += Line(QStringLiteral("MountDelay"), QString::number(S.MountDelay) + QStringLiteral(" seconds"));
  T += Line(QStringLiteral("AllowForcedUnMount"), YesNo(S.AllowForcedUnMount));
  T += Line(QStringLiteral("UseAutoRunScript"), YesNo(S.UseAutoRunScript));
  T += Line(QStringLiteral("AutoRunScript"), NA(S.UseAutoRunScript, S.AutoRunScript));
  T += Line(QStringLiteral("UseScriptBefore"), YesNo(S.UseScriptBefore));
  T += Line(QStringLiteral("ScriptBeforeMount"), NA(S.UseScriptBefore, S.ScriptBeforeMount));
  T += Line(QStringLiteral("PingBeforeMount"), TrueFalse(S.PingBeforeMount));
  T += u'\n';
  T += Line(QStringLiteral("WakeOnLAN"), TrueFalse(S.WakeOnLAN));
  T += Line(QStringLiteral("WOLMac"), S.WOLMac);
  T += Line(QStringLiteral("WOLBroadcast"), S.WOLBroadcast);
  T += Line(QStringLiteral("WOLDelay"), QString::number(S.WOLDelay) + QStringLiteral(" seconds"));
  T += Line(QStringLiteral("WOLPort"), QString::number(S.WOLPort));
  T += u'\n';
  T += Line(QStringLiteral("Mounted"), TrueFalse(S.Mounted));
  T += Line(QStringLiteral("WasMounted"), TrueFalse(S.WasMounted));
  T += Line(QStringLiteral("MountedPath"), S.MountedPath);
  T += Line(QStringLiteral("MountedBeforeSleep"), TrueFalse(S.MountedBeforeSleep));
  T += Line(QStringLiteral("PID (SSH)"), S.PID == 0 ? QStringLiteral("N/A") : QString::number(S.PID));
  Text = T;
}

// With shares defined but none passing the filters the result is an empty text; the message below
// is for an empty list alone.
void ListSharesAsText(QString& Text, bool ShowCredentials, bool EnabledOnly, bool MountedOnly)
{
  Text.clear();
  const TShareList& List = ShareList();
  if (List.Count() == 0) {
    Text = QStringLiteral("No shared defined");
    return;
  }
  for (const TNetworkShare& S : List.Shares()) {
    // The filters add up: with both flags set a share has to be enabled and mounted. Separators
    // are subject to them too, so one that is not marked as mounted drops out under MountedOnly.
    if ((EnabledOnly && !S.Enabled) || (MountedOnly && !S.Mounted))
      continue;
    const bool Separator = S.ShareType == stSeparator;
    // Each dump ends with a line feed, so the two extra ones leave two empty lines between shares
    // and the four leave four before a separator. The first dump printed gets none.
    if (!Text.isEmpty())
      Text += Separator ? QStringLiteral("\n\n\n\n") : QStringLiteral("\n\n");
    QString Dump;
    ShareAsText(Dump, Separator ? false : ShowCredentials, S);
    Text += Dump;
  }
}
