/*
 * Operates the preferences page of the main window through its controls and checks that the global
 * Preferences and ShareTemplate records, the settings file and the login entry follow. Each test
 * starts with an empty share list and a new window that has set up its settings file in a
 * temporary home. Restart builds another window over the same home, so a test that wants its
 * changes back has to call SaveSettings first. File dialogs and message boxes are answered by
 * hooks in the fixture. The UpdatingControls and LoadingSettings globals hold back the controls'
 * write-back, so they have to be zero and false whenever a test expects a change to be taken over.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/log/log.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/FakeAuthorization.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SamePreferences.h"
#include "platform/IniFile.h"
#include "support/linux/qnh_macOS_LoginItems_linux.h"
#include "support/qnh_XPNotifications.h"
#include "support/qnh_macOS_LoginItems.h"

// GoogleTest finds this by argument-dependent lookup when it prints a QString in a failure. It has
// to stay in the global namespace, where QString lives, and not move into the unnamed one below.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

// Members are built from top to bottom and destroyed in reverse, so the temporary home is there
// before either window and goes after them. LogForm belongs to the fixture and not to W: Restart
// does not replace it, and its controls keep their state.
struct main_Preferences : ::testing::Test
{
  TemporaryHome Home;
  std::unique_ptr<TLogWindow> LogForm{std::make_unique<TLogWindow>()};
  RecordingLogSink Log;
  FakeAuthorization Auth;
  std::unique_ptr<TVelkaro> W;
  QList<QFileDialog*> Dialogs;
  // The answer to the next file dialog. The hook reads it when the dialog is run, so a test can
  // change it between clicks; empty stands for a cancelled dialog.
  QString ChosenPath;
  QStringList Messages;

  void SetUp() override
  {
    ShareList().Clear();
    NewWindow();
    W->SetUpSettingsFile();
    // Setting up the file may log entries of its own; the tests count only what comes after.
    Log.Clear();
  }
  void TearDown() override
  {
    W.reset();
    ShareList().Clear();
    // These globals outlive the window. Left set, they would keep the next test's controls from
    // changing their preferences.
    UpdatingControls = 0;
    LoadingSettings = false;
  }
  void NewWindow()
  {
    // The old window is destroyed first. The assignment alone would build the new one while the
    // old one still existed.
    W.reset();
    W = std::make_unique<TVelkaro>();
    W->RunFileDialog = [this](QFileDialog* D) {
      Dialogs << D;
      return ChosenPath;
    };
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      Messages << Caption + "|" + Msg;
      return mrOK;
    };
  }
  // A restart: the defaults, a new window, the settings file read again.
  void Restart()
  {
    NewWindow();
    W->SetUpSettingsFile();
  }
  QStringList Logged() const { return Log.Texts(); }
  QString AutostartFile() const { return qnh_linux::AutostartFile(QCoreApplication::applicationName()); }
};

} // namespace

// Every control of the page takes its preference over at once.
TEST_F(main_Preferences, EachControlChangesItsPreferenceAtOnce)
{
  TPreferences& P = Preferences;
  struct Case
  {
    const char* Name;
    QAbstractButton* Control;
    // A function and not a value, because the preference has to be read after each change of the
    // control, not when the table is built.
    std::function<bool()> Field;
  };
  // FastPing is a number: 1 with the box ticked, 2 without. Rows with two conditions also check a
  // side effect, such as the beep box being enabled by ShowNotifications; for the off state they
  // show only that at least one of the two is off.
  const Case Cases[] = {
      {"SaveWindowPosition", W->cbPrefs_SaveWindowPositions, [&] { return P.SaveWindowPosition; }},
      {"RemountOnWakeUp", W->cbPrefs_RemounOnWakerUp, [&] { return P.RemountOnWakeUp; }},
      {"QuickUnMountNetwork", W->cbPrefs_QuickUnmountNetworkLoss, [&] { return P.QuickUnMountNetwork; }},
      {"AlwaysPingBeforeMount", W->cbPrefs_AlwaysPingBeforeMount, [&] { return P.AlwaysPingBeforeMount; }},
      {"QuickUnMountClose", W->cbPrefs_QuickUnmountClose, [&] { return P.QuickUnMountClose; }},
      {"FastPing", W->cbPrefs_FastPing, [&] { return P.FastPing == 1; }},
      {"MountWhenUnlocked", W->cbPrefs_MountWhenUnlocked, [&] { return P.MountWhenUnlocked; }},
      {"EjectUSBOnSleep", W->cbPrefs_EjectUSBOnSleep, [&] { return P.EjectUSBOnSleep; }},
      {"ShowConfirmations", W->cbPrefs_ShowConfirmations, [&] { return P.ShowConfirmations; }},
      {"ShowAppHints", W->cbPrefs_ShowHints, [&] { return P.ShowAppHints && W->HintsShown; }},
      {"NotificationsBeep", W->cbPrefs_BeepNotifications,
       [&] { return P.NotificationsBeep && NotificationSettings.PlaySound; }},
      {"ShowNotifications", W->cbPrefs_ShowNotifications,
       [&] { return P.ShowNotifications && W->cbPrefs_BeepNotifications->isEnabled(); }},
      {"RevealInFinderShowsContent", W->cbPrefs_RevealContent, [&] { return P.RevealInFinderShowsContent; }},
  };
  for (const Case& C : Cases) {
    // Both values are worked out before the first pass, so a box that starts ticked goes through
    // false and then true. Each control is changed twice and ends as it began.
    for (const bool On : {!C.Control->isChecked(), C.Control->isChecked()}) {
      // Qt does not let the checked button of an exclusive group be unchecked directly, so a radio
      // button is switched off by choosing its partner, cbPrefs_RevealDir.
      if (On || !qobject_cast<QRadioButton*>(C.Control))
        C.Control->setChecked(On);
      else
        W->cbPrefs_RevealDir->setChecked(true);
      EXPECT_EQ(C.Field(), On) << C.Name;
      EXPECT_EQ(C.Control->isChecked(), On) << C.Name;
    }
  }
  W->sePrefs_PollingIntervalSeconds->setValue(45);
  EXPECT_EQ(P.PollingSeconds, 45);
  EXPECT_EQ(W->sePrefs_PollingIntervalSeconds->minimum(), 10);
  EXPECT_EQ(W->sePrefs_PollingIntervalSeconds->maximum(), 32768);
  W->edPrefs_Admin_SystemAdminContact->setText("Anna, room 12");
  EXPECT_EQ(P.AdminContactInfo, "Anna, room 12");
  // The log window's line limit is taken over with any change of the page.
  LogForm->cbLogLen_lines->setChecked(true);
  LogForm->seLogLen_lines->setValue(250);
  W->cbPrefs_EjectUSBOnSleep->toggle();
  EXPECT_EQ(P.MaxLinesLog, 250);
  // The spin box still holds 250, but with the limit switched off the preference becomes 0. The
  // toggle after it is only there to make the page take the log window's state over.
  LogForm->cbLogLen_lines->setChecked(false);
  W->cbPrefs_EjectUSBOnSleep->toggle();
  EXPECT_EQ(P.MaxLinesLog, 0);

  // While the settings load, or while controls are filled, nothing is written back.
  LoadingSettings = true;
  W->cbPrefs_QuickUnmountClose->toggle();
  // The box has changed and the preference has kept its old value, so the two must now differ.
  EXPECT_NE(P.QuickUnMountClose, W->cbPrefs_QuickUnmountClose->isChecked());
  LoadingSettings = false;
  // With 2 instead of 1 the test also covers a value above one: anything but zero has to hold the
  // write back.
  UpdatingControls = 2;
  W->cbPrefs_RemounOnWakerUp->toggle();
  EXPECT_NE(P.RemountOnWakeUp, W->cbPrefs_RemounOnWakerUp->isChecked());
  UpdatingControls = 0;
}

TEST_F(main_Preferences, LockAndMaskingLogTheirChangesOnce)
{
  // The window is not shown in this test, so isVisible() would be false for every control.
  // isHidden() tells whether the button itself was hidden.
  EXPECT_TRUE(W->btnAdminSaveSettings->isHidden());
  EXPECT_FALSE(W->edPrefs_Admin_SystemAdminContact->isEnabled());
  W->cbPrefs_Admin_LockPreferences->setChecked(true);
  EXPECT_TRUE(Preferences.ProtectPreferences);
  EXPECT_FALSE(W->btnAdminSaveSettings->isHidden());
  EXPECT_TRUE(W->edPrefs_Admin_SystemAdminContact->isEnabled());
  EXPECT_TRUE(W->lblAdmin_SystemAdminContact->isEnabled());
  W->cbPrefs_ShowHints->toggle(); // another change: no second lock line
  W->cbPrefs_Admin_LockPreferences->setChecked(false);
  EXPECT_FALSE(Preferences.ProtectPreferences);
  EXPECT_TRUE(W->btnAdminSaveSettings->isHidden());
  // Joining the filtered entries checks their number, order and text in one comparison; a repeated
  // lock line would make it fail.
  EXPECT_EQ(Logged().filter("Password protection").join('\n'),
            "- Password protection Preferences status: PREFERENCES LOCKED\n"
            "- Password protection Preferences status: PREFERENCES ACCESSIBLE");
  // Switching the lock itself never asks for rights.
  EXPECT_EQ(Auth.Requests, 0);
}

TEST_F(main_Preferences, ResetsRestoreTheDefaultsInRecordAndControls)
{
  // Three values are moved away from their defaults first (off, 10 and on), as the reset would
  // otherwise have nothing to show.
  W->cbPrefs_QuickUnmountClose->setChecked(true);
  W->sePrefs_PollingIntervalSeconds->setValue(300);
  W->cbPrefs_FastPing->setChecked(false);
  W->btnResetPreferences->click();
  EXPECT_FALSE(Preferences.QuickUnMountClose);
  EXPECT_FALSE(W->cbPrefs_QuickUnmountClose->isChecked());
  EXPECT_EQ(Preferences.PollingSeconds, 10);
  EXPECT_EQ(W->sePrefs_PollingIntervalSeconds->value(), 10);
  EXPECT_EQ(Preferences.FastPing, 1);
  EXPECT_TRUE(W->cbPrefs_FastPing->isChecked());

  // The template: a half-filled copy back while the controls are filled would leave the old title.
  W->edPrefs_Template_Title->setText("My share");
  W->rbPrefs_Template_MountStyle_Commandline->setChecked(true);
  W->cbPrefs_Template_AutoNaming->setChecked(false);
  ASSERT_EQ(ShareTemplate.MenuTitle, "My share");
  W->btnResetNewShareTemplate->click();
  TNetworkShare Defaults;
  {
    // SetDefaultShareTemplate writes to the global ShareTemplate. The template left by the button
    // is put aside and restored, or the checks below would test this direct call instead of the
    // click.
    const TNetworkShare Kept = ShareTemplate;
    SetDefaultShareTemplate();
    Defaults = ShareTemplate;
    ShareTemplate = Kept;
  }
  EXPECT_EQ(ShareTemplate.MenuTitle, "[undefined]");
  EXPECT_EQ(W->edPrefs_Template_Title->text(), "[undefined]");
  EXPECT_EQ(ShareTemplate.MountStyle, msSystemDefault);
  EXPECT_TRUE(W->rbPrefs_Template_MountStyle_System->isChecked());
  EXPECT_EQ(ShareTemplate.AutoMenuTitle, Defaults.AutoMenuTitle);
  EXPECT_TRUE(W->cbPrefs_Template_NamingServerName->isEnabled());
  // Filling the controls must leave the count balanced. A remainder would make the page ignore all
  // later changes by the user.
  EXPECT_EQ(UpdatingControls, 0);
}

TEST_F(main_Preferences, TemplateControlsChangeTheTemplateAtOnce)
{
  TNetworkShare& T = ShareTemplate;
  W->cbPrefs_Template_Enabled->setChecked(!T.Enabled);
  EXPECT_EQ(T.Enabled, W->cbPrefs_Template_Enabled->isChecked());
  W->edPrefs_Template_Title->setText("Home NAS");
  EXPECT_EQ(T.MenuTitle, "Home NAS");
  for (QCheckBox* B : {W->cbPrefs_Template_SendPing, W->cbPrefs_Template_SendWOL, W->cbPrefs_Template_MenuGroupLine,
                       W->cbPrefs_Template_RevealInFinder})
    B->toggle();
  // The boxes were toggled from whatever the template's defaults are, so each field is compared
  // with its box and not with a fixed value.
  EXPECT_EQ(T.PingBeforeMount, W->cbPrefs_Template_SendPing->isChecked());
  EXPECT_EQ(T.WakeOnLAN, W->cbPrefs_Template_SendWOL->isChecked());
  EXPECT_EQ(T.SeparatorLine, W->cbPrefs_Template_MenuGroupLine->isChecked());
  EXPECT_EQ(T.RevealOnMount, W->cbPrefs_Template_RevealInFinder->isChecked());

  // The automatic title: its four parts are offered only while it is on.
  W->cbPrefs_Template_NamingWOL->setChecked(false);
  // Clearing one part takes only that part out of the set. Switching automatic naming off empties
  // the set, and switching it on again brings the server name back.
  EXPECT_FALSE(T.AutoMenuTitle.Contains(atWakeOnLAN));
  EXPECT_TRUE(T.AutoMenuTitle.Contains(atServername));
  W->cbPrefs_Template_AutoNaming->setChecked(false);
  EXPECT_TRUE(T.AutoMenuTitle.IsEmpty());
  EXPECT_FALSE(W->cbPrefs_Template_NamingShareType->isEnabled());
  W->cbPrefs_Template_AutoNaming->setChecked(true);
  EXPECT_TRUE(T.AutoMenuTitle.Contains(atServername));
  EXPECT_TRUE(W->cbPrefs_Template_NamingShareType->isEnabled());

  // A type chosen by the user is taken; one set from code is not.
  for (int i = stSMB; i <= stUndefined; ++i)
    W->cbPrefs_Template_ShareType->addItem(ShareTypeLongNames[i]);
  // setCurrentIndex does not emit activated, the signal Qt keeps for a choice made by the user, so
  // the template stays at stUndefined. Emitting the signal by hand then plays the user.
  W->cbPrefs_Template_ShareType->setCurrentIndex(stNFS);
  EXPECT_EQ(T.ShareType, stUndefined);
  emit W->cbPrefs_Template_ShareType->activated(stNFS);
  EXPECT_EQ(T.ShareType, stNFS);

  // The command line mounts under a custom folder only.
  ASSERT_TRUE(W->rbPrefs_Template_StandardMount->isChecked());
  // This one click has to change the template and the controls together: the custom path is
  // chosen, the standard one is locked, and the options field opens.
  W->rbPrefs_Template_MountStyle_Commandline->setChecked(true);
  EXPECT_EQ(T.MountStyle, msCommandline);
  EXPECT_TRUE(T.UseCustomPath);
  EXPECT_TRUE(W->rbPrefs_Template_CustomMount->isChecked());
  EXPECT_FALSE(W->rbPrefs_Template_StandardMount->isEnabled());
  EXPECT_TRUE(W->edPrefs_Template_Options->isEnabled());
  EXPECT_TRUE(W->btnPrefs_Template_SelectCustomMountDir->isEnabled());
  W->edPrefs_Template_Options->setText("-o soft");
  EXPECT_EQ(T.CMDOptions, "-o soft");
  W->rbPrefs_Template_MountStyle_System->setChecked(true);
  EXPECT_TRUE(W->rbPrefs_Template_StandardMount->isEnabled());
  EXPECT_FALSE(W->edPrefs_Template_Options->isEnabled());
  W->rbPrefs_Template_StandardMount->setChecked(true);
  EXPECT_FALSE(T.UseCustomPath);
  EXPECT_FALSE(W->edPrefs_Template_CustomMountPath->isEnabled());
}

TEST_F(main_Preferences, TemplateMountFolderDialog)
{
  QDir().mkpath(Home.Path() + "/Mounts");
  // Text is what the field holds and Start the folder the dialog must open in. A leading ~ stands
  // for the home folder; a folder that does not exist, or an empty field, falls back to the home
  // folder itself.
  const struct
  {
    QString Text;
    QString Start;
  } Cases[] = {
      {"~/Mounts", Home.Path() + "/Mounts"},
      {Home.Path() + "/Mounts", Home.Path() + "/Mounts"},
      {"~/gone", Home.Path()},
      {"", Home.Path()},
  };
  for (const auto& C : Cases) {
    W->edPrefs_Template_CustomMountPath->setText(C.Text);
    // Emptied for each case, so that a size of 1 means this click opened exactly one dialog and
    // Dialogs[0] belongs to it.
    Dialogs.clear();
    ChosenPath.clear();
    // click() does nothing on a disabled button, and this one is meant for custom mounts only, so
    // the test enables it by hand.
    W->btnPrefs_Template_SelectCustomMountDir->setEnabled(true);
    W->btnPrefs_Template_SelectCustomMountDir->click();
    ASSERT_EQ(Dialogs.size(), 1);
    EXPECT_EQ(Dialogs[0]->windowTitle(), "Select Mount Path for Template");
    // Canonical paths are compared, since the temporary home may be reached through a symbolic
    // link and then have two spellings.
    EXPECT_EQ(QDir(Dialogs[0]->directory()).canonicalPath(), QDir(C.Start).canonicalPath()) << qPrintable(C.Text);
    EXPECT_EQ(W->edPrefs_Template_CustomMountPath->text(), C.Text); // cancelled: unchanged
  }
  ChosenPath = Home.Path() + "/Mounts";
  W->btnPrefs_Template_SelectCustomMountDir->click();
  EXPECT_EQ(W->edPrefs_Template_CustomMountPath->text(), ChosenPath);
  // Filling the field from the dialog has to reach the template too, just as typed text does.
  EXPECT_EQ(ShareTemplate.CustomMountPath, ChosenPath);
}

// Every preference set on the page, saved to the real file and read by a fresh start.
TEST_F(main_Preferences, SaveAndReloadKeepsEveryPreference)
{
  Auth.Grant = true; // showing passwords needs the administrator
  W->cbPrefs_Autostart->setChecked(false);
  W->cbPrefs_ShowHints->setChecked(false);
  W->cbPrefs_ShowConfirmations->setChecked(false);
  W->cbPrefs_SaveWindowPositions->setChecked(true);
  W->cbPrefs_HidePasswords->setChecked(false);
  W->cbPrefs_RemounOnWakerUp->setChecked(true);
  W->cbPrefs_EjectUSBOnSleep->setChecked(true);
  W->cbPrefs_QuickUnmountNetworkLoss->setChecked(true);
  W->cbPrefs_QuickUnmountClose->setChecked(true);
  W->cbPrefs_BeepNotifications->setChecked(false);
  W->cbPrefs_ShowNotifications->setChecked(false);
  W->cbPrefs_RevealDir->setChecked(true);
  W->cbPrefs_AlwaysPingBeforeMount->setChecked(false);
  W->cbPrefs_FastPing->setChecked(false);
  W->cbPrefs_MountWhenUnlocked->setChecked(true);
  W->sePrefs_PollingIntervalSeconds->setValue(77);
  W->cbPrefs_Admin_LockPreferences->setChecked(true);
  W->edPrefs_Admin_SystemAdminContact->setText("IT desk, 555-0100");
  LogForm->cbLogLen_lines->setChecked(true);
  LogForm->seLogLen_lines->setValue(321);
  // The log window's limit of 321 lines is taken over only with a change on this page. Two toggles
  // cause that and leave MountWhenUnlocked on, as set above.
  W->cbPrefs_MountWhenUnlocked->toggle();
  W->cbPrefs_MountWhenUnlocked->toggle();
  W->edPrefs_Template_Title->setText("New NAS");
  W->cbPrefs_Template_SendWOL->setChecked(true);
  W->rbPrefs_Template_MountStyle_Commandline->setChecked(true);
  W->edPrefs_Template_CustomMountPath->setText(Home.Path() + "/mnt");
  W->resize(1200, 720);
  W->move(25, 35);
  // Copies, not references: the restart fills both globals again, and there would be nothing left
  // to compare with.
  const TPreferences Before = Preferences;
  const TNetworkShare TemplateBefore = ShareTemplate;
  // These three were moved off their defaults. If a control had not responded, the reload could
  // match without the value ever having been saved.
  ASSERT_FALSE(Before.StartAtSystemStart);
  ASSERT_FALSE(Before.AlwaysHidePassword);
  ASSERT_EQ(Before.FastPing, 2);
  W->SaveSettings();

  // The log window survives the restart, so its box is cleared here; otherwise the check that it
  // is ticked would pass without the file being read.
  LogForm->cbLogLen_lines->setChecked(false);
  Restart();
  const TPreferences& P = Preferences;
  ExpectSamePreferences(P, Before);
  // And the controls show them.
  EXPECT_FALSE(W->cbPrefs_HidePasswords->isChecked());
  // The menu item has the opposite sense of the preference: passwords not hidden means that
  // revealing is ticked.
  EXPECT_TRUE(LogForm->MenuItem_RevealUsernamePassword->isChecked());
  EXPECT_TRUE(W->cbPrefs_RevealDir->isChecked());
  EXPECT_EQ(W->sePrefs_PollingIntervalSeconds->value(), 77);
  EXPECT_EQ(W->edPrefs_Admin_SystemAdminContact->text(), "IT desk, 555-0100");
  EXPECT_TRUE(LogForm->cbLogLen_lines->isChecked());
  EXPECT_EQ(LogForm->seLogLen_lines->value(), 321);
  EXPECT_FALSE(W->btnAdminSaveSettings->isHidden());
  // Notifications were saved as off, so the beep box has to be disabled after a load as well, not
  // only after a click.
  EXPECT_FALSE(W->cbPrefs_BeepNotifications->isEnabled());
  EXPECT_EQ(ShareTemplate.MenuTitle, TemplateBefore.MenuTitle);
  EXPECT_EQ(ShareTemplate.WakeOnLAN, true);
  EXPECT_EQ(ShareTemplate.MountStyle, msCommandline);
  EXPECT_EQ(ShareTemplate.CustomMountPath, Home.Path() + "/mnt");
  EXPECT_EQ(W->edPrefs_Template_Title->text(), "New NAS");
  // The test never chose the custom mount itself; it came with the command line style and has to
  // survive the reload.
  EXPECT_TRUE(W->rbPrefs_Template_CustomMount->isChecked());
  // The window frame comes back because the preference asks for it.
  EXPECT_EQ(W->Placement, TVelkaro::TPlacement::Designed);
  EXPECT_EQ(W->pos(), QPoint(25, 35));
  EXPECT_EQ(W->size(), QSize(1200, 720));
  // Showing the window keeps the restored place instead of centring it.
  W->show();
  EXPECT_EQ(W->pos(), QPoint(25, 35));
  W->hide();
}

TEST_F(main_Preferences, WindowFramesAreReadOnlyWhenAsked)
{
  W->resize(1210, 700);
  W->move(40, 50);
  W->SaveSettings();
  const IniFile Saved(Preferences.LocalINIFile);
  // The frame is written although this test never ticks cbPrefs_SaveWindowPositions; the
  // preference decides only whether it is read. The fallback of -1 cannot be mistaken for a stored
  // value.
  EXPECT_EQ(Saved.ReadInteger("WindowPositions", "Main.Left", -1), 40);
  EXPECT_EQ(Saved.ReadInteger("WindowPositions", "Main.Width", -1), 1210);
  EXPECT_TRUE(Saved.ValueExists("WindowPositions", "Log.Height"));
  Restart();
  EXPECT_EQ(W->Placement, TVelkaro::TPlacement::ScreenCenter);
  // The file holds 40, 50, so a window at that place would mean the frame was read without being
  // asked for.
  EXPECT_NE(W->pos(), QPoint(40, 50));
}

TEST_F(main_Preferences, StartAtLoginFollowsTheRealState)
{
  const QString File = AutostartFile();
  // The first start turned it on (the default) and wrote the entry.
  ASSERT_TRUE(W->cbPrefs_Autostart->isChecked());
  ASSERT_TRUE(QFile::exists(File));
  W->cbPrefs_Autostart->setChecked(false);
  EXPECT_FALSE(QFile::exists(File));
  EXPECT_FALSE(Preferences.StartAtSystemStart);
  W->cbPrefs_Autostart->setChecked(true);
  EXPECT_TRUE(IsLoginItem());
  EXPECT_TRUE(Preferences.StartAtSystemStart);
  EXPECT_EQ(Logged().filter("AutoStart").join('\n'),
            "Changed AutoStart option: DISABLED\nChanged AutoStart option: ENABLED");
  EXPECT_EQ(UpdatingControls, 0);

  // An entry that cannot be written: the box shows the real state.
  QFile::remove(File);
  // The folder is removed and a plain file put under its name, so that neither the folder nor the
  // entry in it can be created.
  QDir(QFileInfo(File).path()).removeRecursively();
  {
    QFile Blocker(QFileInfo(File).path());
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
  }
  W->cbPrefs_Autostart->setChecked(false);
  // Cleared after the box was switched off, so the single DISABLED line checked below can only
  // come from the failed attempt to switch it on.
  Log.Clear();
  W->cbPrefs_Autostart->setChecked(true);
  EXPECT_FALSE(W->cbPrefs_Autostart->isChecked());
  EXPECT_FALSE(Preferences.StartAtSystemStart);
  EXPECT_EQ(Logged().filter("AutoStart"), QStringList{"Changed AutoStart option: DISABLED"});

  // After a load the preference follows the real state, whatever the file says.
  W->SaveSettings();
  // The file is made to say yes while the login entry is still blocked. Releasing it has to
  // succeed before the restart, which reads the same file.
  IniFile Ini(Preferences.LocalINIFile);
  Ini.WriteBool("Preferences", "StartAtSystemStart", true);
  ASSERT_TRUE(Ini.Release());
  Restart();
  EXPECT_FALSE(Preferences.StartAtSystemStart);
  EXPECT_FALSE(W->cbPrefs_Autostart->isChecked());
}

TEST_F(main_Preferences, ForeignAutostartEntryIsNotOurs)
{
  const QString File = AutostartFile();
  W->cbPrefs_Autostart->setChecked(false);
  W->SaveSettings();
  // The command ends in this program's own name but lies in another folder, so comparing file
  // names alone would wrongly take the entry for ours.
  const QByteArray Foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/other/" +
                             QCoreApplication::applicationName().toUtf8() + "\n";
  {
    // The inner block closes the file, so its content is on disk before the restart looks at it.
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Foreign);
  }
  // Off in the file: the other program's entry is left alone and does not count.
  Restart();
  EXPECT_FALSE(Preferences.StartAtSystemStart);
  QFile F(File);
  ASSERT_TRUE(F.open(QIODevice::ReadOnly));
  EXPECT_EQ(F.readAll(), Foreign);
  F.close();
  // Ticked: the entry now starts this program.
  W->cbPrefs_Autostart->setChecked(true);
  EXPECT_TRUE(Preferences.StartAtSystemStart);
  EXPECT_TRUE(IsLoginItem());
}

TEST_F(main_Preferences, PageScrollsInItsOwnArea)
{
  ASSERT_NE(W->ScrollBoxPreferences, nullptr);
  const QList<QWidget*> Controls{W->cbPrefs_Autostart, W->gbPrefs_SettingsLocation, W->btnResetPreferences,
                                 W->btnBackupConfig,   W->edPrefs_Template_Title,   W->cbPrefs_BeepNotifications};
  for (QWidget* C : Controls)
    EXPECT_TRUE(W->ScrollBoxPreferences->widget()->isAncestorOf(C)) << qPrintable(C->objectName());
  // The button stays outside the scrolled area, so it does not move away with the page.
  EXPECT_FALSE(W->ScrollBoxPreferences->isAncestorOf(W->btnAdminSaveSettings));
  // The page scrolls up and down only: its content fits the width of a 1024 pixel screen.
  EXPECT_LT(W->ScrollBoxPreferences->widget()->minimumSizeHint().width(), 960);
}

// An import of the previous version's settings puts the login item where its AutoRun says.
TEST_F(main_Preferences, ImportReconcilesStartAtLogin)
{
  const QString Old = Home.Path() + "/old";
  QDir().mkpath(Old);
  for (const char* F : {"new-style/Velkaro.Preferences.ini", "old-style/Velkaro.ini", "old-style/NetworkShares.ini"})
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("v3/") + F), Old + "/" + QFileInfo(F).fileName()));
  // Starting from off gives the first import, with Yes, something to change; the second one, with
  // No, then has to take the entry away again.
  W->cbPrefs_Autostart->setChecked(false);
  ASSERT_FALSE(IsLoginItem());
  ChosenPath = Old + "/Velkaro.Preferences.ini"; // AutoRun=Yes
  W->ImportV3Config();
  EXPECT_TRUE(IsLoginItem());
  EXPECT_TRUE(Preferences.StartAtSystemStart);
  EXPECT_TRUE(W->cbPrefs_Autostart->isChecked());
  ChosenPath = Old + "/Velkaro.ini"; // AutoRun=No
  W->ImportV3Config();
  EXPECT_FALSE(IsLoginItem());
  EXPECT_FALSE(QFile::exists(AutostartFile()));
  EXPECT_FALSE(W->cbPrefs_Autostart->isChecked());
}
