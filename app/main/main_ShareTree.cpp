// The share tree: node looks, the switch click, selection, the tool buttons and the
// pop-up menu, moving, sorting, drag and drop.

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include "app/main/ShareTreeView.h"
#include "app/main/TreeImages.h"
#include "app/main/main.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "support/qnh_FileUtils.h"

namespace {

// The switch zone of a row, in tree coordinates: from the tree's left edge on the form
// (3) plus 4 to the picture width less 18, that is x = 7 to 30. The pictures start 3
// pixels into the row, so this is where every picture draws its switch.
constexpr int TreeLeft = 3;
constexpr int SwitchFirstX = TreeLeft + 4;
constexpr int SwitchLastX = TreeImageWidth - 18;

// Shares of these types can be mounted or opened (stSMB to stScript).
bool Mountable(const TNetworkShare& S)
{
  // Depends on the order of the enumeration: a type placed at or after stUndefined counts as not
  // mountable.
  return ValidShareType(S.ShareType) < stUndefined;
}

QString Quoted(const QString& Text)
{
  return u'"' + Text + u'"';
}

} // namespace

// Compares the texts the tree shows, not the raw MenuTitle, by the rules of the user's language.
// Only the sign of localeAwareCompare has a meaning, so it is reduced to -1, 0 or 1.
int TreeNodeTextCompare(const TNetworkShare& Node1, const TNetworkShare& Node2)
{
  const int R = QString::localeAwareCompare(TShareList::NodeText(Node1), TShareList::NodeText(Node2));
  return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

// Gives -1 when there is no selection model, no selected row, or a row outside the list. A tree
// row is also the index in ShareList(), so callers test for a negative value and then use the
// result directly.
qint32 TVelkaro::SelectedNodeIndex() const
{
  const QItemSelectionModel* Selection = tvDefinedShares->selectionModel();
  if (!Selection)
    return -1;
  const QModelIndexList Rows = Selection->selectedRows();
  if (Rows.isEmpty() || !ShareList().IsValidIndex(Rows.first().row()))
    return -1;
  return Rows.first().row();
}

// Selects a row without telling the selection handlers, so callers refresh the editor themselves
// where they need it. An invalid index such as -1 clears the selection.
void TVelkaro::SelectNode(qint32 Index)
{
  QItemSelectionModel* Selection = tvDefinedShares->selectionModel();
  const QSignalBlocker Quiet(Selection);
  if (!ShareList().IsValidIndex(Index)) {
    Selection->clear();
  } else {
    const QModelIndex I = ShareList().index(Index);
    Selection->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tvDefinedShares->scrollTo(I);
  }
  // The view learns of selection changes through the signals blocked above, so it has to be told
  // to repaint.
  tvDefinedShares->viewport()->update();
}

void TVelkaro::UpdateTreeNodeLook(qint32 NodeIndex)
{
  // Text and pictures come from the record, so telling the view is all there is to it.
  ShareList().Changed(NodeIndex);
}

void TVelkaro::tvDefinedSharesClick(const QPoint& ClickPos)
{
  const int X = ClickPos.x();
  // Keeps handlers that test this mark from taking the setChecked below for a user's change.
  UpdatingControls = 1;
  const qint32 Index = SelectedNodeIndex();
  // The row comes from the selection, not from the click position; only x decides whether the
  // switch was hit.
  if (Index >= 0 && SwitchFirstX <= X && X <= SwitchLastX) {
    TNetworkShare& S = ShareList().Share(Index);
    // A share of undefined type can only be switched off; any other type flips, so two clicks
    // restore the old state.
    S.Enabled = ValidShareType(S.ShareType) == stUndefined ? false : !S.Enabled;
    AddToLog(QStringLiteral("Toggle ") + (S.Enabled ? QStringLiteral("ON") : QStringLiteral("OFF")) + u' ' +
                 Quoted(S.MenuTitle),
             false);
    cbEnabled->setChecked(S.Enabled);
    UpdateTreeNodeLook(Index);
    UpdatingControls = 0;
    UpdateTrayMenu();
  }
  UpdatingControls = 0;
}

void TVelkaro::tvDefinedSharesSelectionChanged()
{
  AddToLog(QStringLiteral("Changed in treeview"), true);
  // The program is filling controls itself; going on would load the editor a second time in the
  // middle of that work.
  if (UpdatingControls != 0)
    return;
  UpdatingControls = 1;
  const qint32 Index = SelectedNodeIndex();
  if (Index >= 0) {
    AddToLog(QStringLiteral("Changed selection to share ") + Quoted(ShareList().Share(Index).MenuTitle), true);
    ShareToControls();
  }
  // Runs without a selection too, since that is when the buttons for a single share have to go
  // grey.
  UpdateShareButtons();
  UpdatingControls = 0;
}

// Works out the button states anew from the selection, the list length and the selected share's
// mount state. Nothing is remembered between calls, so it can be called after any change.
void TVelkaro::UpdateShareButtons()
{
  const TShareList& List = ShareList();
  const qint32 Index = SelectedNodeIndex();
  const qint32 Count = List.Count();
  if (Index >= 0) {
    const TNetworkShare& S = List.Share(Index);
    btnCopyShare->setEnabled(true);
    btnShareUp->setEnabled(Index >= 1);
    // With three shares, index 0 allows only down, index 1 both directions and index 2 only up.
    btnShareDown->setEnabled(Index < Count - 1);
    btnRemoveShare->setEnabled(true);
    // Mount and unmount exclude each other through S.Mounted, and a share that is switched off
    // gets neither.
    btnMountShare->setEnabled(Mountable(S) && !S.Mounted && S.Enabled);
    btnUnmountShare->setEnabled(Mountable(S) && S.Mounted && S.Enabled);
  } else {
    for (QToolButton* B : {btnCopyShare, btnShareUp, btnShareDown, btnRemoveShare, btnMountShare, btnUnmountShare})
      B->setEnabled(false);
  }
  // The two test buttons copy the states just set, so these lines must stay below both branches.
  btnMountTest->setEnabled(btnMountShare->isEnabled());
  btnTestUnMount->setEnabled(btnUnmountShare->isEnabled());
  btnClearShares->setEnabled(Count >= 1);
  btnSortShare->setEnabled(Count >= 2);

  // Colours come last because isEnabled() picks them, and it must already give the new state.
  for (QToolButton* B : {btnClearShares, btnRemoveShare, btnAddShare, btnAddSeparator, btnCopyShare, btnShareDown,
                         btnShareUp, btnSortShare, btnMountShare, btnUnmountShare}) {
    const QColor Colour = ButtonFontColors[B->isEnabled() ? 0 : 1];
    QPalette P = B->palette();
    if (P.color(QPalette::Active, QPalette::ButtonText) == Colour &&
        P.color(QPalette::Disabled, QPalette::ButtonText) == Colour)
      continue; // an unchanged palette schedules no repaint
    // The colour already expresses enabled or disabled, so the same one goes into all three groups
    // and the style's own grey does not replace it.
    for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      P.setColor(G, QPalette::ButtonText, Colour);
    B->setPalette(P);
  }
}

// The sender decides what the new share starts from: the copy button and the duplicate item take
// the selected share, any other sender takes the template. A separator is the template with
// another type.
void TVelkaro::AddANetworkshare(QObject* Sender)
{
  TNetworkShare NewShare = ShareTemplate;
  const qint32 Selected = SelectedNodeIndex();
  if (Sender == btnCopyShare || Sender == MenuItem_Duplicate) {
    if (Selected < 0) {
      if (Preferences.ShowNotifications)
        ShowNotification(QStringLiteral("Error Copying Menu Items"), QStringLiteral("Nothing selected"),
                         QStringLiteral("Select an item and try again"), false);
      return;
    }
    NewShare = ShareList().Share(Selected);
    // A copy is a new definition: it has not been mounted or tried yet.
    NewShare.AutoMountForceStop = false;
    NewShare.WasMounted = false;
    NewShare.Mounted = false;
    NewShare.MountedPath.clear();
    NewShare.MountedBeforeSleep = false;
    NewShare.MountAttemptsLeft = -1;
    NewShare.LastMountAttempt = 0;
    NewShare.PID = 0;
  }
  if (Sender == btnAddSeparator)
    NewShare.ShareType = stSeparator;
  // Comes after the copying, so that a duplicate does not keep the GUID of its source. Fallback
  // links find their share by GUID and need it to be unique.
  NewShareGUID(NewShare.ShareGUID);

  // Goes directly below the selection, or at the end without one. In a list of five, a selected
  // index 1 gives 2, and no selection gives 5.
  const qint32 At = Selected < 0 ? ShareList().Count() : Selected + 1;
  ShareList().Insert(At, NewShare);
  SelectNode(At);
  // SelectNode sends no selection signal, so the editor has to be filled here.
  ShareToControls();
  UpdateTreeNodeLook(At);
  StatusThreadClearStatus();
}

void TVelkaro::btnRemoveShareClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0)
    return;
  if (Preferences.ShowConfirmations &&
      ShowMessageDlg(QStringLiteral("You're about to delete a share-definition!"),
                     QStringLiteral("Are you sure you really want to do this?\n\n"), mtWarning, mbOKCancel) != mrOK)
    return;
  TShareList& List = ShareList();
  const TNetworkShare Removed = List.Share(Index);
  AddToLog(QStringLiteral("Removing defined share: ") + Quoted(Removed.MenuTitle), true);
  // Shares that used the removed one as their fallback lose both the link and the flag, so no
  // mountable share refers to a definition that is gone. An empty GUID is left out because it
  // would match each share without a fallback.
  for (qint32 i = 0; i < List.Count(); ++i) {
    TNetworkShare& S = List.Share(i);
    if (!Mountable(S) || Removed.ShareGUID.isEmpty() || S.FallbackServerGUID != Removed.ShareGUID)
      continue;
    S.FallbackServerGUID.clear();
    S.UseFallbackServer = false;
    List.Changed(i);
    AddToLog(QStringLiteral("- Removed this as a fallbackserver from ") + Quoted(S.MenuTitle), false);
  }
  {
    // Taking out the selected row makes the selection model pick another one. The block keeps
    // tvDefinedSharesSelectionChanged from running in the middle of the removal.
    const QSignalBlocker Quiet(tvDefinedShares->selectionModel());
    List.Remove(Index);
  }
  if (List.Count() > 0) {
    // The following share moves up into the freed index. Of four shares, removing index 1 selects
    // 1 again, while removing index 3 selects 2, the new last one.
    SelectNode(qMin(Index, List.Count() - 1));
    // The editor follows the node that is now selected, so that its next store does not
    // write the removed definition's values into it.
    UpdatingControls = 1;
    ShareToControls();
    UpdatingControls = 0;
  } else {
    SelectNode(-1);
  }
  UpdateTrayMenu();
}

