// The preferences page and the administrator lock: the transfers between the page and
// Preferences, the page's handlers, start at login, the window frames and the lock.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "platform/Authorization.h"
#include "support/qnh_XPNotifications.h"
#include "support/qnh_macOS_LoginItems.h"
#include "ui_main.h"

namespace {

void Log(const QString& Text)
{
  AddToLog(Text, false);
}

// Holds back the hints (tool tips) of one window while they are switched off.
class THintSwitch : public QObject
{
public:
  // Filtering on the application rather than on the form is what reaches the tool-tip events of
  // child widgets, since Qt sends those to the widget under the pointer. The form is the parent
  // and deletes the filter, and Qt drops a deleted filter from the application by itself.
  explicit THintSwitch(TVelkaro* Form) : QObject(Form), FForm(Form) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // HintsShown is read at each event, so switching hints on or off works at once, without
    // installing or removing the filter.
    if (Event->type() == QEvent::ToolTip && !FForm->HintsShown) {
      // The filter also sees objects that are not widgets, for which the cast gives null.
      // Comparing window() with the form limits the effect to this window; tool tips of the log
      // window still appear.
      auto* W = qobject_cast<QWidget*>(Watched);
      if (W && W->window() == FForm)
        return true;
    }
    return false;
  }

private:
  TVelkaro* FForm;
};

// A contact of "IT desk" adds a last line "(IT desk)"; an empty contact adds nothing, so no bare
// brackets show.
QString AccessDeniedText(const QString& Contact)
{
  QString Text =
      QStringLiteral("Admin Priviliges required.\n\nPlease try again or \ncontact your System Administrator.");
  if (!Contact.isEmpty())
    Text += QStringLiteral("\n(") + Contact + u')';
  return Text;
}

// Whether Rect, placed as it is, would show at least partly on one of the screens.
bool OnSomeScreen(const QRect& Rect)
{
  // One overlapping pixel is enough. With a single screen whose available area is 1920 by 1080 at
  // 0,0, a frame 800 wide at x = 1900 and y = 100 counts as reachable, the same frame at x = 2000
  // does not.
  for (const QScreen* S : QGuiApplication::screens())
    if (S->availableGeometry().intersects(Rect))
      return true;
  return false;
}

} // namespace

// ---- Set-up ----

