#pragma once
// The macOS forms of the appearance readers: the user defaults "AppleInterfaceStyle",
// "AppleAccentColor" and "AppleHighlightColor", and the accessibility preference.

#include <QString>

#include "support/qnh_ColorTools.h"

namespace qnh_macos {

void ReadUserDefault(QString& Value, const QString& Key);
bool IsDarkMode();
TColor SystemAccentColor();
TColor SystemHighlightColor();
bool ReduceTransparencyEnabled();

} // namespace qnh_macos
