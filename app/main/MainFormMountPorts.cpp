/*
 * Adapts the main window and the log window to the interface through which the mount control
 * reaches them. The form is held by reference and has to outlive this object. Its notification and
 * dialog ports may be unset and are tested before each use.
 */
#include "app/main/MainFormMountPorts.h"

#include <QAction>
#include <QLabel>

#include "app/log/log.h"
#include "app/main/main.h"

namespace {

// A tick item of the log window; asked for every volume of a status report.
bool LogItemTicked(QAction* TLogWindow::*Item)
{
  // A log window or item that does not exist yet reads as unticked.
  return LogWindow && LogWindow->*Item && (LogWindow->*Item)->isChecked();
}

} // namespace

void TMainFormMountPorts::ShowNotification(const QString& Title, const QString& Message, const QString& Comment)
{
  if (FForm.ShowNotification)
    FForm.ShowNotification(Title, Message, Comment, false);
}

bool TMainFormMountPorts::ScreenLocked()
{
  return FForm.ScreenLocked;
}

void TMainFormMountPorts::ShowRetryMountLabel(bool Visible)
{
  FForm.lblRetryMount->setVisible(Visible);
}

bool TMainFormMountPorts::RawStatusDumps()
{
  return LogItemTicked(&TLogWindow::MenuItem_RawStatusDumps);
}

bool TMainFormMountPorts::RevealUsernamePassword()
{
  return LogItemTicked(&TLogWindow::MenuItem_RevealUsernamePassword);
}

void TMainFormMountPorts::ShowNetworkStatusLabel(bool Visible)
{
  FForm.lblNetworkStatus->setVisible(Visible);
}

void TMainFormMountPorts::UpdateTreeNodeLook(qint32 Index)
{
  FForm.UpdateTreeNodeLook(Index);
}

void TMainFormMountPorts::RefreshEditorIfSelected(qint32 Index)
{
  // A negative index is turned away first, so it cannot match a negative "nothing selected" value
  // and reload the editor.
  if (Index >= 0 && Index == FForm.SelectedNodeIndex())
    FForm.ShareToControls();
}

void TMainFormMountPorts::UpdateTrayMenu()
{
  FForm.UpdateTrayMenu();
}

bool TMainFormMountPorts::AskUser(const QString& Question)
{
  // Without a dialog port the answer is no, as it is for every result other than Yes.
  return FForm.ShowMessageDlg &&
         FForm.ShowMessageDlg(QString(), Question, mtWarning, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}
