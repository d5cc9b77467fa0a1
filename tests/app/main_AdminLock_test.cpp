/*
 * Checks that, with the preferences locked, opening the main or log window and unmasking passwords
 * need a grant from polkit. A private bus carries a mocked authority: Allow sets what it grants, a
 * test then triggers a menu item or the password box, and looks at the windows, the recorded
 * dialogs, the log and the number of requests. The installed authorization, the share list and
 * UpdatingControls are shared by the whole program, so the fixture brings them back to a known
 * state.
 */
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/log/log.h"
#include "app/main/MainFormTrayTargets.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/RecordingLogSink.h"
#include "harness/PrivateBus.h"
#include "platform/linux/PolkitAuthorization.h"

// GoogleTest finds this overload through the argument's namespace, so it has to stand outside the
// unnamed one. Failed comparisons then show the text itself.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

const QString Polkit = QStringLiteral("org.freedesktop.PolicyKit1");
const QString Authority = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString Denied = QStringLiteral("Velkaro - Access Denied|Admin Priviliges required.\n\nPlease try again or \n"
                                      "contact your System Administrator.");
const QString Approved = QStringLiteral("Administrator Authentication approved");
const QString Failed = QStringLiteral("*** WARNING *** Administrator Authentication FAILED!");

// Installs an authorization for its lifetime.
struct UseAuthorization
{
  explicit UseAuthorization(Authorization* A) { SetAdminAuthorization(A); }
  // Puts back null, not the authorization that was installed before. After a nested use ends, the
  // outer one is no longer in force.
  ~UseAuthorization() { SetAdminAuthorization(nullptr); }
};

// The lock against polkit's interface as python3-dbusmock's polkitd template serves it
// on a private system bus.
struct main_AdminLock : ::testing::Test
{
  // The members are destroyed from the last to the first. So Installed withdraws the authorization
  // before Auth goes, and the connection and the mock are gone before the bus they use. Keep this
  // order when adding members.
  TemporaryHome Home;
  std::unique_ptr<TLogWindow> LogForm{std::make_unique<TLogWindow>()};
  RecordingLogSink Log;
  PrivateBus Bus{PrivateBus::Flavour::System};
  std::unique_ptr<DBusMock> Polkitd;
  std::unique_ptr<BusConnection> Connection;
  std::unique_ptr<PolkitAuthorization> Auth;
  std::unique_ptr<UseAuthorization> Installed;
  std::unique_ptr<TVelkaro> W;
  std::unique_ptr<TMainFormTrayTargets> Targets;
  QStringList Messages;

  // A failed ASSERT ends the set-up and GoogleTest then skips the test body, so the tests can rely
  // on a running bus and mock.
  void SetUp() override
  {
    ASSERT_TRUE(Bus.Running()) << qPrintable(Bus.Error());
    Polkitd = std::make_unique<DBusMock>(Bus, Polkit, QStringList{"--system", "-t", "polkitd"}, Authority);
    ASSERT_TRUE(Polkitd->Running()) << qPrintable(Polkitd->Error());
    Connection = std::make_unique<BusConnection>(Bus.Address());
    Auth = std::make_unique<PolkitAuthorization>(Connection->Bus, 3000);
    Installed = std::make_unique<UseAuthorization>(Auth.get());
    ShareList().Clear();
    W = std::make_unique<TVelkaro>();
    // Takes the place of the modal dialog, which would wait for a user. Caption and text are
    // joined with a bar, the form the Denied constant has.
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      Messages << Caption + "|" + Msg;
      return mrOK;
    };
    W->SetUpSettingsFile();
    Targets = std::make_unique<TMainFormTrayTargets>(*W);
    W->Tray = new TTrayMenu(*Targets, W.get());
    // Locked only now, when the tray menu exists. The log is cleared last, so that a test sees
    // just the lines it causes.
    Lock(true);
    Log.Clear();
  }
  void TearDown() override
  {
    // The window goes first, while the tray targets it was given and the share list still exist.
    W.reset();
    ShareList().Clear();
    UpdatingControls = 0;
  }
  void Lock(bool On, const QString& Contact = QString())
  {
    W->cbPrefs_Admin_LockPreferences->setChecked(On);
    W->edPrefs_Admin_SystemAdminContact->setText(Contact);
  }
  // Replaces the mock's list of granted actions, and an empty list refuses the request. An ASSERT
  // in here leaves only this helper, the calling test goes on.
  void Allow(bool Granted)
  {
    const QDBusMessage R = CallOnBus(Connection->Bus, Polkit, Authority, "org.freedesktop.DBus.Mock", "SetAllowed",
                                     {Granted ? QStringList{PolkitAuthorization::AdminActionId} : QStringList{}});
    ASSERT_EQ(R.type(), QDBusMessage::ReplyMessage) << qPrintable(R.errorMessage());
  }
  // The menu's items act queued, once the event loop runs.
  static void Choose(QAction* Item)
  {
    Item->trigger();
    QCoreApplication::processEvents();
  }
  // Counts the requests since the mock was started. Nothing resets it, so a test compares with an
  // earlier count or knows how many came before.
  int Checks() const { return int(Polkitd->Calls("CheckAuthorization").size()); }
  void HideBoth()
  {
    W->hide();
    LogForm->hide();
  }
};

} // namespace

