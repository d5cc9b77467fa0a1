#pragma once
// Decisions of the share editor that need no control: the defaults a share type
// brings along when it is chosen, and the warning a definition deserves.

#include <QString>

#include "core/vlk_networkshares.h"

// The port a type starts with; 0 is the protocol's own default.
qint32 DefaultPortForType(TNetworkShareType ShareType, bool WebDavUseSSL);

struct TShareTypeDefaults
{
  qint32 Port = 0;
  bool SetOptions = false; // the command-line options become Options
  QString Options;
  bool LoginOff = false; // the type has no login
  bool SendWOL = false;  // Wake-on-LAN before mount is ticked (and its data detected)
};
TShareTypeDefaults ShareTypeDefaults(TNetworkShareType ShareType, bool WebDavUseSSL);

struct TShareWarningLink
{
  QString Caption; // empty: the link is hidden
  QString URL;
};

struct TShareWarning
{
  bool Visible = false;
  // False where the panel keeps what it showed before (hidden panels, types without texts).
  bool Filled = false;
  QString Explanation;
  // Null where the see-also caption stays as it was.
  QString SeeAlso;
  TShareWarningLink Link1, Link2;
};

// Whether a definition shows the warning panel.
bool ShareWarningVisible(const TNetworkShare& Share, bool SSHFSInstalled);
// The panel for a definition; SSHFSPath is where this system keeps sshfs.
TShareWarning ShareWarningFor(const TNetworkShare& Share, bool SSHFSInstalled, const QString& SSHFSPath);
