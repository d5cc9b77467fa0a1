// Start-up and shut-down of the main window, and its menu-bar menu.

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QThreadPool>
#include <QToolButton>

#include "app/main/LoginPromptDialog.h"
#include "app/main/MainFormTrayTargets.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_IdleTimer.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_WorkerThreads.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/AppTerminating.h"
#include "platform/MemoryRelease.h"
#include "platform/NetworkMountService.h"
#include "platform/PlatformPaths.h"
#include "support/qnh_VersionInfo.h"
#include "support/qnh_macOS_AppTools.h"
#include "support/qnh_macOS_Appearance.h"
#include "support/qnh_macOS_NetworkAliasLookup.h"

namespace {

// Finding the route may wait for the session's GVfs daemon and for its FUSE folder, which
// takes seconds in a session that is still starting: it runs beside the start-up, and its
// line follows in the log of Form once the route is known. A mount needing it first waits
// for it.
void LogNetworkMountRouteWhenKnown(QObject* Form)
{
  QThreadPool::globalInstance()->start([Form = QPointer<QObject>(Form)] {
    const QString Line = QStringLiteral("- Network mounts: ") + ChosenNetworkMountRoute().Reason;
    if (QCoreApplication* App = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          App,
          [Form, Line] {
            if (Form)
              AddToLog(Line, false);
          },
          Qt::QueuedConnection);
  });
}

} // namespace

void TVelkaro::FormCreate()
{
  // The menu of the form: its fixed part lives as long as the window.
  FTrayTargets = std::make_unique<TMainFormTrayTargets>(*this);
  Tray = new TTrayMenu(*FTrayTargets, this);

  QString Version;
  AppVersionText(VersionText, true);
  AppVersionText(Version, false);
  WindowTitleBase = QStringLiteral("Velkaro ") + Version;
  Tray->MenuItem_About->setText(QStringLiteral("About Velkaro v") + Version);
  setWindowTitle(WindowTitleBase + QStringLiteral(" - Share Definitions"));

  btnToggleSettingsAndShares(btnGotoShares);

  MountControl().InitialStatusRound = true;
  MountControl().JustStarted = true;

  // The value in force, whatever the form says; the mount requests enable it.
  MountAttemptsIdleTimer->SetInterval(30000);

  qnh_macOS_Appearance::SetStatusIconTemplate(Tray->TrayIcon);
  SetCanJoinAllSpaces(this);
  SetFullScreenAuxiliary(this);
  ApplyDarkModeAppearance();

  // Suspended: it starts once the settings gave it its interval.
  FStatusThread = new TStatusThread(true);
  SetStatusThread(FStatusThread);
  // It frees itself when it ends (at quit); nobody may keep using it then.
  connect(FStatusThread, &QObject::destroyed, this, [this] { SetStatusThread(nullptr); });

  // "Menu Group or Separator" is made with its own button, never chosen here.
  QStringList TypeNames;
  for (int i = stSMB; i <= stUndefined; ++i)
    TypeNames << ShareTypeLongNames[i];
  cbShareType->clear();
  cbShareType->addItems(TypeNames);
  cbShareType->setCurrentIndex(stUndefined);
  cbPrefs_Template_ShareType->clear();
  cbPrefs_Template_ShareType->addItems(TypeNames);
  cbPrefs_Template_ShareType->setCurrentIndex(stUndefined);

  InitShareTypeMasks();

  ShareList().Clear();

  SSHFSInstalled = QFileInfo::exists(PlatformPaths::SSHFS());

  // Defaults, the settings file's place and the first load.
  SetUpSettingsFile();
  // A quit signal during start-up ends it at the next step; the shut-down follows.
  if (ApplicationTerminating())
    return;

  SetStatusInterval(Preferences.PollingSeconds);

  QString Text;
  AddToLog(QStringLiteral("System init:"), true);
  OSDescriptionText(Text, false, false, true, false, true);
  AddToLog(QStringLiteral("- Version: Velkaro ") + VersionText + QStringLiteral(", ") + Text, false);
  OSDescriptionText(Text, true, true, false, false, false);
  AddToLog(QStringLiteral("- OS: ") + Text, false);

  FStatusThread->start();
  AddToLog(QStringLiteral("- Status monitoring thread activated"), false);
  LogNetworkMountRouteWhenKnown(this);
  RegisterLoginPrompt();

  // A callback arriving from here on may ask the running status thread for a report.
  RegisterSystemWatchers();

  AliasLookupThread = new TNetworkAliasLookupWorkerThread(
      [this](TNetworkAliasLookupWorkerThread*, const QString& OriginalInput, const QString& Aliases) {
        if (OnAliasLookupResult)
          OnAliasLookupResult(OriginalInput, Aliases);
      });
  AddToLog(QStringLiteral("- Registered: Network Alias Lookup Thread"), false);
  RequestAliasLookup(-1);

  // Automatic mounting needs to know whether the screen is locked.
  RegisterScreenLockWatch();

  AutoMountAtStartup();
  if (ApplicationTerminating())
    return;

  btnToggleSettingsAndShares(btnGotoShares);
  pcShareDetails->setCurrentWidget(tsSharesBasicSettings);

  RegisterEjectCallback();

  UpdateTrayMenu();

  if (ShareList().Count() == 0) {
    const TModalResult Answer =
        ShowMessageDlg(QString(),
                       QStringLiteral("You probably started Velkaro for the first time, as there are no shares defined "
                                      "yet. Would you like me to create a blank Share entry for you?"),
                       mtInformation, TMsgDlgButtons{mbNo, mbOK});
    if (ApplicationTerminating())
      return; // the question was ended by a quit signal, not answered
    if (Answer == mrOK)
      AddANetworkshare(btnAddShare);
    MenuItem_ShareDefinitionsClick(Tray->MenuItem_ShareDefinitions);
  }

  FWithoutTray = !Tray->ShowTrayIcon();
  if (FWithoutTray) {
    // Without a tray the same menu sits in the window's menu bar, and the window is shown.
    Tray->TrayMenu->setTitle(QStringLiteral("Velkaro"));
    menuBar()->addMenu(Tray->TrayMenu);
    MenuItem_ShareDefinitionsClick(Tray->MenuItem_ShareDefinitions);
  }

  // The application menu's items by their roles; desktops other than macOS ignore them.
  Tray->MenuItem_About->setMenuRole(QAction::AboutRole);
  Tray->MenuItem_Preferences->setMenuRole(QAction::PreferencesRole);
  Tray->MenuItem_Tools->menuAction()->setMenuRole(QAction::ApplicationSpecificRole);

  // Loading and building left free memory behind that an idle program should not hold.
  ReleaseFreeMemory();
}

