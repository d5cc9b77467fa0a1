#pragma once
// How a tray program presents itself: its dock icon, a badge, a request for attention,
// how a window behaves across virtual desktops and full-screen programs, the tray icon
// as a template image, and the reduced-transparency preference.

#include <QString>

class QSystemTrayIcon;
class QWidget;

// The activation policy: 0 with a dock icon when Show, else 1 (an accessory program).
void ShowInDock(bool Show);
// An empty Text removes the badge.
void SetDockBadge(const QString& Text);
// A critical request: asks until the program is activated.
void RequestUserAttention();

// Collection-behaviour bits of a window.
inline constexpr unsigned CanJoinAllSpacesBehavior = 1;
inline constexpr unsigned FullScreenPrimaryBehavior = 128;
inline constexpr unsigned FullScreenAuxiliaryBehavior = 256;
void SetCanJoinAllSpaces(QWidget* Form);
void SetFullScreenAuxiliary(QWidget* Form);
// Clears every bit but full-screen primary.
void ResetCollectionBehavior(QWidget* Form);

namespace qnh_macOS_AppTools {
// As the appearance unit's: the tray icon's image becomes a template image.
void SetStatusIconTemplate(QSystemTrayIcon* TrayIcon);
} // namespace qnh_macOS_AppTools

bool ReduceTransparencyEnabled();
