#pragma once
// The user's appearance settings: dark or light, the accent and the highlight colour.
// Also marks the tray icon as a template image, and reports appearance changes.

#include <QString>
#include <functional>

#include "support/qnh_ColorTools.h"

class QSystemTrayIcon;

// Value := the user default Key; empty when there is none.
void ReadUserDefault(QString& Value, const QString& Key);
bool IsDarkMode();
// Gives the whole program the palette of the desktop's appearance (on macOS the system does).
void MatchPaletteToAppearance();
TColor SystemAccentColor();
TColor SystemHighlightColor();

namespace qnh_macOS_Appearance {
// Marks the tray icon's image as a template (drawn in the bar's own colour); nothing
// for a tray icon without an image.
void SetStatusIconTemplate(QSystemTrayIcon* TrayIcon);
} // namespace qnh_macOS_Appearance

// OnChange runs on the GUI thread whenever the appearance may have changed: the
// desktop's colour scheme or the application's palette. An empty function stops it.
void WatchAppearance(std::function<void()> OnChange);