void TVelkaro::FormDestroy()
{
  if (FDestroyed)
    return;
  FDestroyed = true;
  // The system's reports stop first; any that still arrive find the window shutting down.
  StopSystemWatchers();
  // From here on no worker delivers to the window any more.
  SetApplicationTerminating(true);
  UnregisterLoginPrompt();
  // The status thread first: it ends on the flag and frees itself.
  StopStatusThread(QuitWorkerWaitMS);

  SaveSettings();
  const bool QuickUnmount = Preferences.QuickUnMountClose;
  if (QuickUnmount)
    UnmountAllShares();

  // Unmounts get the time they need within a bound; anything else in flight (a mount
  // thread waiting for its tool) is not worth holding the quit for.
  if (!WaitForWorkerThreads(QuickUnmount ? QuitUnmountWaitMS : QuitWorkerWaitMS))
    AddToLog(QStringLiteral("- Quit: %1 worker thread(s) still running").arg(RunningWorkerThreads()), false);

  if (AliasLookupThread) {
    // Its destructor stops it and answers a delivery it may wait in.
    delete AliasLookupThread;
    AliasLookupThread = nullptr;
  }
  if (Tray)
    Tray->TrayIcon->hide();
}

void TVelkaro::StopStatusThread(int TimeoutMS)
{
  SetStatusThread(nullptr);
  if (FStatusThread.isNull())
    return;
  TStatusThread* Thread = FStatusThread;
  FStatusThread.clear();
  // Never destroy a running thread: one that does not end in time ends with the process.
  if (Thread->StopAndWait(TimeoutMS))
    delete Thread; // its own deleteLater may not come any more once the event loop is gone
}

void TVelkaro::UpdateTrayMenu()
{
  if (Tray)
    Tray->UpdateTrayMenu();
  else
    UpdateShareButtons(); // before start-up: the rebuild's last step only
}

void TVelkaro::UpdateAdminMenuCaptions()
{
  if (Tray)
    Tray->UpdateAdminMenuCaptions();
}

void TVelkaro::MenuItem_ShareDefinitionsClick(QObject* Sender)
{
  ShowFormIfAllowed(this);
  // The page is chosen even when the lock kept the window closed.
  btnToggleSettingsAndShares(Tray && Sender == Tray->MenuItem_ShareDefinitions ? static_cast<QObject*>(btnGotoShares)
                                                                               : btnGotoPreferences);
}
