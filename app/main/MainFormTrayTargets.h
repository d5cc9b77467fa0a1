/*
 * Binds the tray menu's overridable targets to one main window, whose class is only named here;
 * the calls into it are made in the .cpp file.
 */
#pragma once
// The menu-bar menu's items as the main window carries them out.

#include "app/main/TrayMenu.h"

class TVelkaro;

class TMainFormTrayTargets : public TTrayMenuTargets
{
public:
  explicit TMainFormTrayTargets(TVelkaro& Form) : FForm(Form) {}

  bool ControlsUpdating() override;
  bool ProtectPreferences() override;
  bool RevealInFinderShowsContent() override;
  void UpdateShareButtons() override;
  void RequestMount(TNetworkShare& Share) override;
  // Takes the share by value, so changes to it stay in the copy; RequestMount gets the caller's
  // record by reference.
  void RequestUnmount(TNetworkShare Share) override;
  void OpenOrReveal(const QString& Path, bool ShowContent) override;
  void ForgetNetworkState() override;
  void ShowShareDefinitions(bool PreferencesPage) override;
  void OpenLogWindowClick() override;
  void AutoMountAtStartup() override;
  void UnmountAllShares() override;
  void EjectRemovableDrives() override;
  void ShowAbout() override;
  void CopyVersionInfo() override;
  void OpenHelp() override;
  void QuitApplication() override;

private:
  // Not owned; the window must outlive this object.
  TVelkaro& FForm;
};
