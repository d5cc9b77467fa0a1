#pragma once
// The mount control's ports that belong to the main window: its screen-lock state,
// its labels, its tree and editor, the menu-bar menu and the log window's tick items.

#include "core/vlk_MountControlPorts.h"

class TVelkaro;

class TMainFormMountPorts : public TProgramMountPorts
{
public:
  explicit TMainFormMountPorts(TVelkaro& Form) : FForm(Form) {}

  // Through the window's notification port.
  void ShowNotification(const QString& Title, const QString& Message, const QString& Comment) override;
  bool ScreenLocked() override;
  void ShowRetryMountLabel(bool Visible) override;
  bool RawStatusDumps() override;
  bool RevealUsernamePassword() override;
  void ShowNetworkStatusLabel(bool Visible) override;
  void UpdateTreeNodeLook(qint32 Index) override;
  void RefreshEditorIfSelected(qint32 Index) override;
  void UpdateTrayMenu() override;
  // Through the window's dialog port.
  bool AskUser(const QString& Question) override;

private:
  TVelkaro& FForm;
};