void TVelkaro::SetUpPreferencesPage()
{
  // Copies the widget pointers of the generated form into members. The transfers and handlers
  // below use these members without null tests, so this has to run before any of them.
  Ui::TVelkaro& U = *FUi;
  ScrollBoxPreferences = U.ScrollBoxPreferences;
  cbPrefs_Autostart = U.cbPrefs_Autostart;
  cbPrefs_SaveWindowPositions = U.cbPrefs_SaveWindowPositions;
  cbPrefs_HidePasswords = U.cbPrefs_HidePasswords;
  lblPrefs_PollingInterval = U.lblPrefs_PollingInterval;
  sePrefs_PollingIntervalSeconds = U.sePrefs_PollingIntervalSeconds;
  lblPrefs_PollingIntervalSeconds = U.lblPrefs_PollingIntervalSeconds;
  cbPrefs_Admin_LockPreferences = U.cbPrefs_Admin_LockPreferences;
  lblAdmin_SystemAdminContact = U.lblAdmin_SystemAdminContact;
  edPrefs_Admin_SystemAdminContact = U.edPrefs_Admin_SystemAdminContact;
  lblExplainAdminlock = U.lblExplainAdminlock;
  edPrefs_Template_Title = U.edPrefs_Template_Title;
  cbPrefs_Template_Enabled = U.cbPrefs_Template_Enabled;
  cbPrefs_Template_AutoNaming = U.cbPrefs_Template_AutoNaming;
  cbPrefs_Template_NamingShareType = U.cbPrefs_Template_NamingShareType;
  cbPrefs_Template_NamingServerPath = U.cbPrefs_Template_NamingServerPath;
  cbPrefs_Template_NamingServerName = U.cbPrefs_Template_NamingServerName;
  cbPrefs_Template_NamingWOL = U.cbPrefs_Template_NamingWOL;
  cbPrefs_Template_SendPing = U.cbPrefs_Template_SendPing;
  cbPrefs_Template_SendWOL = U.cbPrefs_Template_SendWOL;
  cbPrefs_Template_MenuGroupLine = U.cbPrefs_Template_MenuGroupLine;
  cbPrefs_Template_RevealInFinder = U.cbPrefs_Template_RevealInFinder;
  rbPrefs_Template_MountStyle_System = U.rbPrefs_Template_MountStyle_System;
  rbPrefs_Template_MountStyle_Commandline = U.rbPrefs_Template_MountStyle_Commandline;
  lblPrefs_Template_Options = U.lblPrefs_Template_Options;
  edPrefs_Template_Options = U.edPrefs_Template_Options;
  rbPrefs_Template_StandardMount = U.rbPrefs_Template_StandardMount;
  rbPrefs_Template_CustomMount = U.rbPrefs_Template_CustomMount;
  edPrefs_Template_CustomMountPath = U.edPrefs_Template_CustomMountPath;
  btnPrefs_Template_SelectCustomMountDir = U.btnPrefs_Template_SelectCustomMountDir;
  cbPrefs_RemounOnWakerUp = U.cbPrefs_RemounOnWakerUp;
  cbPrefs_QuickUnmountNetworkLoss = U.cbPrefs_QuickUnmountNetworkLoss;
  cbPrefs_RevealDir = U.cbPrefs_RevealDir;
  cbPrefs_RevealContent = U.cbPrefs_RevealContent;
  cbPrefs_AlwaysPingBeforeMount = U.cbPrefs_AlwaysPingBeforeMount;
  cbPrefs_QuickUnmountClose = U.cbPrefs_QuickUnmountClose;
  cbPrefs_FastPing = U.cbPrefs_FastPing;
  cbPrefs_MountWhenUnlocked = U.cbPrefs_MountWhenUnlocked;
  cbPrefs_EjectUSBOnSleep = U.cbPrefs_EjectUSBOnSleep;
  cbPrefs_ShowConfirmations = U.cbPrefs_ShowConfirmations;
  cbPrefs_ShowHints = U.cbPrefs_ShowHints;
  cbPrefs_ShowNotifications = U.cbPrefs_ShowNotifications;
  cbPrefs_BeepNotifications = U.cbPrefs_BeepNotifications;
  btnResetPreferences = U.btnResetPreferences;
  btnResetNewShareTemplate = U.btnResetNewShareTemplate;

  // The form owns the filter as its parent, so no pointer to it is kept.
  new THintSwitch(this);
}

// ---- Transfers ----

