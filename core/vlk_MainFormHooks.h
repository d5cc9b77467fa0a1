#pragma once
// The few calls that the settings readers and writers below the main form make on
// it. The main form registers one implementation at start-up with
// SetMainFormHooks; until then (and in tests that register none) the defaults
// below apply: nothing is shown, no window is placed, and login items count as
// not available (IsLoginItem answers False).
//
// Every call runs in the GUI thread.

#include <QRect>
#include <QString>

enum class TFormWindow { Main, Log };

class TMainFormHooks
{
public:
  virtual ~TMainFormHooks() = default;

  // Preferences record to the preferences page and the log window's controls
  // (clears LoadingSettings at its end, as the transfer does).
  virtual void PreferencesToControls() {}
  // The beep of user notifications follows the NotificationsBeep preference.
  virtual void SetNotificationsBeep(bool On) {}

  // The program's login item.
  virtual bool IsLoginItem() { return false; }
  virtual void AddLoginItem() {}
  virtual void RemoveLoginItem() {}

  // Window frames as stored in the settings file (left, top, width, height).
  virtual QRect WindowRect(TFormWindow Window) { return QRect(); }
  virtual void SetWindowRect(TFormWindow Window, const QRect& Rect) {}
  // True: the main window goes where the stored frame says; False: the system places it.
  virtual void SetMainWindowPlacement(bool Designed) {}

  // After the share list was loaded from the settings file: rebuild the servers
  // watched for automatic mounting.
  virtual void UpdateMountOnAppearList() {}
  // After the share list was loaded: select the first share and fill the editor
  // once, or hide the editor when the list is empty.
  virtual void SharesLoaded() {}
  // After an import of old share definitions: select the first share when none is
  // selected and the list is not empty.
  virtual void SharesImported() {}

  // A warning box with one OK button, over the main window.
  virtual void ShowWarning(const QString& Caption, const QString& Text) {}
};

// Installs Hooks (not owned); nullptr puts the defaults back.
void SetMainFormHooks(TMainFormHooks* Hooks);
TMainFormHooks& MainFormHooks();
