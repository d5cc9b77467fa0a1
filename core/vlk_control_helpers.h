#pragma once
// Which share editor controls mean something for which share type: one row per
// control, naming the control (its object name on the form) and the types it is
// shown for, in the order in which the editor applies them.

#include <QString>
#include <span>

#include "core/vlk_networkshares.h"

// How a row is applied: the control is shown or hidden, only enabled or disabled,
// or not applied at all (the editor reads the mask itself).
enum TMaskApply : qint32 { maVisible, maEnabled, maNotApplied };

struct TShareTypeMaskRow
{
  const char* Control;
  TNetworkShareTypes Mask;
  TMaskApply Apply;
};

// The rows in the order the editor works them down.
std::span<const TShareTypeMaskRow> ShareTypeMaskTable();
// The row of Control; nullptr when it has none.
const TShareTypeMaskRow* ShareTypeMaskRow(const QString& Control);

// The named type sets of the table.
namespace ShareTypeSets {
inline constexpr TNetworkShareTypes All{stSMB, stAFP, stNFS,    stWebDav,    stFTP,      stSSHFS,
                                        stSSH, stWOL, stScript, stUndefined, stSeparator};
inline constexpr TNetworkShareTypes Shares{stSMB, stAFP, stNFS, stWebDav, stFTP, stSSHFS};
inline constexpr TNetworkShareTypes SharesSSH = Shares | TNetworkShareTypes{stSSH};
inline constexpr TNetworkShareTypes Network = SharesSSH | TNetworkShareTypes{stWOL};
// Every type but stUndefined and stSeparator.
inline constexpr TNetworkShareTypes Runnable = Network | TNetworkShareTypes{stScript};
inline constexpr TNetworkShareTypes Login{stSMB, stAFP, stWebDav, stFTP, stSSHFS, stSSH};
inline constexpr TNetworkShareTypes Port{stWebDav, stFTP, stSSHFS, stSSH};
inline constexpr TNetworkShareTypes Style{stSMB, stAFP, stNFS, stWebDav, stFTP};
inline constexpr TNetworkShareTypes WOLScript{stWOL, stScript};
inline constexpr TNetworkShareTypes SMB{stSMB};
inline constexpr TNetworkShareTypes WebDAV{stWebDav};
} // namespace ShareTypeSets

// What the password edit suggests for a type.
QString PasswordHintFor(TNetworkShareType ShareType);
// The SSH key installation is offered for these types only.
bool InstallSSHKeysShownFor(TNetworkShareType ShareType);