void TVelkaro::ControlsToPreferences()
{
  // PreferencesToControls sets the controls one by one, and a change signal from an early one can
  // lead here while later ones still show old values. Without this return the old polling
  // interval, for example, would overwrite P.PollingSeconds before it had been put on the page.
  if (LoadingSettings)
    return;
  TPreferences& P = Preferences;
  P.StartAtSystemStart = cbPrefs_Autostart->isChecked();
  P.ShowAppHints = cbPrefs_ShowHints->isChecked();
  P.ShowConfirmations = cbPrefs_ShowConfirmations->isChecked();
  P.SaveWindowPosition = cbPrefs_SaveWindowPositions->isChecked();
  HintsShown = P.ShowAppHints;
  // The comparison must come before the assignment below: the old record is the only sign of a
  // change, and this method runs for changes of other controls too.
  if (cbPrefs_HidePasswords->isChecked() != P.AlwaysHidePassword)
    Log(QStringLiteral("- Masking passwords status: ") + (cbPrefs_HidePasswords->isChecked()
                                                              ? QStringLiteral("PASSWORDS MASKED")
                                                              : QStringLiteral("PASSWORDS VISIBLE")));
  P.AlwaysHidePassword = cbPrefs_HidePasswords->isChecked();
  if (LogWindow)
    LogWindow->MenuItem_RevealUsernamePassword->setChecked(!P.AlwaysHidePassword);
  P.RemountOnWakeUp = cbPrefs_RemounOnWakerUp->isChecked();
  P.EjectUSBOnSleep = cbPrefs_EjectUSBOnSleep->isChecked();
  P.QuickUnMountNetwork = cbPrefs_QuickUnmountNetworkLoss->isChecked();
  P.QuickUnMountClose = cbPrefs_QuickUnmountClose->isChecked();
  P.ShowNotifications = cbPrefs_ShowNotifications->isChecked();
  P.RevealInFinderShowsContent = cbPrefs_RevealContent->isChecked();
  P.AlwaysPingBeforeMount = cbPrefs_AlwaysPingBeforeMount->isChecked();
  // The record holds 1 for ticked and 2 for not ticked. Loading tests for 1 alone, so another
  // number shows as not ticked and becomes 2 at the next transfer.
  P.FastPing = cbPrefs_FastPing->isChecked() ? 1 : 2;
  P.MountWhenUnlocked = cbPrefs_MountWhenUnlocked->isChecked();
  P.NotificationsBeep = cbPrefs_BeepNotifications->isChecked();
  // The beep box is only greyed out while notifications are off; its tick is still stored and
  // comes back into use with them.
  cbPrefs_BeepNotifications->setEnabled(P.ShowNotifications);
  SetNotificationsBeep(P.NotificationsBeep);
  P.PollingSeconds = sePrefs_PollingIntervalSeconds->value();
  SetStatusInterval(P.PollingSeconds);
  // An empty path is how the default location is recorded, and PreferencesToControls picks the
  // radio button by it. Choosing the default therefore discards a custom path that was typed in.
  if (rbPrefs_DefaultINILocation->isChecked()) {
    P.SharedINIFile.clear();
    // This run takes the emptied text already; the edit's own change would only repeat it.
    const QSignalBlocker Quiet(edPrefs_SharedINILocation);
    edPrefs_SharedINILocation->clear();
  } else {
    P.SharedINIFile = edPrefs_SharedINILocation->text();
  }
  // As with the password mask, the old record is compared before it is replaced, so only a real
  // change is logged.
  if (cbPrefs_Admin_LockPreferences->isChecked() != P.ProtectPreferences)
    Log(QStringLiteral("- Password protection Preferences status: ") +
        (cbPrefs_Admin_LockPreferences->isChecked() ? QStringLiteral("PREFERENCES LOCKED")
                                                    : QStringLiteral("PREFERENCES ACCESSIBLE")));
  P.ProtectPreferences = cbPrefs_Admin_LockPreferences->isChecked();
  P.AdminContactInfo = edPrefs_Admin_SystemAdminContact->text();
  // Without a log window both values keep what they had. A line limit of 500 is stored as 500
  // while its box is ticked and as 0 when it is not, so 0 means the box is off.
  if (LogWindow) {
    P.AutoCloseLogWindow = !LogWindow->MenuItem_LeaveLogOpen->isChecked();
    P.MaxLinesLog = LogWindow->cbLogLen_lines->isChecked() ? LogWindow->seLogLen_lines->value() : 0;
  }
  ShowLogButtons();
  btnAdminSaveSettings->setVisible(P.ProtectPreferences);
}

