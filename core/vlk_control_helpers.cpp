/*
 * Answers which share types each control of the share editor applies to, and which password hint
 * fits a type. The control rules are data: one constant table pairs a control name with a set of
 * share types and an action, and callers either walk it whole or look up a single row. The hint
 * and the key-installation test share one condition, so the two cannot disagree. Nothing here
 * touches a widget; applying a row is left to the caller.
 */
#include "core/vlk_control_helpers.h"

#include <vector>

namespace {

using namespace ShareTypeSets;

const std::vector<TShareTypeMaskRow>& Rows()
{
  // Built on the first call and never changed afterwards, which keeps the span and the row
  // pointers handed out below valid until the program exits. Each row reads as control, types,
  // action: edDomain is tied to the SMB set through maVisible, while edOptions is tied to Shares
  // through maEnabled, so it is greyed rather than hidden. A new control needs its own row,
  // spelled exactly as the name callers will look up.
  static const std::vector<TShareTypeMaskRow> Table{
      {"cbShareType", All, maVisible},
      {"lblShareType", All, maVisible},
      {"bevelLine1", All, maVisible},
      {"lblGenericOptions", All, maVisible},
      {"cbEnableAutoMenuTitle", All, maVisible},
      {"cbAutoNameShareType", All, maVisible},
      {"cbAutoNameServerName", All, maVisible},
      {"cbAutoNameServerPath", All, maVisible},
      {"cbAutoNameWakeOnLAN", All, maVisible},
      {"lblAutoName_Example", All, maVisible},
      {"lblAutoName_SMB", All, maVisible},
      {"lblAutoName_WOL", All, maVisible},
      {"lblAutoName_ServerPath", All, maVisible},
      {"lblAutoName_ServerAddress", All, maVisible},
      {"cbAutoMount_AtStartup", All, maVisible},
      {"cbRevealOnMount", Shares, maVisible},
      {"cbHideDesktopIcon", Shares, maVisible},
      {"lblOnMount", Shares, maVisible},
      {"bevelLine2", All, maVisible},
      {"lblWOLorRunScript", WOLScript, maVisible},
      {"lblServerAddress", Network, maVisible},
      {"edServerAddress", Network, maVisible},
      {"btnClearServerAddress", Network, maVisible},
      {"btnPingTest", Network, maVisible},
      {"lblServerPort", Port, maVisible},
      {"seServerPort", Port, maVisible},
      {"cbUseSSL", WebDAV, maVisible},
      {"lblServerPath", Shares, maVisible},
      {"cbServerPath", Shares, maVisible},
      {"lblDomain", SMB, maVisible},
      {"edDomain", SMB, maVisible},
      {"btnClearDomain", SMB, maVisible},
      {"bevelLine3", Runnable, maVisible},
      {"lblUseLogin", Login, maVisible},
      {"cbUseLogin", Login, maVisible},
      {"lblLoginUsername", Login, maVisible},
      {"edLoginUsername", Login, maVisible},
      {"btnClearUsername", Login, maVisible},
      {"lblLoginPassword", Login, maVisible},
      {"edLoginPassword", Login, maVisible},
      {"lblShowHidePassword", Login, maVisible},
      {"btnClearPassword", Login, maVisible},
      {"bevelLine4", Login, maVisible},
      {"lblAutomount", Network, maVisible},
      {"cbAutoMount_AtServerAppear", SharesSSH, maVisible},
      {"cbAutoMount_AtNetworkChange", Network, maVisible},
      {"cbSpecificMACAddress", Network, maVisible},
      {"lblMACNeededForMount", Network, maVisible},
      {"pnAutomountMACAddress", Network, maVisible},
      {"pnAutomountMACAddress_Find", Network, maVisible},
      {"lblMaxMountAttempts", Shares, maVisible},
      {"seMaxMountAttempts", Shares, maVisible},
      {"lblMaxMountAttemptsExplain", Shares, maVisible},
      {"bevelLine5", Shares, maVisible},
      {"lblAdvMountOptions", Shares, maVisible},
      {"pnMountStyle", Shares, maVisible},
      {"rbMountStyle_Commandline", Style, maEnabled},
      {"rbMountStyle_System", Style, maEnabled},
      {"lblOptions", Shares, maEnabled},
      {"edOptions", Shares, maEnabled},
      {"btnClearOptions", Shares, maEnabled},
      {"lblCustomMountPath", Shares, maVisible},
      {"pnMountPath", Shares, maVisible},
      {"cbMountReadOnly", Shares, maVisible},
      {"bevelLine6", Runnable, maVisible},
      {"cbRunScriptBeforeMount", Network, maVisible},
      {"edRunScriptBefore", Network, maVisible},
      {"btnClearScriptBefore", Network, maVisible},
      {"btnTestScriptBefore", Network, maVisible},
      {"cbPingBeforeMount", Network, maVisible},
      {"lblEtraMountOptions", Network, maVisible},
      {"cbSendWOLbeforeMount", Network, maVisible},
      {"pnWakeOnLAN", Network, maVisible},
      {"cbMountDelayEnabled", Runnable, maVisible},
      {"seMountDelay", Runnable, maVisible},
      {"lblMountDelay", Runnable, maVisible},
      {"cbRunScriptAfterMount", Runnable, maVisible},
      {"edRunScript", Runnable, maVisible},
      {"btnClearScript", Runnable, maVisible},
      {"btnTestScript", Runnable, maVisible},
      {"cbFallbackServerEnabled", Shares, maVisible},
      {"cbFallbackServer", Shares, maVisible},
      {"cbAllowForcedUnMount", Shares, maVisible},
      {"lblCurrentShare_Path", Shares, maNotApplied},
  };
  return Table;
}

} // namespace

// The span only views the table and copies nothing; rows come in the order written above.
std::span<const TShareTypeMaskRow> ShareTypeMaskTable()
{
  return Rows();
}

// Linear search with an exact, case-sensitive comparison: "edDomain" finds its row, "eddomain"
// does not. A name without a row gives nullptr, so callers must test the result before using it.
// The pointer refers into the table and must not be deleted.
const TShareTypeMaskRow* ShareTypeMaskRow(const QString& Control)
{
  for (const TShareTypeMaskRow& R : Rows())
    if (Control == QLatin1String(R.Control))
      return &R;
  return nullptr;
}

// Follows the key-installation test instead of listing types itself: stSSH and stSSHFS get the
// hint about leaving the field blank, stSMB gets the plain one.
QString PasswordHintFor(TNetworkShareType ShareType)
{
  return InstallSSHKeysShownFor(ShareType) ? QStringLiteral("Leave blank when using SSH keys to authenticate")
                                           : QStringLiteral("Your password");
}

// True just for the two types that log in over SSH. Adding a type here also changes its password
// hint.
bool InstallSSHKeysShownFor(TNetworkShareType ShareType)
{
  return ShareType == stSSHFS || ShareType == stSSH;
}