void TVelkaro::btnClearSharesClick()
{
  const qint32 Count = ShareList().Count();
  if (Count < 1)
    return;
  const QString Number = QString::number(Count);
  // Asks whatever Preferences.ShowConfirmations says, unlike the removal of a single share.
  if (ShowMessageDlg(QStringLiteral("You're about to delete ALL your share defintions!"),
                     QStringLiteral("Are you sure you really want to do this?\n\n(") + Number +
                         QStringLiteral(" share definitions will be removed!)"),
                     mtWarning, mbOKCancel) != mrOK)
    return;
  AddToLog(QStringLiteral("Removed all (") + Number + QStringLiteral(") Definitions (user confirmed)"), true);
  {
    const QSignalBlocker Quiet(tvDefinedShares->selectionModel());
    ShareList().Clear();
  }
  UpdateTrayMenu();
}

void TVelkaro::btnSortShareClick()
{
  if (ShowMessageDlg(QStringLiteral("You're about to sort ALL your share defintions en menu items!"),
                     QStringLiteral("This can come with unexpected results!\n\nAre you sure you really want to do "
                                    "this?\n\n"),
                     mtWarning, mbOKCancel) != mrOK)
    return;
  ShareList().Sort(TreeNodeTextCompare);
  // The menu is in tree order: it follows at once, not at the next status report.
  UpdateTrayMenu();
}

