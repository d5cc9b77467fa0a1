/*
 * Carries out the tray menu's commands by handing them to the main window, the log window, the
 * about box or the system, and answers the menu's questions from the global preferences. It keeps
 * no state of its own here; the main window does the mounting, unmounting and quitting.
 */
#include "app/main/MainFormTrayTargets.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>

#include "app/about/about.h"
#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/AppTerminating.h"
#include "support/qnh_FileUtils.h"
#include "support/qnh_VersionInfo.h"

bool TMainFormTrayTargets::ControlsUpdating()
{
  return UpdatingControls != 0;
}

bool TMainFormTrayTargets::ProtectPreferences()
{
  return Preferences.ProtectPreferences;
}

bool TMainFormTrayTargets::RevealInFinderShowsContent()
{
  return Preferences.RevealInFinderShowsContent;
}

void TMainFormTrayTargets::UpdateShareButtons()
{
  FForm.UpdateShareButtons();
}

void TMainFormTrayTargets::RequestMount(TNetworkShare& Share)
{
  // The menu's mount item is the user's own request.
  FForm.MountControl().RequestMountByHand(Share);
}

// Share arrives by value, so changes to the share list during the request do not reach this copy.
void TMainFormTrayTargets::RequestUnmount(TNetworkShare Share)
{
  FForm.RequestUnmount(Share);
}

// The leading :: below selects the free function; without it the method would call itself.
void TMainFormTrayTargets::OpenOrReveal(const QString& Path, bool ShowContent)
{
  ::OpenOrReveal(Path, ShowContent);
}

void TMainFormTrayTargets::ForgetNetworkState()
{
  // The next poll then sees a changed gateway, as after a real network change.
  if (TStatusThread* Thread = FForm.StatusThread())
    Thread->SetGetNetworkInfo(true, true);
}

void TMainFormTrayTargets::ShowShareDefinitions(bool PreferencesPage)
{
  // The page is chosen by which tray item is passed as the sender, so FForm.Tray has to exist by
  // now.
  FForm.MenuItem_ShareDefinitionsClick(PreferencesPage ? FForm.Tray->MenuItem_Preferences
                                                       : FForm.Tray->MenuItem_ShareDefinitions);
}

void TMainFormTrayTargets::OpenLogWindowClick()
{
  if (LogWindow == nullptr)
    return;
  // The command is a toggle: a visible log is hidden, and a hidden one goes through
  // ShowFormIfAllowed, which leaves the decision to the main window.
  if (LogWindow->isVisible())
    LogWindow->hide();
  else
    FForm.ShowFormIfAllowed(LogWindow);
}

void TMainFormTrayTargets::AutoMountAtStartup()
{
  FForm.AutoMountAtStartup();
}

void TMainFormTrayTargets::UnmountAllShares()
{
  FForm.UnmountAllShares();
}

void TMainFormTrayTargets::EjectRemovableDrives()
{
  FForm.EjectRemovableDrives();
}

// The about box exists from start-up on; a window made without it (tests) makes its own.
static TfmAbout& AboutBox(QWidget* Owner)
{
  // The result of new is not stored here because the constructor puts itself into fmAbout when
  // that is null. Owner, as the parent, deletes the box.
  if (!fmAbout)
    new TfmAbout(Owner);
  return *fmAbout;
}

void TMainFormTrayTargets::ShowAbout()
{
  AboutBox(&FForm).exec();
}

void TMainFormTrayTargets::CopyVersionInfo()
{
  AboutBox(&FForm).btnCopyVersionInfoClick();
}

void TMainFormTrayTargets::OpenHelp()
{
  QDesktopServices::openUrl(QUrl(QStringLiteral(VELKARO_HELP_URL)));
}

void TMainFormTrayTargets::QuitApplication()
{
  // Without a tray the form gets a null sender.
  FForm.QuitApplication(FForm.Tray ? FForm.Tray->MenuItem_Quit : nullptr);
}
