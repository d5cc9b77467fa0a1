/*
 * Reads the appearance afresh on each call, keeping nothing; the colours and the fallback need a
 * running QApplication.
 */
#include "support/linux/qnh_macOS_Appearance_linux.h"

#include <QApplication>
#include <QPalette>

#include "platform/Appearance.h"

namespace qnh_linux {

bool IsDarkMode()
{
  switch (SystemAppearance().ColorScheme()) {
  case Appearance::ColorSchemeDark:
    return true;
  case Appearance::ColorSchemeLight:
    return false;
  // Lightness runs from 0 to 255, so a window grey of 40 counts as dark and 200 as light.
  default:
    // No preference: the palette the desktop gave the program says it.
    return QApplication::palette().color(QPalette::Active, QPalette::Window).lightness() < 128;
  }
}

TColor SystemAccentColor()
{
  return FromQColor(QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

TColor SystemHighlightColor()
{
  return SystemAccentColor();
}

bool ReduceTransparencyEnabled()
{
  return false;
}

} // namespace qnh_linux
