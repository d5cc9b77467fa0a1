#pragma once
// The program's own mount-control ports with the window's parts left out: no screen
// lock, no labels, no tree or menu to update.

#include "core/vlk_MountControlPorts.h"

class QuietProgramPorts : public TProgramMountPorts
{
public:
  bool ScreenLocked() override { return false; }
  void ShowRetryMountLabel(bool) override {}
  bool RawStatusDumps() override { return false; }
  bool RevealUsernamePassword() override { return false; }
  void ShowNetworkStatusLabel(bool) override {}
  void UpdateTreeNodeLook(qint32) override {}
  void RefreshEditorIfSelected(qint32) override {}
  void UpdateTrayMenu() override {}
};
