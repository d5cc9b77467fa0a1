// Which editor controls are shown for which share type.
//
// Every masked control carries its share types in the property "ShareTypes" (the mask
// of its row in ShareTypeMaskTable). The layouts of the two pages close up around
// hidden controls, so a line or button below a hidden group moves up to the control
// before it without being anchored by hand.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_control_helpers.h"

namespace {

constexpr const char* ShareTypesProperty = "ShareTypes";

TNetworkShareTypes MaskOf(const QWidget* Control)
{
  return TNetworkShareTypes::FromMask(Control->property(ShareTypesProperty).toUInt());
}

} // namespace

// Visible exactly for the types of the control's mask.
void ShowForShareType(QWidget* Control, TNetworkShareType ShareType)
{
  Control->setVisible(MaskOf(Control).Contains(ShareType));
}

void TVelkaro::InitShareTypeMasks()
{
  for (const TShareTypeMaskRow& Row : ShareTypeMaskTable()) {
    QWidget* Control = findChild<QWidget*>(QLatin1String(Row.Control));
    if (!Control) {
      AddToLog(QStringLiteral("- ERROR: the editor has no control ") + QLatin1String(Row.Control), false);
      continue;
    }
    Control->setProperty(ShareTypesProperty, uint(Row.Mask.Mask()));
  }
}

void TVelkaro::ShowControlsForShareType(TNetworkShareType ShareType)
{
  for (const TShareTypeMaskRow& Row : ShareTypeMaskTable()) {
    QWidget* Control = findChild<QWidget*>(QLatin1String(Row.Control));
    if (!Control)
      continue;
    switch (Row.Apply) {
    case maVisible:
      ShowForShareType(Control, ShareType);
      break;
    case maEnabled:
      Control->setEnabled(MaskOf(Control).Contains(ShareType));
      break;
    case maNotApplied:
      break;
    }
    if (Control == lblShowHidePassword) {
      lblShowHidePassword->raise();
    } else if (Control == btnClearPassword) {
      edLoginPassword->setPlaceholderText(PasswordHintFor(ShareType));
      btnInstallSSHKeys->setVisible(InstallSSHKeysShownFor(ShareType));
    } else if (Control == rbMountStyle_System) {
      // A type without a choice of mount style mounts from the command line.
      if (!rbMountStyle_Commandline->isEnabled())
        rbMountStyle_System->setChecked(true);
      if (!rbMountStyle_System->isEnabled())
        rbMountStyle_Commandline->setChecked(true);
    } else if (Control == cbAllowForcedUnMount) {
      lblMounted->setVisible(false);
      lblShowHidePassword->raise();
      btnClearPassword->raise();
    }
  }
}
