#pragma once
// Program-wide guards and constants shared by the main window and the settings readers.

#include <QtGlobal>

#include "support/qnh_ColorTools.h"

// 0 normally; 1 while controls are filled from data (start-up, tree clicks and selection
// changes); 2 while a record, the template or several controls are copied to or from
// controls; 3 while an editor tool fills an address group. The change handlers store
// nothing while it is not 0. Whoever sets it puts 0 back on every way out.
extern quint8 UpdatingControls;

// Whether the sshfs program is there; set once at start-up, read by the share editor.
extern bool SSHFSInstalled;

// The program's light background: the system's 3-D light colour lightened by 25 percent,
// worked out once, on first use (the application's palette must exist by then).
TColor LightModeColor();
