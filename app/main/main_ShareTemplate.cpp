// The template for new shares and its controls on the preferences page.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "app/main/main.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_tools_and_constants.h"

namespace {

// Ties one naming check box to the title option it stands for. ShareTemplateToControls and
// ControlsToShareTemplate both loop over the same table, so a new option needs only one more row
// to be shown and stored.
struct TNamingBox
{
  // A pointer to member, so the constant table needs no window; this->*N.Box finds the control in
  // the window at hand.
  QCheckBox* TVelkaro::*Box;
  TAutoMenuTitleOption Option;
};

const TNamingBox NamingBoxes[] = {
    {&TVelkaro::cbPrefs_Template_NamingShareType, atShareType},
    {&TVelkaro::cbPrefs_Template_NamingServerPath, atServerpath},
    {&TVelkaro::cbPrefs_Template_NamingServerName, atServername},
    {&TVelkaro::cbPrefs_Template_NamingWOL, atWakeOnLAN},
};

} // namespace

void TVelkaro::ShareTemplateToControls()
{
  const TNetworkShare& T = ShareTemplate;
  // T refers to the live template. Without this mark, a change signal from a setter below could
  // run ControlsToShareTemplate and overwrite fields that have not been shown yet.
  UpdatingControls = 2;
  cbPrefs_Template_Enabled->setChecked(T.Enabled);
  edPrefs_Template_Title->setText(T.MenuTitle);
  // Auto naming has no field of its own: it counts as on when the set holds at least one option.
  cbPrefs_Template_AutoNaming->setChecked(!T.AutoMenuTitle.IsEmpty());
  for (const TNamingBox& N : NamingBoxes) {
    (this->*N.Box)->setEnabled(cbPrefs_Template_AutoNaming->isChecked());
    (this->*N.Box)->setChecked(T.AutoMenuTitle.Contains(N.Option));
  }
  cbPrefs_Template_ShareType->setCurrentIndex(int(T.ShareType));
  const bool CommandLine = T.MountStyle == msCommandline;
  rbPrefs_Template_MountStyle_System->setChecked(T.MountStyle == msSystemDefault);
  rbPrefs_Template_MountStyle_Commandline->setChecked(CommandLine);
  lblPrefs_Template_Options->setEnabled(CommandLine);
  edPrefs_Template_Options->setText(T.CMDOptions);
  edPrefs_Template_Options->setEnabled(CommandLine);
  rbPrefs_Template_StandardMount->setEnabled(T.MountStyle == msSystemDefault);
  rbPrefs_Template_StandardMount->setChecked(!T.UseCustomPath);
  rbPrefs_Template_CustomMount->setChecked(T.UseCustomPath);
  edPrefs_Template_CustomMountPath->setEnabled(T.UseCustomPath);
  edPrefs_Template_CustomMountPath->setText(T.CustomMountPath);
  btnPrefs_Template_SelectCustomMountDir->setEnabled(T.UseCustomPath);
  cbPrefs_Template_SendPing->setChecked(T.PingBeforeMount);
  cbPrefs_Template_SendWOL->setChecked(T.WakeOnLAN);
  cbPrefs_Template_RevealInFinder->setChecked(T.RevealOnMount);
  cbPrefs_Template_MenuGroupLine->setChecked(T.SeparatorLine);
  UpdatingControls = 0;
}

void TVelkaro::ControlsToShareTemplate()
{
  // Changes made by the program while it fills controls are not user input and must not be stored.
  if (UpdatingControls != 0)
    return;
  TNetworkShare& T = ShareTemplate;
  T.Enabled = cbPrefs_Template_Enabled->isChecked();
  T.MenuTitle = edPrefs_Template_Title->text();
  // Cleared first, so that with auto naming off the set stays empty, which is how the off state is
  // stored.
  T.AutoMenuTitle.Clear();
  if (cbPrefs_Template_AutoNaming->isChecked())
    for (const TNamingBox& N : NamingBoxes)
      T.AutoMenuTitle.Set(N.Option, (this->*N.Box)->isChecked());
  T.ShareType = ValidShareType(cbPrefs_Template_ShareType->currentIndex());
  // Any state in which the system button is not checked is stored as command line.
  T.MountStyle = rbPrefs_Template_MountStyle_System->isChecked() ? msSystemDefault : msCommandline;
  const bool CommandLine = T.MountStyle == msCommandline;
  lblPrefs_Template_Options->setEnabled(CommandLine);
  T.CMDOptions = edPrefs_Template_Options->text();
  edPrefs_Template_Options->setEnabled(CommandLine);
  if (CommandLine && !rbPrefs_Template_CustomMount->isChecked()) {
    // The standard place is offered for the system mount style only. This handler
    // runs again from the radio button's change and finishes the copy there.
    rbPrefs_Template_CustomMount->setChecked(true);
  }
  rbPrefs_Template_StandardMount->setEnabled(!CommandLine);
  // Read after the step above. With command line chosen while the standard place was checked, the
  // custom button is checked by now, so this gives true and the path field and its button become
  // usable.
  T.UseCustomPath = rbPrefs_Template_CustomMount->isChecked();
  edPrefs_Template_CustomMountPath->setEnabled(T.UseCustomPath);
  T.CustomMountPath = edPrefs_Template_CustomMountPath->text();
  btnPrefs_Template_SelectCustomMountDir->setEnabled(T.UseCustomPath);
  T.PingBeforeMount = cbPrefs_Template_SendPing->isChecked();
  T.WakeOnLAN = cbPrefs_Template_SendWOL->isChecked();
  T.RevealOnMount = cbPrefs_Template_RevealInFinder->isChecked();
  T.SeparatorLine = cbPrefs_Template_MenuGroupLine->isChecked();
  // No control on the page sets this. It is the IPv4 limited broadcast address, which reaches the
  // local network without knowing its subnet.
  T.WOLBroadcast = QStringLiteral("255.255.255.255");
}