// The opposite direction to ControlsToPreferences: fills the page, the log window's items and the
// template controls from the record, and applies what depends on them, such as the echo mode of
// the password field.
void TVelkaro::PreferencesToControls()
{
  const TPreferences& P = Preferences;
  // A plain flag, not a counter: it has to stay set until the last control is filled, and a nested
  // call would clear it too early.
  LoadingSettings = true;
  cbPrefs_Autostart->setChecked(P.StartAtSystemStart);
  cbPrefs_ShowHints->setChecked(P.ShowAppHints);
  HintsShown = P.ShowAppHints;
  cbPrefs_ShowConfirmations->setChecked(P.ShowConfirmations);
  cbPrefs_SaveWindowPositions->setChecked(P.SaveWindowPosition);
  cbPrefs_HidePasswords->setChecked(P.AlwaysHidePassword);
  if (LogWindow)
    LogWindow->MenuItem_RevealUsernamePassword->setChecked(!P.AlwaysHidePassword);
  edLoginPassword->setEchoMode(P.AlwaysHidePassword ? QLineEdit::Password : QLineEdit::Normal);
  UpdatePasswordEye();
  cbPrefs_RemounOnWakerUp->setChecked(P.RemountOnWakeUp);
  cbPrefs_EjectUSBOnSleep->setChecked(P.EjectUSBOnSleep);
  cbPrefs_QuickUnmountNetworkLoss->setChecked(P.QuickUnMountNetwork);
  cbPrefs_QuickUnmountClose->setChecked(P.QuickUnMountClose);
  cbPrefs_ShowNotifications->setChecked(P.ShowNotifications);
  cbPrefs_BeepNotifications->setChecked(P.NotificationsBeep);
  cbPrefs_BeepNotifications->setEnabled(P.ShowNotifications);
  // A radio button of a pair is switched off by switching its partner on.
  (P.RevealInFinderShowsContent ? cbPrefs_RevealContent : cbPrefs_RevealDir)->setChecked(true);
  cbPrefs_AlwaysPingBeforeMount->setChecked(P.AlwaysPingBeforeMount);
  cbPrefs_FastPing->setChecked(P.FastPing == 1);
  cbPrefs_MountWhenUnlocked->setChecked(P.MountWhenUnlocked);
  lblPrefs_PollingInterval->setEnabled(true);
  lblPrefs_PollingIntervalSeconds->setEnabled(true);
  sePrefs_PollingIntervalSeconds->setEnabled(true);
  sePrefs_PollingIntervalSeconds->setValue(P.PollingSeconds);
  // The radio pair has no field of its own in the record; an empty path selects the default
  // location and disables the path field.
  rbPrefs_DefaultINILocation->setChecked(P.SharedINIFile.isEmpty());
  rbPrefs_CustomINILocation->setChecked(!rbPrefs_DefaultINILocation->isChecked());
  edPrefs_SharedINILocation->setText(P.SharedINIFile);
  edPrefs_SharedINILocation->setEnabled(rbPrefs_CustomINILocation->isChecked());
  cbPrefs_Admin_LockPreferences->setChecked(P.ProtectPreferences);
  lblAdmin_SystemAdminContact->setEnabled(P.ProtectPreferences);
  edPrefs_Admin_SystemAdminContact->setText(P.AdminContactInfo);
  if (LogWindow) {
    LogWindow->MenuItem_LeaveLogOpen->setChecked(!P.AutoCloseLogWindow);
    LogWindow->cbLogLen_lines->setChecked(P.MaxLinesLog > 0);
    // With the limit off this passes 0, which the spin box holds to its own range. The number
    // shown then does not matter, because the unticked box makes the next transfer store 0 again.
    LogWindow->seLogLen_lines->setValue(P.MaxLinesLog);
  }
  ShowLogButtons();
  btnAdminSaveSettings->setVisible(P.ProtectPreferences);
  ShareTemplateToControls();
  LoadingSettings = false;
  UpdateAdminMenuCaptions();
}

// ---- Handlers of the page ----

void TVelkaro::cbPrefs_ChangePreferences()
{
  // Stays quiet while another method, such as the autostart handler, sets controls itself and
  // makes the transfer at a moment of its own choosing.
  if (UpdatingControls != 0)
    return;
  ControlsToPreferences();
}

void TVelkaro::cbPrefs_NewShareTemplate()
{
  ControlsToShareTemplate();
}

void TVelkaro::cbPrefs_IgnorUsernameOnDetectChange()
{
  // Unlike the shared handler this does not look at UpdatingControls; only the loading flag inside
  // ControlsToPreferences holds the transfer back.
  ControlsToPreferences();
}

void TVelkaro::cbPrefs_EnablePollingChange()
{
  ControlsToPreferences();
}

void TVelkaro::cbPrefs_FastPingChange()
{
  // The fast-ping box is taken over by the shared handler.
}

