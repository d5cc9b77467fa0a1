/*
 * Passes requests about the Dock, user attention and window behaviour to the platform's
 * presentation object. The three routines for a form's behaviour share ChangeBehavior, which
 * ignores a null form.
 */
#include "support/qnh_macOS_AppTools.h"

#include <QWidget>

#include "platform/AppPresentation.h"
#include "platform/ToolForm.h"
#include "support/linux/qnh_macOS_Appearance_linux.h"
#include "support/macos/qnh_macOS_Appearance_macos.h"
#include "support/qnh_macOS_Appearance.h"

namespace {

void ChangeBehavior(QWidget* Form, std::uint64_t Or, std::uint64_t And)
{
  if (Form == nullptr)
    return;
  // The behaviour belongs to the form's system window, made here when it has none yet.
  Form->winId();
  AppPresentation& P = Presentation();
  // Bits in Or are added first, then only those also in And are kept. An And of all ones therefore
  // only adds.
  P.SetCollectionBehavior(Form, (P.CollectionBehavior(Form) | Or) & And);
}

} // namespace

void ShowInDock(bool Show)
{
  Presentation().SetActivationPolicy(Show ? 0 : 1);
}

void SetDockBadge(const QString& Text)
{
  Presentation().SetDockBadge(Text);
}

void RequestUserAttention()
{
  Presentation().RequestUserAttention(0);
}

void SetCanJoinAllSpaces(QWidget* Form)
{
  ChangeBehavior(Form, CanJoinAllSpacesBehavior, ~std::uint64_t(0));
}

void SetFullScreenAuxiliary(QWidget* Form)
{
  ChangeBehavior(Form, FullScreenAuxiliaryBehavior, ~std::uint64_t(0));
}

void ResetCollectionBehavior(QWidget* Form)
{
  // Adds nothing and clears every bit outside FullScreenPrimaryBehavior; that one stays only if it
  // was already set.
  ChangeBehavior(Form, 0, FullScreenPrimaryBehavior);
}

namespace qnh_macOS_AppTools {
void SetStatusIconTemplate(QSystemTrayIcon* TrayIcon)
{
  // The namespace must be written out: the bare name would find this function itself and call it
  // without end.
  qnh_macOS_Appearance::SetStatusIconTemplate(TrayIcon);
}
} // namespace qnh_macOS_AppTools

bool ReduceTransparencyEnabled()
{
  return BuildToolForm() == TToolForm::MacOS ? qnh_macos::ReduceTransparencyEnabled()
                                             : qnh_linux::ReduceTransparencyEnabled();
}