// "Share Definitions" and "Preferences…" from the menu, and the log window's item.
TEST_F(main_AdminLock, MenuItemsOpenTheirWindowOnlyWhenGranted)
{
  // The item is a pointer to member and the window a function, because the table holds no objects
  // of its own; both are applied to the fixture inside the loop.
  const struct
  {
    const char* Name;
    QAction* TTrayMenu::*Item;
    QWidget* (*Window)(main_AdminLock&);
  } Items[] = {
      {"Share Definitions", &TTrayMenu::MenuItem_ShareDefinitions,
       [](main_AdminLock& T) -> QWidget* { return T.W.get(); }},
      {"Preferences", &TTrayMenu::MenuItem_Preferences, [](main_AdminLock& T) -> QWidget* { return T.W.get(); }},
      {"Open Log Window", &TTrayMenu::MenuItem_OpenLogWindow,
       [](main_AdminLock& T) -> QWidget* { return T.LogForm.get(); }},
  };
  EXPECT_EQ(W->Tray->MenuItem_ShareDefinitions->text(), "Share Definitions (Admin only)");
  EXPECT_EQ(W->Tray->MenuItem_Preferences->text(), QString::fromUtf8("Preferences\u2026 (Admin only)"));
  for (const auto& I : Items) {
    QWidget* Form = I.Window(*this);
    for (const bool Granted : {false, true}) {
      // An open window would open the other one without a request, so both have to be closed
      // before each try.
      HideBoth();
      Allow(Granted);
      Messages.clear();
      Log.Clear();
      const int Before = Checks();
      Choose(W->Tray->*I.Item);
      EXPECT_EQ(Checks(), Before + 1) << I.Name; // asked every time, nothing kept
      EXPECT_EQ(Form->isVisible(), Granted) << I.Name;
      EXPECT_EQ(Messages, Granted ? QStringList{} : QStringList{Denied}) << I.Name;
      EXPECT_TRUE(Log.Texts().contains(Granted ? Approved : Failed)) << I.Name;
    }
  }
  // The page is chosen even when the window stayed closed.
  HideBoth();
  Allow(false);
  Choose(W->Tray->MenuItem_Preferences);
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsPreferences);
  Choose(W->Tray->MenuItem_ShareDefinitions);
  EXPECT_EQ(W->pcShares->currentWidget(), W->tsShares);

  // The request names this process and asks with user interaction.
  const QVariantList Call = Polkitd->Calls("CheckAuthorization").constLast();
  // The five arguments are subject, action, details, flags and cancellation id.
  ASSERT_EQ(Call.size(), 5);
  const QVariantList Subject = Call[0].toList();
  ASSERT_EQ(Subject.size(), 2);
  EXPECT_EQ(Subject[0].toString(), "unix-process");
  const QVariantMap Details = Subject[1].toMap();
  EXPECT_EQ(Details.value("pid").toLongLong(), qint64(::getpid()));
  // The start time goes with the process id, because the system may give the same id to a later
  // process.
  EXPECT_GT(Details.value("start-time").toULongLong(), 0u);
  EXPECT_EQ(Details.value("start-time").toULongLong(), ProcessStartTime(::getpid()));
  EXPECT_EQ(Call[1].toString(), PolkitAuthorization::AdminActionId);
  EXPECT_EQ(Call[3].toUInt(), 1u);
}