void TVelkaro::MoveSelectedNode(qint32 To)
{
  const qint32 From = SelectedNodeIndex();
  if (From < 0 || !ShareList().IsValidIndex(To) || From == To)
    return;
  ShareList().Move(From, To);
  // The selection moves with its record; make sure it is shown.
  tvDefinedShares->scrollTo(ShareList().index(To));
  UpdateTrayMenu();
}

void TVelkaro::btnShareUpClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index >= 1)
    MoveSelectedNode(Index - 1);
}

void TVelkaro::btnShareDownClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index >= 0 && Index < ShareList().Count() - 1)
    MoveSelectedNode(Index + 1);
}

// Accepts only drags that began in this tree. Qt gives a null source for a drag from another
// program, which is refused as well.
bool TVelkaro::tvDefinedSharesDragOver(QObject* Source) const
{
  return Source && Source == tvDefinedShares;
}

void TVelkaro::tvDefinedSharesDragDrop(QObject* Source, const QPoint& DropPos)
{
  if (!tvDefinedSharesDragOver(Source))
    return;
  const qint32 From = SelectedNodeIndex();
  if (From < 0)
    return;
  const QModelIndex Target = tvDefinedShares->indexAt(DropPos);
  // A drop on the empty space below the rows moves the share to the end.
  if (!Target.isValid()) {
    MoveSelectedNode(ShareList().Count() - 1);
    return;
  }
  // Dragging row 1 onto row 3 ends at index 2, because the rows behind it close up first; dragging
  // row 3 onto row 1 ends at index 1.
  const qint32 T = Target.row();
  if (T == From)
    return;
  // In front of the target: counted after the selected node has left its place.
  MoveSelectedNode(From < T ? T - 1 : T);
}

