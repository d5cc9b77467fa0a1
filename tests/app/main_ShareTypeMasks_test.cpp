/*
 * Compares the share settings form with a hand-written table of digits that says, for each share
 * type, which controls are shown or enabled. The fixture builds a real window, sets up its masks
 * and shows it, since the last test measures laid-out positions. The tests then switch types
 * through ShowControlsForShareType and read the widgets back. Two tests cover the tables from both
 * sides: the expected rows against the form, and the program's own mask rows against the form. The
 * others cover effects beyond plain switching: the selected mount style, the password hint and
 * where the test buttons sit.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_control_helpers.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/RecordingLogSink.h"

namespace {

// One character per share type, in the order SMB AFP NFS WebDAV FTP SSHFS SSH WOL
// Script Undefined Separator: 1 shown (or enabled), 0 hidden (or disabled).
struct Expected
{
  // Object name of the widget, looked up at run time, so a misspelt name fails the test and not
  // the build.
  const char* Control;
  // Indexed directly with the numeric share type, so a row needs all 11 digits.
  const char* Types;
  // True for controls that stay on the form and are only greyed out; the digits are then compared
  // with isEnabled.
  bool EnabledRow = false;
};

// Reading a row: cbUseSSL has its single 1 at index 3, so it is shown for WebDAV alone. A row of
// zeros, as for lblMounted, means hidden whatever the type.
const Expected Table[] = {
    {"cbShareType", "11111111111"},
    {"lblShareType", "11111111111"},
    {"bevelLine1", "11111111111"},
    {"lblGenericOptions", "11111111111"},
    {"cbEnableAutoMenuTitle", "11111111111"},
    {"cbAutoNameShareType", "11111111111"},
    {"cbAutoNameServerName", "11111111111"},
    {"cbAutoNameServerPath", "11111111111"},
    {"cbAutoNameWakeOnLAN", "11111111111"},
    {"lblAutoName_Example", "11111111111"},
    {"lblAutoName_SMB", "11111111111"},
    {"lblAutoName_WOL", "11111111111"},
    {"lblAutoName_ServerPath", "11111111111"},
    {"lblAutoName_ServerAddress", "11111111111"},
    {"cbAutoMount_AtStartup", "11111111111"},
    {"cbRevealOnMount", "11111100000"},
    {"cbHideDesktopIcon", "11111100000"},
    {"lblOnMount", "11111100000"},
    {"bevelLine2", "11111111111"},
    {"lblWOLorRunScript", "00000001100"},
    {"lblServerAddress", "11111111000"},
    {"edServerAddress", "11111111000"},
    {"btnClearServerAddress", "11111111000"},
    {"btnPingTest", "11111111000"},
    {"lblServerPort", "00011110000"},
    {"seServerPort", "00011110000"},
    {"cbUseSSL", "00010000000"},
    {"lblServerPath", "11111100000"},
    {"cbServerPath", "11111100000"},
    {"lblDomain", "10000000000"},
    {"edDomain", "10000000000"},
    {"btnClearDomain", "10000000000"},
    {"bevelLine3", "11111111100"},
    {"lblUseLogin", "11011110000"},
    {"cbUseLogin", "11011110000"},
    {"lblLoginUsername", "11011110000"},
    {"edLoginUsername", "11011110000"},
    {"btnClearUsername", "11011110000"},
    {"lblLoginPassword", "11011110000"},
    {"edLoginPassword", "11011110000"},
    {"lblShowHidePassword", "11011110000"},
    {"btnClearPassword", "11011110000"},
    {"btnInstallSSHKeys", "00000110000"},
    {"bevelLine4", "11011110000"},
    {"lblAutomount", "11111111000"},
    {"cbAutoMount_AtServerAppear", "11111110000"},
    {"cbAutoMount_AtNetworkChange", "11111111000"},
    {"cbSpecificMACAddress", "11111111000"},
    {"lblMACNeededForMount", "11111111000"},
    {"pnAutomountMACAddress", "11111111000"},
    {"pnAutomountMACAddress_Find", "11111111000"},
    {"lblMaxMountAttempts", "11111100000"},
    {"seMaxMountAttempts", "11111100000"},
    {"lblMaxMountAttemptsExplain", "11111100000"},
    {"bevelLine5", "11111100000"},
    {"lblAdvMountOptions", "11111100000"},
    {"pnMountStyle", "11111100000"},
    {"rbMountStyle_Commandline", "11111000000", true},
    {"rbMountStyle_System", "11111000000", true},
    {"lblOptions", "11111100000", true},
    {"edOptions", "11111100000", true},
    {"btnClearOptions", "11111100000", true},
    {"lblCustomMountPath", "11111100000"},
    {"pnMountPath", "11111100000"},
    {"cbMountReadOnly", "11111100000"},
    {"bevelLine6", "11111111100"},
    {"cbRunScriptBeforeMount", "11111111000"},
    {"edRunScriptBefore", "11111111000"},
    {"btnClearScriptBefore", "11111111000"},
    {"btnTestScriptBefore", "11111111000"},
    {"cbPingBeforeMount", "11111111000"},
    {"lblEtraMountOptions", "11111111000"},
    {"cbSendWOLbeforeMount", "11111111000"},
    {"pnWakeOnLAN", "11111111000"},
    {"cbMountDelayEnabled", "11111111100"},
    {"seMountDelay", "11111111100"},
    {"lblMountDelay", "11111111100"},
    {"cbRunScriptAfterMount", "11111111100"},
    {"edRunScript", "11111111100"},
    {"btnClearScript", "11111111100"},
    {"btnTestScript", "11111111100"},
    {"cbFallbackServerEnabled", "11111100000"},
    {"cbFallbackServer", "11111100000"},
    {"cbAllowForcedUnMount", "11111100000"},
    {"lblMounted", "00000000000"},
};

// Each test gets a fresh window and an empty share list, because the list is global and would
// otherwise carry shares over.
struct main_ShareTypeMasks : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  std::unique_ptr<TVelkaro> W;

  void SetUp() override
  {
    // Cleared before the window is built, so the constructor cannot meet shares of an earlier
    // test.
    ShareList().Clear();
    W = std::make_unique<TVelkaro>();
    // FormCreate is not run here, so the masks have to be set up by hand before a test switches
    // the type.
    W->InitShareTypeMasks();
    // A fixed size gives the position test the same room to lay out on each run.
    W->resize(1183, 862);
    W->show();
  }
  void TearDown() override
  {
    // The window goes first, while the list it works on is still filled.
    W.reset();
    ShareList().Clear();
    // This global outlives the window; a value left above zero would reach the next test.
    UpdatingControls = 0;
  }
  // Searches the whole widget tree and returns null for an unknown name, so callers check the
  // result before using it.
  QWidget* Control(const char* Name) { return W->findChild<QWidget*>(QLatin1String(Name)); }
};

} // namespace

TEST_F(main_ShareTypeMasks, EveryTypeShowsExactlyTheControlsOfItsMasks)
{
  // The loop value is also the index into Types, so the enum must start at 0 and keep the order of
  // the digits.
  for (int Type = stSMB; Type <= stSeparator; ++Type) {
    // Start from the opposite state, so that each control must be set for this type.
    for (const Expected& E : Table) {
      QWidget* C = Control(E.Control);
      ASSERT_NE(C, nullptr) << E.Control;
      // Only the property under test is inverted. For SMB, edDomain has a 1 and so starts hidden;
      // a row for enabling stays visible.
      C->setVisible(E.EnabledRow || E.Types[Type] == '0');
      // For SSHFS, rbMountStyle_System has a 0 and so starts enabled; the switch must grey it out
      // to pass.
      C->setEnabled(!E.EnabledRow || E.Types[Type] == '0');
    }
    W->ShowControlsForShareType(TNetworkShareType(Type));
    for (const Expected& E : Table) {
      QWidget* C = Control(E.Control);
      const bool On = E.Types[Type] == '1';
      if (E.EnabledRow)
        EXPECT_EQ(C->isEnabled(), On) << E.Control << " enabled for " << qPrintable(ShareTypeShortName(Type));
      else
        EXPECT_EQ(!C->isHidden(), On) << E.Control << " shown for " << qPrintable(ShareTypeShortName(Type));
    }
  }
}

TEST_F(main_ShareTypeMasks, EveryRowNamesAControlOfTheForm)
{
  // The reverse of the test above: a mask row whose control was renamed or removed would switch
  // nothing, and shows up here.
  for (const TShareTypeMaskRow& Row : ShareTypeMaskTable())
    EXPECT_NE(Control(Row.Control), nullptr) << Row.Control;
  // The mount path label is not switched, but its mask says for which types a path exists.
  const TShareTypeMaskRow* Path = ShareTypeMaskRow(QStringLiteral("lblCurrentShare_Path"));
  // Must stop the test on null, as the next lines dereference the row.
  ASSERT_NE(Path, nullptr);
  EXPECT_EQ(Path->Apply, maNotApplied);
  EXPECT_TRUE(Path->Mask.Contains(stSSHFS));
  EXPECT_FALSE(Path->Mask.Contains(stSSH));
  // Log exists before the window is built, so errors from SetUp count here too.
  EXPECT_FALSE(Log.Texts().join("\n").contains("ERROR")) << qPrintable(Log.Texts().join("\n"));
}

TEST_F(main_ShareTypeMasks, MountStyleFollowsTheTypesThatHaveAChoice)
{
  // Without a choice the command line is selected; with one, the selection stays.
  W->rbMountStyle_System->setChecked(true);
  // The panel has a 1 for SSHFS but both radio buttons have a 0: the choice stays in view, greyed
  // out, and falls back to the command line.
  W->ShowControlsForShareType(stSSHFS);
  EXPECT_FALSE(W->pnMountStyle->isHidden());
  EXPECT_FALSE(W->rbMountStyle_System->isEnabled());
  EXPECT_FALSE(W->rbMountStyle_Commandline->isEnabled());
  EXPECT_TRUE(W->rbMountStyle_Commandline->isChecked());

  // Going back to a type with a choice does not bring back the System selection made before SSHFS.
  W->ShowControlsForShareType(stSMB);
  EXPECT_TRUE(W->rbMountStyle_Commandline->isChecked());
  W->rbMountStyle_System->setChecked(true);
  // SMB and NFS both offer the choice, so the user's selection has to survive this switch.
  W->ShowControlsForShareType(stNFS);
  EXPECT_TRUE(W->rbMountStyle_System->isChecked());
}

TEST_F(main_ShareTypeMasks, PasswordHintAndKeyInstallationFollowTheType)
{
  // The password field is shown for SSH and SMB alike, so its hint has to change with the type;
  // the key button is shown only for SSHFS and SSH.
  W->ShowControlsForShareType(stSSH);
  EXPECT_EQ(W->edLoginPassword->placeholderText(), "Leave blank when using SSH keys to authenticate");
  EXPECT_FALSE(W->btnInstallSSHKeys->isHidden());
  W->ShowControlsForShareType(stSMB);
  EXPECT_EQ(W->edLoginPassword->placeholderText(), "Your password");
  EXPECT_TRUE(W->btnInstallSSHKeys->isHidden());
}

TEST_F(main_ShareTypeMasks, TestButtonsSitRightBelowTheLastVisibleLine)
{
  // With the login shown the buttons follow its line; without it (NFS) they move up
  // to the line above the login.
  struct Case
  {
    TNetworkShareType Type;
    // The lowest line still shown: bevelLine4 has a 0 for NFS and WOL, which leaves bevelLine3.
    const char* LineAbove;
  };
  for (const Case& C : {Case{stSMB, "bevelLine4"}, Case{stNFS, "bevelLine3"}, Case{stWOL, "bevelLine3"}}) {
    W->ShowControlsForShareType(C.Type);
    // Hidden so that the warning panel cannot affect the measured distance.
    W->pnShareWarning->setVisible(false);
    W->pcShareDetails->setCurrentWidget(W->tsSharesBasicSettings);
    // Layout changes are posted as events; without this and the activate calls the positions could
    // still be those of the previous type.
    QCoreApplication::processEvents();
    W->tsSharesBasicSettings->layout()->activate();
    for (QLayout* L : W->tsSharesBasicSettings->findChildren<QLayout*>())
      L->activate();
    QWidget* Line = Control(C.LineAbove);
    // Both edges are mapped to the window, since the line and the button may have different
    // parents.
    const int LineBottom = Line->mapTo(W.get(), QPoint(0, Line->height())).y();
    const int ButtonTop = W->btnMountTest->mapTo(W.get(), QPoint(0, 0)).y();
    EXPECT_GE(ButtonTop, LineBottom) << C.LineAbove;
    // A gap of 0 to 19 pixels passes; a hidden login block that still took up room would push the
    // button further down.
    EXPECT_LT(ButtonTop - LineBottom, 20) << C.LineAbove;
  }
}
