#pragma once
// The Linux forms of the appearance readers: the desktop portal's colour scheme, else
// the lightness of the application's palette; the colours come from the palette.

#include "support/qnh_ColorTools.h"

namespace qnh_linux {

bool IsDarkMode();
// The palette's highlight: Qt here has no accent colour of its own.
TColor SystemAccentColor();
TColor SystemHighlightColor();
// No desktop here says so.
bool ReduceTransparencyEnabled();

} // namespace qnh_linux