void TVelkaro::cbPrefs_AutostartChange()
{
  // Setting the box further down can bring its change signal back here; this test ends that second
  // round before it touches the login item again. It also means the counter is 0 on entry, so
  // resetting it to 0 at the end is right.
  if (UpdatingControls != 0)
    return;
  UpdatingControls = 2;
  // The leading :: selects the global functions; the members of the same names merely forward to
  // them.
  if (cbPrefs_Autostart->isChecked())
    ::AddLoginItem();
  else
    ::RemoveLoginItem();
  // The real state wins over the click.
  cbPrefs_Autostart->setChecked(::IsLoginItem());
  // Called directly because the shared handler is muted here, and after the box was corrected. If
  // adding the login item fails, the box goes back to unticked, the record gets false and the log
  // says DISABLED.
  ControlsToPreferences();
  UpdatingControls = 0;
  AddToLog(QStringLiteral("Changed AutoStart option: ") +
               (cbPrefs_Autostart->isChecked() ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED")),
           false);
}

void TVelkaro::cbPrefs_HidePasswordsChange(QObject* Sender)
{
  if (LoadingSettings)
    return;
  // For a click on the box, the stored setting decides and not the new tick. If passwords are
  // visible, Hide is true at once and nobody is asked. If they are masked, the administrator is
  // asked: approval gives false and shows them, refusal gives true and puts the tick back. Another
  // sender leaves the box as it stands.
  if (Sender == cbPrefs_HidePasswords) {
    // Hiding needs no rights; showing needs the administrator. The record follows
    // the box below, so that the change is logged.
    const bool Hide = !Preferences.AlwaysHidePassword || !AdminAuthenticate();
    // Without the blocker, correcting the box would call this handler again and could ask for the
    // administrator a second time.
    const QSignalBlocker Quiet(cbPrefs_HidePasswords);
    cbPrefs_HidePasswords->setChecked(Hide);
  }
  // Read only now, after a refused request has been undone, so that the field, the eye button and
  // the log menu all follow the final state.
  const bool Masking = cbPrefs_HidePasswords->isChecked();
  edLoginPassword->setEchoMode(Masking ? QLineEdit::Password : QLineEdit::Normal);
  UpdatePasswordEye();
  if (LogWindow)
    LogWindow->MenuItem_RevealUsernamePassword->setChecked(!Masking);
  ControlsToPreferences();
}

void TVelkaro::cbPrefs_Admin_LockPreferencesChange()
{
  // There is no loading test here: a call during a load still sets the enabled states, while
  // ControlsToPreferences returns without storing anything.
  const bool Locked = cbPrefs_Admin_LockPreferences->isChecked();
  lblAdmin_SystemAdminContact->setEnabled(Locked);
  edPrefs_Admin_SystemAdminContact->setEnabled(Locked);
  btnClearAdminContact->setEnabled(Locked);
  ControlsToPreferences();
  // Comes after the transfer, so the captions are refreshed with the new lock state already in
  // Preferences.
  UpdateAdminMenuCaptions();
}

void TVelkaro::cbPrefs_Template_AutoNamingChange()
{
  // The four naming parts are greyed out without automatic naming but keep their ticks, so
  // switching it on again restores the earlier choice.
  const bool On = cbPrefs_Template_AutoNaming->isChecked();
  for (QCheckBox* B : {cbPrefs_Template_NamingShareType, cbPrefs_Template_NamingServerPath,
                       cbPrefs_Template_NamingServerName, cbPrefs_Template_NamingWOL})
    B->setEnabled(On);
  ControlsToShareTemplate();
}

void TVelkaro::btnPrefs_Template_SelectDirClick()
{
  const QString Chosen =
      ChooseMountFolder(QStringLiteral("Select Mount Path for Template"), edPrefs_Template_CustomMountPath->text());
  // An empty answer leaves the path in the field as it was.
  if (!Chosen.isEmpty())
    edPrefs_Template_CustomMountPath->setText(Chosen);
}

void TVelkaro::btnResetPreferencesClick()
{
  // Clicks and edits still in the queue are handled before the defaults are set, not after them,
  // where they would change the fresh values. Other handlers of the window may therefore run
  // inside this call.
  QCoreApplication::processEvents();
  SetPreferenceDefaults();
  QCoreApplication::processEvents();
}

void TVelkaro::btnResetNewShareTemplateClick()
{
  // Keeps handlers that test UpdatingControls from reacting while the controls are filled. The
  // defaults must be set first, since the controls are filled from the template.
  UpdatingControls = 2;
  SetDefaultShareTemplate();
  ShareTemplateToControls();
  UpdatingControls = 0;
}

// ---- Hooks of the preference readers ----

void TVelkaro::SetNotificationsBeep(bool On)
{
  NotificationSettings.PlaySound = On;
}

bool TVelkaro::IsLoginItem()
{
  // The :: is essential here and in the two methods below: without it the name would find the
  // member itself, which would call itself without end.
  return ::IsLoginItem();
}

void TVelkaro::AddLoginItem()
{
  ::AddLoginItem();
}

void TVelkaro::RemoveLoginItem()
{
  ::RemoveLoginItem();
}

QRect TVelkaro::WindowRect(TFormWindow Window)
{
  // The cast gives both branches a common type, as the two window classes are not otherwise
  // convertible to each other.
  const QWidget* W = Window == TFormWindow::Main ? static_cast<QWidget*>(this) : LogWindow;
  if (!W)
    return QRect();
  // pos() includes the window frame and size() leaves it out, which matches move() and resize() in
  // SetWindowRect. Taking the position from geometry() instead would shift a framed window by its
  // title bar at each save and restore.
  return QRect(W->pos(), W->size());
}

void TVelkaro::SetWindowRect(TFormWindow Window, const QRect& Rect)
{
  QWidget* W = Window == TFormWindow::Main ? static_cast<QWidget*>(this) : LogWindow;
  // Also turns away the null rectangle that WindowRect returns when there is no log window.
  if (!W || Rect.width() <= 0 || Rect.height() <= 0)
    return;
  // Each dimension is raised to the minimum separately: with a minimum of 600 by 400, a stored 500
  // by 700 becomes 600 by 700. The size is applied even when the position below is refused.
  W->resize(Rect.size().expandedTo(W->minimumSize()));
  // Wayland does not let a program place its own windows; a frame on a screen that is
  // gone would put the window out of reach.
  if (QGuiApplication::platformName() != QStringLiteral("wayland") && OnSomeScreen(Rect))
    W->move(Rect.topLeft());
}

void TVelkaro::SetMainWindowPlacement(bool Designed)
{
  // A restored frame keeps its place at the next show; otherwise the window is centred.
  Placement = Designed ? TPlacement::Designed : TPlacement::ScreenCenter;
}

// ---- Administrator lock ----

bool RequestAdminAuthorization(QString* Reason)
{
  // Reason may be null when the caller does not want the text; otherwise it is filled whether or
  // not the rights were granted.
  const Authorization::Answer A = AdminAuthorization().RequestAdminRights();
  if (Reason)
    *Reason = A.Reason;
  // The system's dialog took the focus.
  QWidget* Front = QApplication::activeWindow() ? QApplication::activeWindow() : Velkaro;
  // A hidden window is left alone, so a request made while only the tray is in use does not try to
  // bring one forward.
  if (Front && Front->isVisible()) {
    Front->raise();
    Front->activateWindow();
  }
  return A.Granted;
}

bool TVelkaro::AdminAuthenticate()
{
  // The grant is logged and returned but not remembered here, so each call makes a new request.
  QString Reason;
  const bool Granted = RequestAdminAuthorization(&Reason);
  if (Granted) {
    AddToLog(QStringLiteral("Administrator Authentication approved"), false);
  } else {
    AddToLog(QStringLiteral("*** WARNING *** Administrator Authentication FAILED!"), false);
    if (!Reason.isEmpty())
      AddToLog(QStringLiteral("- ") + Reason, false);
  }
  return Granted;
}

bool TVelkaro::ShowFormIfAllowed(QWidget* Form)
{
  // Returns true so that the checks below can show the window and report success in one statement.
  auto Show = [Form] {
    Form->show();
    Form->raise();
    Form->activateWindow();
    return true;
  };
  // Once one of the two windows is open, the other opens without asking.
  if (Form->isVisible() || (LogWindow && LogWindow->isVisible()) || isVisible())
    return Show();
  // The order matters: with the lock off, the administrator is never asked. With it on and both
  // windows closed, approval opens the window, and refusal leads to the message and false. Qt
  // counts a minimised window as visible, so that one too spares the question above.
  if (!Preferences.ProtectPreferences || AdminAuthenticate())
    return Show();
  ShowMessageDlg(QStringLiteral("Velkaro - Access Denied"), AccessDeniedText(Preferences.AdminContactInfo), mtError,
                 TMsgDlgButtons{mbOK});
  return false;
}
