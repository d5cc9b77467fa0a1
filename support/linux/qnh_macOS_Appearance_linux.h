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
// Where the desktop's colour scheme and the palette it gave the program disagree (Qt 6.4
// does not follow the scheme on every desktop), the whole program gets a palette of the
// scheme's lightness; where they agree, or no scheme is known, the desktop's palette.
void MatchPaletteToColorScheme();

} // namespace qnh_linux
