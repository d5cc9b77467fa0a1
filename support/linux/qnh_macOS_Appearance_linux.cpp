#include "support/linux/qnh_macOS_Appearance_linux.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "platform/Appearance.h"

namespace {

bool IsDarkPalette(const QPalette& P)
{
  return P.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

// A dark palette that keeps the desktop's highlight.
QPalette DarkPalette(const QPalette& Desktop)
{
  QPalette P;
  const QColor Window(0x32, 0x32, 0x34), Base(0x1E, 0x1E, 0x20), Text(0xE8, 0xE8, 0xE8), Dim(0x80, 0x80, 0x80);
  for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool Off = G == QPalette::Disabled;
    P.setColor(G, QPalette::Window, Window);
    P.setColor(G, QPalette::WindowText, Off ? Dim : Text);
    P.setColor(G, QPalette::Base, Base);
    P.setColor(G, QPalette::AlternateBase, QColor(0x28, 0x28, 0x2A));
    P.setColor(G, QPalette::ToolTipBase, QColor(0x40, 0x40, 0x42));
    P.setColor(G, QPalette::ToolTipText, Text);
    P.setColor(G, QPalette::PlaceholderText, Dim);
    P.setColor(G, QPalette::Text, Off ? Dim : Text);
    P.setColor(G, QPalette::Button, QColor(0x3C, 0x3C, 0x3F));
    P.setColor(G, QPalette::ButtonText, Off ? Dim : Text);
    P.setColor(G, QPalette::BrightText, Qt::white);
    P.setColor(G, QPalette::Light, QColor(0x5A, 0x5A, 0x5E));
    P.setColor(G, QPalette::Midlight, QColor(0x48, 0x48, 0x4B));
    P.setColor(G, QPalette::Mid, QColor(0x2A, 0x2A, 0x2C));
    P.setColor(G, QPalette::Dark, QColor(0x1A, 0x1A, 0x1B));
    P.setColor(G, QPalette::Shadow, QColor(0x10, 0x10, 0x11));
    P.setColor(G, QPalette::Highlight, Desktop.color(G, QPalette::Highlight));
    P.setColor(G, QPalette::HighlightedText, Qt::white);
    P.setColor(G, QPalette::Link, QColor(0x5E, 0xA2, 0xFF));
    P.setColor(G, QPalette::LinkVisited, QColor(0xB0, 0x8C, 0xFF));
  }
  return P;
}

} // namespace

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

void MatchPaletteToColorScheme()
{
  // The desktop's palette is the one the program had before it set one of its own; a palette
  // that anyone else set since then is the desktop's new one.
  static QPalette Desktop, Ours;
  static bool Known = false, Applied = false;
  const QPalette Now = QApplication::palette();
  if (!Known || !Applied || Now != Ours) {
    Desktop = Now;
    Known = true;
  }
  QPalette Wanted = Desktop;
  const int Scheme = SystemAppearance().ColorScheme();
  if (Scheme == Appearance::ColorSchemeDark && !IsDarkPalette(Desktop))
    Wanted = DarkPalette(Desktop);
  else if (Scheme == Appearance::ColorSchemeLight && IsDarkPalette(Desktop))
    Wanted = QApplication::style()->standardPalette();
  Applied = Wanted != Desktop;
  Ours = Wanted;
  // Setting it announces a palette change, which comes back here and finds nothing to do.
  if (Now != Wanted)
    QApplication::setPalette(Wanted);
}

} // namespace qnh_linux