TEST_F(main_AdminLock, OneOpenWindowOpensTheOtherAndNoLockAsksNothing)
{
  // Refused throughout, so a window that opens here can only have been opened without asking.
  Allow(false);
  HideBoth();
  LogForm->show();
  Choose(W->Tray->MenuItem_ShareDefinitions);
  EXPECT_TRUE(W->isVisible());
  LogForm->hide();
  Choose(W->Tray->MenuItem_OpenLogWindow);
  EXPECT_TRUE(LogForm->isVisible());
  EXPECT_EQ(Checks(), 0);

  // Without the lock the refusal set above no longer matters, and the item's text loses its
  // "(Admin only)".
  Lock(false);
  HideBoth();
  Choose(W->Tray->MenuItem_Preferences);
  EXPECT_TRUE(W->isVisible());
  EXPECT_EQ(Checks(), 0);
  EXPECT_EQ(W->Tray->MenuItem_Preferences->text(), QString::fromUtf8("Preferences\u2026"));
  EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(main_AdminLock, AccessDeniedNamesTheContact)
{
  Allow(false);
  for (const QString& Contact : {QStringLiteral("Anna Berg, ext. 4711"), QString()}) {
    Lock(true, Contact);
    HideBoth();
    Messages.clear();
    Choose(W->Tray->MenuItem_ShareDefinitions);
    // The contact follows in brackets on a line of its own. Without a contact the line is left out
    // altogether, so there are no empty brackets.
    EXPECT_EQ(Messages, QStringList{Contact.isEmpty() ? Denied : Denied + "\n(" + Contact + ")"});
  }
}

// Unmasking passwords (the box, and with it the log window's reveal item) needs the grant; masking never asks.
TEST_F(main_AdminLock, PasswordBoxAndRevealItem)
{
  QAction* Reveal = LogForm->MenuItem_RevealUsernamePassword;
  ASSERT_TRUE(W->cbPrefs_HidePasswords->isChecked());
  const QString Hidden = W->lblShowHidePassword->text();
  Allow(false);
  // The refusal is handled inside this call: the box is already checked again when it returns. One
  // request in all shows that putting the check mark back does not ask a second time.
  W->cbPrefs_HidePasswords->setChecked(false);
  EXPECT_TRUE(W->cbPrefs_HidePasswords->isChecked());
  EXPECT_TRUE(Preferences.AlwaysHidePassword);
  EXPECT_FALSE(Reveal->isChecked());
  EXPECT_TRUE(Log.Texts().contains(Failed));
  EXPECT_EQ(Checks(), 1);

  EXPECT_EQ(W->lblShowHidePassword->text(), Hidden);
  Allow(true);
  Log.Clear();
  // The same step with the grant. Box, preference, log window item and password field have to
  // change together, and the status is logged just once.
  W->cbPrefs_HidePasswords->setChecked(false);
  const QString Shown = W->lblShowHidePassword->text();
  EXPECT_NE(Shown, Hidden);
  EXPECT_FALSE(W->cbPrefs_HidePasswords->isChecked());
  EXPECT_FALSE(Preferences.AlwaysHidePassword);
  EXPECT_TRUE(Reveal->isChecked());
  EXPECT_EQ(Log.Texts().filter("Masking"), QStringList{"- Masking passwords status: PASSWORDS VISIBLE"});
  EXPECT_EQ(W->edLoginPassword->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(W->lblShowHidePassword->text(), Shown);
  EXPECT_EQ(Checks(), 2);

  // Refused again before masking, so that a request made by mistake would show as a box that stays
  // unchecked and as a third check.
  Allow(false);
  W->cbPrefs_HidePasswords->setChecked(true);
  EXPECT_TRUE(Preferences.AlwaysHidePassword);
  EXPECT_FALSE(Reveal->isChecked());
  EXPECT_EQ(W->edLoginPassword->echoMode(), QLineEdit::Password);
  EXPECT_NE(W->lblShowHidePassword->text(), Shown);
  EXPECT_EQ(Checks(), 2);
}

// Without polkit on the bus, and with a polkit that never answers, the request is refused and says why.
TEST_F(main_AdminLock, MissingOrHangingPolkitRefuses)
{
  // A second bus with no mock on it, so that nobody owns polkit's name there.
  PrivateBus Empty{PrivateBus::Flavour::System};
  ASSERT_TRUE(Empty.Running());
  BusConnection EmptyConnection(Empty.Address());
  {
    PolkitAuthorization None(EmptyConnection.Bus, 3000);
    UseAuthorization Use(&None);
    EXPECT_FALSE(W->AdminAuthenticate());
    const QStringList L = Log.Texts();
    ASSERT_GE(L.size(), 2);
    // The reason is logged right after the failure line, so the two are looked up from the end of
    // the log.
    EXPECT_EQ(L[L.size() - 2], Failed);
    EXPECT_TRUE(L.last().startsWith("- polkit cannot be asked: ")) << qPrintable(L.last());
  }
  {
    // A connection name that was never registered gives an unconnected object. The request is made
    // directly here, without installing the authorization.
    PolkitAuthorization NoBus{QDBusConnection(QStringLiteral("no-such-connection"))};
    const Authorization::Answer A = NoBus.RequestAdminRights();
    EXPECT_FALSE(A.Granted);
    EXPECT_TRUE(A.Reason.startsWith("no system bus")) << qPrintable(A.Reason);
  }
  // Granted first, so that only the missing answer can be the cause of the refusal.
  Allow(true);
  ASSERT_EQ(CallOnBus(Connection->Bus, Polkit, Authority, "org.freedesktop.DBus.Mock", "SimulateHang", {true}).type(),
            QDBusMessage::ReplyMessage);
  // A limit of 500 in place of the fixture's 3000 keeps the wait short. The authorization is
  // installed anew, since the end of the first block left none.
  PolkitAuthorization Hanging(Connection->Bus, 500);
  UseAuthorization Use(&Hanging);
  Log.Clear();
  EXPECT_FALSE(W->AdminAuthenticate());
  EXPECT_EQ(Log.Texts(), (QStringList{Failed, "- polkit gave no answer in time"}));
}