void TVelkaro::PopupMenu_TreeviewPopup()
{
  const qint32 Index = SelectedNodeIndex();
  const QList<QAction*> Items{MenuItem_RevealInFinderAsWell,
                              MenuItem_Mount,
                              MenuItem_Unmount,
                              MenuItem_Duplicate,
                              MenuItem_MoveUp,
                              MenuItem_MoveDown,
                              MenuItem_Delete};
  // Without a selection there is no record to look at, so all items go grey before Share() is
  // reached.
  if (Index < 0) {
    for (QAction* A : Items)
      A->setEnabled(false);
    return;
  }
  const TNetworkShare& S = ShareList().Share(Index);
  const int Type = ValidShareType(S.ShareType);
  MenuItem_RevealInFinderAsWell->setEnabled(Type < stSSH && S.Mounted && !S.MountedPath.isEmpty());
  // Unlike the buttons in UpdateShareButtons, these two items do not depend on S.Enabled.
  MenuItem_Mount->setEnabled(Type < stUndefined && !S.Mounted);
  MenuItem_Unmount->setEnabled(Type < stUndefined && S.Mounted);
  MenuItem_Duplicate->setEnabled(true);
  MenuItem_MoveUp->setEnabled(Index > 0);
  MenuItem_MoveDown->setEnabled(Index < ShareList().Count() - 1);
  MenuItem_Delete->setEnabled(true);
}

void TVelkaro::MenuItem_RevealInFinderAsWellClick()
{
  const qint32 Index = SelectedNodeIndex();
  if (Index < 0)
    return;
  const TNetworkShare& S = ShareList().Share(Index);
  // Tests the mount state again instead of relying on the menu, since the share may have been
  // unmounted while the menu was open.
  if (S.Mounted && !S.MountedPath.isEmpty() && S.ShareType >= stSMB && S.ShareType <= stSSHFS)
    OpenOrReveal(S.MountedPath, Preferences.RevealInFinderShowsContent);
}
