/*
 * Works the share list beside the editor: clicks on the on/off switch, the tool buttons, the popup
 * menu, sorting and dropping. The widgets act on the global ShareList(), and the tests mostly
 * check the order of its titles, the selected row and the log. The fixture replaces the question
 * and notification windows by lambdas that record their text, so nothing waits for a user. Table
 * tests that need a fresh list call TearDown and SetUp for each row, then Arrange or set their
 * options, and select last.
 */
#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "TestEnvironment.h"
#include "app/main/ShareTreeView.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "core/vlk_tools_and_constants.h"
#include "fakes/FakeDesktopServices.h"
#include "fakes/RecordingLogSink.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Out)
{
  *Out << '"' << S.toStdString() << '"';
}

namespace {

// Built from a default record and not from ShareTemplate, so a test can change the template and
// see its effect just on nodes added through the window.
TNetworkShare Record(const QString& Title, TNetworkShareType Type, bool Enabled, const QString& GUID)
{
  TNetworkShare S;
  S.MenuTitle = Title;
  S.ShareType = Type;
  S.Enabled = Enabled;
  S.ShareGUID = GUID;
  return S;
}

// Read from the records and not from the widget, in list order, so one comparison checks content
// and position together.
QStringList Titles()
{
  QStringList T;
  for (const TNetworkShare& S : ShareList().Shares())
    T << S.MenuTitle;
  return T;
}

// A window over a small list: NAS (SMB, on), Office (menu group with line, off),
// Backup (NFS, off), Box (SSH, on).
struct main_ShareTree : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  std::unique_ptr<TVelkaro> W;
  // One "caption|message" entry for each question put to the user; an empty list proves that
  // nothing was asked.
  QStringList Asked;
  // The reply to the next questions: true stands for OK, false for Cancel. SetUp sets it back to
  // true, so a test that declines has to change it afterwards.
  bool Answer = true;
  // Title, message, third text and icon flag of each notification, joined with bars.
  QStringList Notified;

  void SetUp() override
  {
    // The members are reset by hand because table tests run SetUp several times on the same
    // fixture object, where their initial values are not applied again.
    Asked.clear();
    Notified.clear();
    Answer = true;
    ShareList().Clear();
    SetDefaultShareTemplate();
    Preferences.ShowConfirmations = true;
    Preferences.ShowNotifications = true;
    ShareList().Add(Record("NAS", stSMB, true, "{G-NAS}"));
    TNetworkShare Office = Record("Office", stSeparator, false, "{G-OFFICE}");
    // The line is part of the text shown for the group, and the sort test depends on it: it puts
    // Office behind all plain titles.
    Office.SeparatorLine = true;
    ShareList().Add(Office);
    ShareList().Add(Record("Backup", stNFS, false, "{G-BACKUP}"));
    ShareList().Add(Record("Box", stSSH, true, "{G-BOX}"));
    W = std::make_unique<TVelkaro>();
    W->ShowMessageDlg = [this](const QString& Caption, const QString& Message, TMsgDlgType Type,
                               TMsgDlgButtons Buttons) {
      // Checked for every question, so a test that reaches a dialog also confirms its warning type
      // and its OK and Cancel buttons.
      EXPECT_EQ(Type, mtWarning);
      EXPECT_EQ(Buttons.Mask(), mbOKCancel.Mask());
      Asked << Caption + "|" + Message;
      return Answer ? mrOK : mrCancel;
    };
    W->ShowNotification = [this](const QString& T, const QString& M, const QString& C, bool Icon) {
      Notified << T + "|" + M + "|" + C + "|" + (Icon ? "icon" : "no icon");
    };
    W->resize(1183, 862);
    W->show();
    // Entries from building the window are dropped, so that an empty log in a test means the
    // action itself wrote nothing.
    Log.Clear();
  }
  // Also run in the middle of table tests. The window goes before the list it displays, and the
  // guard is put back to zero for the next round.
  void TearDown() override
  {
    W.reset();
    ShareList().Clear();
    UpdatingControls = 0;
  }

  QPoint RowPoint(int Row, int X) const
  {
    // visualRect gives viewport coordinates, which is what the mouse and drop events need. The
    // height comes from the row itself, so row size and style do not matter; the caller chooses
    // just the horizontal place.
    const QRect R = W->tvDefinedShares->visualRect(ShareList().index(Row));
    return QPoint(X, R.center().y());
  }
  // Item views receive the mouse on their viewport, so the event goes there. The default of 150
  // lies to the right of the switch and so selects without toggling.
  void ClickRow(int Row, int X = 150)
  {
    QTest::mouseClick(W->tvDefinedShares->viewport(), Qt::LeftButton, {}, RowPoint(Row, X));
  }
  // Selects the row and no more. Unlike a click it does not bring the buttons up to date, which is
  // why some tests call UpdateShareButtons or the popup handler themselves.
  void Select(int Row) { W->SelectNode(Row); }
};

} // namespace

TEST_F(main_ShareTree, ClickOnTheSwitchTogglesTheSelectedShare)
{
  struct Case
  {
    int Row;
    int X;
    bool EnabledBefore;
    bool EnabledAfter;
  };
  // The switch reaches from 7 to 30, both included. The first four rows test the edges: 6 and 31
  // leave the share on, 7 and 30 turn it off.
  const Case Cases[] = {
      {0, 6, true, true},     {0, 7, true, false},  {0, 30, true, false}, {0, 31, true, true}, {2, 7, false, true},
      {2, 200, false, false}, {1, 20, false, true}, {1, 20, true, false}, // a menu group switches like a share
  };
  for (const Case& C : Cases) {
    ShareList().Share(C.Row).Enabled = C.EnabledBefore;
    Log.Clear();
    ClickRow(C.Row, C.X);
    EXPECT_EQ(W->SelectedNodeIndex(), C.Row);
    EXPECT_EQ(ShareList().Share(C.Row).Enabled, C.EnabledAfter) << "row " << C.Row << " x " << C.X;
    const bool Toggled = C.EnabledBefore != C.EnabledAfter;
    const QString Line =
        QStringLiteral("Toggle ") + (C.EnabledAfter ? "ON" : "OFF") + " \"" + ShareList().Share(C.Row).MenuTitle + "\"";
    // The line must be there when the state changed and must be missing when it did not; for row 0
    // at 7 it reads: Toggle OFF "NAS".
    EXPECT_EQ(Log.Texts().contains(Line), Toggled) << qPrintable(Log.Texts().join('\n'));
    if (Toggled) {
      EXPECT_EQ(W->cbEnabled->isChecked(), C.EnabledAfter);
      // Pictures for shares switched on stand ten places after those for off. NAS as SMB has type
      // 0, so it goes from 10 to 0 when it is switched off.
      EXPECT_EQ(ShareList().data(ShareList().index(C.Row), TShareList::ImageIndexRole).toInt(),
                ShareList().Share(C.Row).ShareType + (C.EnabledAfter ? 10 : 0));
    }
    // A guard left raised would silently stop later edits from being stored.
    EXPECT_EQ(UpdatingControls, 0);
  }
}

TEST_F(main_ShareTree, UndefinedShareIsAlwaysSwitchedOff)
{
  ShareList().Share(3).ShareType = stUndefined;
  // Starting from on, the click turns it off like a normal toggle; starting from off, it must stay
  // off. The second round is the one that tells the rule from a plain toggle.
  for (bool Before : {true, false}) {
    ShareList().Share(3).Enabled = Before;
    ClickRow(3, 10);
    EXPECT_FALSE(ShareList().Share(3).Enabled);
  }
}

TEST_F(main_ShareTree, ClickWithoutSelectionChangesNothing)
{
  W->SelectNode(-1);
  // The handler is called directly with a point far below the four rows, as a click in the empty
  // area would do, while no row is selected.
  W->tvDefinedSharesClick(QPoint(10, 1000));
  for (const TNetworkShare& S : ShareList().Shares())
    EXPECT_EQ(S.Enabled, S.MenuTitle == "NAS" || S.MenuTitle == "Box");
  EXPECT_TRUE(Log.Entries.isEmpty());
}

TEST_F(main_ShareTree, SelectionChangeLogsAndIsHeldBackByTheGuard)
{
  ClickRow(2);
  // ASSERT guards the index access below, which would fail on a shorter log.
  ASSERT_GE(Log.Entries.size(), 2);
  EXPECT_EQ(Log.Entries[0].Text, "Changed in treeview");
  EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
  EXPECT_EQ(Log.Entries[1].Text, "Changed selection to share \"Backup\"");
  EXPECT_TRUE(Log.Entries[1].BlankLineBefore);
  EXPECT_TRUE(W->btnShareUp->isEnabled());

  Log.Clear();
  // With the guard up the handler still logs that it was called but stops before it reports the
  // new share. It must also leave the value at 2, as whoever raised it will lower it.
  UpdatingControls = 2;
  W->SelectNode(0);
  W->tvDefinedSharesSelectionChanged();
  EXPECT_EQ(Log.Texts(), QStringList{"Changed in treeview"});
  EXPECT_EQ(UpdatingControls, 2);
}

TEST_F(main_ShareTree, ButtonsFollowSelectionAndState)
{
  struct Case
  {
    const char* Name;
    // Changes the fresh list before the row is selected, so the button state is worked out from
    // the changed records.
    std::function<void()> Arrange;
    int Select;
    // copy, up, down, remove, mount, unmount, clear, sort
    std::array<bool, 8> Enabled;
  };
  // The rows mark out the rules: mounting needs an enabled share that is not mounted and is
  // neither a menu group nor undefined, and unmounting needs one that is mounted and enabled, so
  // "mounted but off" allows neither. Clearing needs one node, sorting needs two.
  const Case Cases[] = {
      {"nothing selected", [] {}, -1, {false, false, false, false, false, false, true, true}},
      {"first, unmounted SMB", [] {}, 0, {true, false, true, true, true, false, true, true}},
      {"mounted SMB",
       [] { ShareList().Share(0).Mounted = true; },
       0,
       {true, false, true, true, false, true, true, true}},
      {"mounted but off",
       [] {
         ShareList().Share(0).Mounted = true;
         ShareList().Share(0).Enabled = false;
       },
       0,
       {true, false, true, true, false, false, true, true}},
      {"menu group",
       [] { ShareList().Share(1).Enabled = true; },
       1,
       {true, true, true, true, false, false, true, true}},
      {"last, SSH", [] {}, 3, {true, true, false, true, true, false, true, true}},
      {"script",
       [] { ShareList().Share(3).ShareType = stScript; },
       3,
       {true, true, false, true, true, false, true, true}},
      {"undefined",
       [] { ShareList().Share(3).ShareType = stUndefined; },
       3,
       {true, true, false, true, false, false, true, true}},
      {"one node",
       [] {
         while (ShareList().Count() > 1)
           ShareList().Remove(1);
       },
       0,
       {true, false, false, true, true, false, true, false}},
      {"empty", [] { ShareList().Clear(); }, -1, {false, false, false, false, false, false, false, false}},
  };
  for (const Case& C : Cases) {
    TearDown();
    SetUp();
    C.Arrange();
    Select(C.Select);
    // Arrange and Select change data without a click, so the buttons are updated explicitly before
    // they are read.
    W->UpdateShareButtons();
    const std::array<bool, 8> Got{W->btnCopyShare->isEnabled(),   W->btnShareUp->isEnabled(),
                                  W->btnShareDown->isEnabled(),   W->btnRemoveShare->isEnabled(),
                                  W->btnMountShare->isEnabled(),  W->btnUnmountShare->isEnabled(),
                                  W->btnClearShares->isEnabled(), W->btnSortShare->isEnabled()};
    EXPECT_EQ(Got, C.Enabled) << C.Name;
    // The two test buttons in the editor have to follow the mount and unmount buttons of the list,
    // which are entries 4 and 5.
    EXPECT_EQ(W->btnMountTest->isEnabled(), Got[4]) << C.Name;
    EXPECT_EQ(W->btnTestUnMount->isEnabled(), Got[5]) << C.Name;
    EXPECT_TRUE(W->btnAddShare->isEnabled() && W->btnAddSeparator->isEnabled()) << C.Name;
    for (QToolButton* B : {W->btnRemoveShare, W->btnAddShare, W->btnShareUp})
      EXPECT_EQ(B->palette().color(QPalette::Disabled, QPalette::ButtonText),
                W->ButtonFontColors[B->isEnabled() ? 0 : 1])
          << C.Name << " " << qPrintable(B->objectName());
  }
}

TEST_F(main_ShareTree, AddInsertsAfterTheSelectionOrAtTheEnd)
{
  ShareTemplate.MenuTitle = "From template";
  // With row 1 selected the new share has to land in row 2 and push Backup and Box down; without a
  // selection, below, it goes to the end.
  Select(1);
  W->btnAddShare->click();
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Office", "From template", "Backup", "Box"}));
  EXPECT_EQ(W->SelectedNodeIndex(), 2);
  EXPECT_EQ(ShareList().Share(2).ShareType, ShareTemplate.ShareType);

  W->SelectNode(-1);
  W->btnAddSeparator->click();
  EXPECT_EQ(ShareList().Count(), 6);
  EXPECT_EQ(ShareList().Share(5).ShareType, stSeparator);
  EXPECT_EQ(W->SelectedNodeIndex(), 5);

  // Every new node has an identity of its own.
  QSet<QString> GUIDs;
  for (const TNetworkShare& S : ShareList().Shares())
    GUIDs << S.ShareGUID;
  EXPECT_EQ(GUIDs.size(), 6);
  EXPECT_NE(ShareList().Share(2).ShareGUID, ShareTemplate.ShareGUID);
  // Adding only shows the new node in the editor.
  EXPECT_EQ(Log.Texts().filter("Updating Controls to show selected Share Details").size(), Log.Texts().size())
      << qPrintable(Log.Texts().join('\n'));
}

TEST_F(main_ShareTree, AMenuGroupRowShowsTheStateOfItsOwnSwitch)
{
  // Its index (10 off, 20 on) runs into the share pictures: 10 is an SMB share switched on.
  ShareTemplate.Enabled = false;
  W->btnAddSeparator->click();
  // The index stays usable to the end of the test because no node is added, moved or removed after
  // this line.
  const QModelIndex Row = ShareList().index(W->SelectedNodeIndex());
  // Copies of a QIcon share their cache key, so equal keys mean that the very same picture was
  // handed out, without comparing pixels.
  const auto Picture = [&] { return ShareList().data(Row, Qt::DecorationRole).value<QIcon>().cacheKey(); };
  EXPECT_FALSE(W->cbEnabled->isChecked());
  EXPECT_NE(Picture(), W->ImageList_TreeView_Aqua[10].cacheKey());
  EXPECT_EQ(Picture(), W->GroupImages_TreeView_Aqua[0].cacheKey());
  W->cbEnabled->click();
  EXPECT_EQ(Picture(), W->GroupImages_TreeView_Aqua[1].cacheKey());
  // Off and on differ where the switch is drawn.
  const QImage Off = W->GroupImages_TreeView_Aqua[0].pixmap(48, 16).toImage();
  const QImage On = W->GroupImages_TreeView_Aqua[1].pixmap(48, 16).toImage();
  // Just the part with the switch is compared, 24 pixels from x 4, since a difference elsewhere in
  // the picture would not tell the user the state.
  EXPECT_NE(Off.copy(4, 0, 24, 16), On.copy(4, 0, 24, 16));
}

TEST_F(main_ShareTree, CopyIsANewDefinitionWithFreshRunTimeState)
{
  // Each run-time field gets a value that differs from the fresh one, so any field that was
  // carried over into the copy shows up below.
  TNetworkShare& Src = ShareList().Share(0);
  Src.URL = "nas.local";
  Src.Mounted = true;
  Src.WasMounted = true;
  Src.MountedPath = "/Volumes/share";
  Src.MountedBeforeSleep = true;
  Src.AutoMountForceStop = true;
  Src.MountAttemptsLeft = 2;
  Src.LastMountAttempt = 46000.5;
  Src.PID = 4242;
  Select(0);
  for (QObject* Sender : {static_cast<QObject*>(W->btnCopyShare), static_cast<QObject*>(W->MenuItem_Duplicate)}) {
    // Selected again each round because the copy took over the selection. In the second round the
    // new copy goes into row 1 and pushes the first one to row 2.
    W->SelectNode(0);
    W->AddANetworkshare(Sender);
    const TNetworkShare& Copy = ShareList().Share(1);
    EXPECT_EQ(W->SelectedNodeIndex(), 1);
    EXPECT_EQ(Copy.MenuTitle, "NAS");
    EXPECT_EQ(Copy.URL, "nas.local");
    EXPECT_TRUE(Copy.Enabled);
    EXPECT_NE(Copy.ShareGUID, "{G-NAS}");
    EXPECT_FALSE(Copy.Mounted || Copy.WasMounted || Copy.MountedBeforeSleep || Copy.AutoMountForceStop);
    EXPECT_TRUE(Copy.MountedPath.isEmpty());
    // -1 and not 0 is the fresh value here, so a counter that was merely zeroed would fail.
    EXPECT_EQ(Copy.MountAttemptsLeft, -1);
    EXPECT_EQ(Copy.LastMountAttempt, 0);
    EXPECT_EQ(Copy.PID, 0);
  }
  EXPECT_TRUE(ShareList().Share(0).Mounted); // the original keeps its state
  EXPECT_TRUE(Notified.isEmpty());
}

TEST_F(main_ShareTree, CopyWithNothingSelectedOnlyNotifies)
{
  W->SelectNode(-1);
  W->AddANetworkshare(W->MenuItem_Duplicate);
  EXPECT_EQ(ShareList().Count(), 4);
  EXPECT_EQ(Notified, QStringList{"Error Copying Menu Items|Nothing selected|Select an item and try again|no icon"});

  Notified.clear();
  // With notifications off the copy must still be refused, only without telling the user.
  Preferences.ShowNotifications = false;
  W->AddANetworkshare(W->btnCopyShare);
  EXPECT_EQ(ShareList().Count(), 4);
  EXPECT_TRUE(Notified.isEmpty());
}

TEST_F(main_ShareTree, RemoveAsksAndSelectsTheNodeThatTookItsPlace)
{
  struct Case
  {
    int Select;
    bool Confirmations;
    bool Answer;
    QStringList After;
    int Selected;
  };
  // The row number is kept after a removal, so the next node moves under the selection; when the
  // last one goes, 3 becomes 2, the new last row. In the final row Answer is false, yet the node
  // is removed because nobody is asked.
  const Case Cases[] = {
      {1, true, false, {"NAS", "Office", "Backup", "Box"}, 1},
      {1, true, true, {"NAS", "Backup", "Box"}, 1},
      {3, true, true, {"NAS", "Office", "Backup"}, 2},
      {0, false, false, {"Office", "Backup", "Box"}, 0}, // no question without confirmations
  };
  for (const Case& C : Cases) {
    TearDown();
    SetUp();
    // Set after SetUp, which puts the answer and the confirmation preference back to their usual
    // values.
    Answer = C.Answer;
    Preferences.ShowConfirmations = C.Confirmations;
    Select(C.Select);
    W->btnRemoveShareClick();
    EXPECT_EQ(Asked, C.Confirmations ? QStringList{"You're about to delete a share-definition!|Are you sure you "
                                                   "really want to do this?\n\n"}
                                     : QStringList());
    EXPECT_EQ(Titles(), C.After);
    EXPECT_EQ(W->SelectedNodeIndex(), C.Selected);
    EXPECT_EQ(Log.Entries.isEmpty(), Titles().size() == 4) << "a declined removal logs nothing";
  }
}

TEST_F(main_ShareTree, RemovingTheOnlyNodeLeavesAnEmptyTree)
{
  while (ShareList().Count() > 1)
    ShareList().Remove(1);
  // A real click runs the selection handler and so enables the button; click() on a disabled
  // button does nothing, and the test would then fail for the wrong reason.
  ClickRow(0);
  W->btnRemoveShare->click();
  EXPECT_EQ(ShareList().Count(), 0);
  EXPECT_EQ(W->SelectedNodeIndex(), -1);
  EXPECT_FALSE(W->btnRemoveShare->isEnabled());
  EXPECT_FALSE(W->btnClearShares->isEnabled());
}

TEST_F(main_ShareTree, RemovingAFallbackClearsEveryReferenceToIt)
{
  // Two shares point to Box and one of them is switched off, so the references must be cleared
  // regardless of that state.
  for (int i : {0, 2}) {
    ShareList().Share(i).UseFallbackServer = true;
    ShareList().Share(i).FallbackServerGUID = "{G-BOX}";
  }
  Select(3);
  W->btnRemoveShareClick();
  // The order is fixed: the removal, then the references in list order, then the refill of the
  // editor for the newly selected node.
  const QStringList Expected{"Removing defined share: \"Box\"", "- Removed this as a fallbackserver from \"NAS\"",
                             "- Removed this as a fallbackserver from \"Backup\"",
                             "Updating Controls to show selected Share Details"};
  EXPECT_EQ(Log.Texts(), Expected);
  EXPECT_TRUE(Log.Entries[0].BlankLineBefore);
  EXPECT_FALSE(Log.Entries[1].BlankLineBefore);
  for (int i : {0, 2}) {
    EXPECT_FALSE(ShareList().Share(i).UseFallbackServer);
    EXPECT_TRUE(ShareList().Share(i).FallbackServerGUID.isEmpty());
  }
}

TEST_F(main_ShareTree, ClearAsksEveryTimeWithTheCount)
{
  Preferences.ShowConfirmations = false; // asked all the same
  Answer = false;
  // The handler is called directly here and through the button below, and both ways have to ask.
  // The count in the question is 4 both times because the declined attempt removed nothing.
  W->btnClearSharesClick();
  EXPECT_EQ(ShareList().Count(), 4);
  EXPECT_TRUE(Log.Entries.isEmpty());
  Answer = true;
  W->btnClearShares->click();
  EXPECT_EQ(ShareList().Count(), 0);
  const QString Question = "You're about to delete ALL your share defintions!|Are you sure you really want to do "
                           "this?\n\n(4 share definitions will be removed!)";
  EXPECT_EQ(Asked, (QStringList{Question, Question}));
  EXPECT_EQ(Log.Texts(), QStringList{"Removed all (4) Definitions (user confirmed)"});
  EXPECT_FALSE(W->btnClearShares->isEnabled());
}

TEST_F(main_ShareTree, SortOrdersByDisplayedText)
{
  // Makes the displayed text longer than the title, so two records with the title "Box" still have
  // a defined order.
  ShareList().Share(3).Mounted = true; // "Box   ⚡"
  ShareList().Add(Record("Box", stSMB, false, "{G-BOX2}"));
  ShareList().Add(Record("alpha", stSMB, false, "{G-ALPHA}"));
  // The selected record moves from row 2 to row 0 when sorted, so the last check can tell a
  // selection that follows its record from one that stays on its row.
  Select(2); // Backup
  Answer = false;
  W->btnSortShareClick();
  // Declining must leave the order as it was, including the two nodes just added at the end.
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Office", "Backup", "Box", "Box", "alpha"}));
  Answer = true;
  W->btnSortShare->click();
  EXPECT_EQ(Asked.last(), "You're about to sort ALL your share defintions en menu items!|This can come with "
                          "unexpected results!\n\nAre you sure you really want to do this?\n\n");
  // Byte order in the C locale of the test machine: upper case first, the plain "Box"
  // before the mounted one, the divider line (U+2500) last.
  EXPECT_EQ(Titles(), (QStringList{"Backup", "Box", "Box", "NAS", "alpha", "Office"}));
  // The titles alone cannot tell the two apart; the GUID shows that the unmounted one came first.
  EXPECT_EQ(ShareList().Share(1).ShareGUID, "{G-BOX2}");
  EXPECT_EQ(W->SelectedNodeIndex(), 0) << "the selection stays on its record";
}

TEST_F(main_ShareTree, MoveUpAndDown)
{
  Select(0);
  W->UpdateShareButtons();
  EXPECT_FALSE(W->btnShareUp->isEnabled());
  // Calling the handler directly passes by the disabled button, so the method itself must refuse
  // to move the first row. The same is done for the last row and the move down.
  W->btnShareUpClick();
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Office", "Backup", "Box"}));
  W->btnShareDown->click();
  EXPECT_EQ(Titles(), (QStringList{"Office", "NAS", "Backup", "Box"}));
  EXPECT_EQ(W->SelectedNodeIndex(), 1);
  Select(3);
  W->btnShareDownClick();
  EXPECT_EQ(Titles(), (QStringList{"Office", "NAS", "Backup", "Box"}));
  // The menu item has to move the node just as the button does: Box goes from row 3 to row 2 and
  // the selection goes with it.
  W->MenuItem_MoveUp->trigger();
  EXPECT_EQ(Titles(), (QStringList{"Office", "NAS", "Box", "Backup"}));
  EXPECT_EQ(W->SelectedNodeIndex(), 2);
}

TEST_F(main_ShareTree, DropMovesTheSelectedNodeInFrontOfTheTarget)
{
  // A null placeholder, because the window and its tree are rebuilt for each row and a pointer
  // taken now would be stale. The loop replaces it with the current tree.
  QObject* const Tree = nullptr; // stands for the window's own tree
  QObject Foreign;
  // Near the lower edge of the viewport and so below the four rows; a drop there has no target and
  // moves the node to the end.
  const QPoint Empty(150, W->tvDefinedShares->viewport()->height() - 2);
  struct Case
  {
    int Select;
    QPoint At;
    QObject* Source;
    QStringList After;
  };
  // The node lands directly before the target: NAS dropped on Backup gives Office, NAS, Backup,
  // Box. Dropping it on Office, its next node, therefore changes nothing.
  const Case Cases[] = {
      {0, RowPoint(0, 150), Tree, {"NAS", "Office", "Backup", "Box"}}, // on itself
      {0, RowPoint(2, 150), Tree, {"Office", "NAS", "Backup", "Box"}},
      {3, RowPoint(1, 150), Tree, {"NAS", "Box", "Office", "Backup"}},
      {0, RowPoint(1, 150), Tree, {"NAS", "Office", "Backup", "Box"}}, // in front of its next node
      {1, Empty, Tree, {"NAS", "Backup", "Box", "Office"}},
      {0, RowPoint(3, 150), &Foreign, {"NAS", "Office", "Backup", "Box"}}, // not from the tree
      {-1, RowPoint(3, 150), Tree, {"NAS", "Office", "Backup", "Box"}},
  };
  for (const Case& C : Cases) {
    TearDown();
    SetUp();
    Select(C.Select);
    QObject* Source = C.Source ? C.Source : W->tvDefinedShares;
    // Remembered before the drop, as the row number may then belong to another node. With it the
    // test checks that the selection went along with the moved record.
    const QString Moved = C.Select >= 0 ? ShareList().Share(C.Select).MenuTitle : QString();
    EXPECT_EQ(W->tvDefinedSharesDragOver(Source), Source == W->tvDefinedShares);
    W->tvDefinedSharesDragDrop(Source, C.At);
    EXPECT_EQ(Titles(), C.After) << C.Select << " to " << C.At.y();
    if (C.Select >= 0) {
      EXPECT_EQ(ShareList().Share(W->SelectedNodeIndex()).MenuTitle, Moved);
    }
  }
}

TEST_F(main_ShareTree, DropFromOutsideTheTreeIsRefused)
{
  Select(0);
  QMimeData Data;
  // The data has the format the list itself uses for a dragged row, so it is the absent source and
  // not the content that leads to the refusal.
  Data.setData(TShareList::RowMimeType, "0");
  // No drag of this program is running, so the drop has no source.
  QDropEvent Drop(QPointF(RowPoint(3, 150)), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(W->tvDefinedShares->viewport(), &Drop);
  EXPECT_FALSE(Drop.isAccepted());
  EXPECT_EQ(Titles(), (QStringList{"NAS", "Office", "Backup", "Box"}));
}

TEST_F(main_ShareTree, PopupItemsFollowTheSelectedShare)
{
  struct Case
  {
    const char* Name;
    int Select;
    std::function<void()> Arrange;
    // reveal, mount, unmount, duplicate, up, down, delete
    std::array<bool, 7> Enabled;
  };
  // Revealing needs a mounted share with a path that is not an SSH session, which has no folder to
  // show. Unmounting needs just the mounted state, so it stays on offer when the path is empty.
  const Case Cases[] = {
      {"nothing selected", -1, [] {}, {false, false, false, false, false, false, false}},
      {"unmounted SMB", 0, [] {}, {false, true, false, true, false, true, true}},
      {"mounted SMB with path",
       0,
       [] {
         ShareList().Share(0).Mounted = true;
         ShareList().Share(0).MountedPath = "/Volumes/NAS";
       },
       {true, false, true, true, false, true, true}},
      {"mounted SMB without path",
       0,
       [] { ShareList().Share(0).Mounted = true; },
       {false, false, true, true, false, true, true}},
      // Mount is offered for a share that is switched off, unlike the button.
      {"NFS off", 2, [] {}, {false, true, false, true, true, true, true}},
      {"open SSH session",
       3,
       [] {
         ShareList().Share(3).Mounted = true;
         ShareList().Share(3).MountedPath = "/x";
       },
       {false, false, true, true, true, false, true}},
      {"menu group", 1, [] {}, {false, false, false, true, true, true, true}},
  };
  for (const Case& C : Cases) {
    TearDown();
    SetUp();
    C.Arrange();
    Select(C.Select);
    // Runs the handler that prepares the menu without opening it, since an open menu would wait
    // for a choice.
    W->PopupMenu_TreeviewPopup();
    const std::array<bool, 7> Got{W->MenuItem_RevealInFinderAsWell->isEnabled(),
                                  W->MenuItem_Mount->isEnabled(),
                                  W->MenuItem_Unmount->isEnabled(),
                                  W->MenuItem_Duplicate->isEnabled(),
                                  W->MenuItem_MoveUp->isEnabled(),
                                  W->MenuItem_MoveDown->isEnabled(),
                                  W->MenuItem_Delete->isEnabled()};
    EXPECT_EQ(Got, C.Enabled) << C.Name;
  }
  // The menu lists its items in order, with separators between the groups.
  QStringList Items;
  for (QAction* A : W->PopupMenu_Treeview->actions())
    Items << (A->isSeparator() ? "-" : A->text());
  EXPECT_EQ(Items, (QStringList{"Reveal in Finder", "-", "Mount", "Unmount", "-", "Duplicate", "-", "Move Up",
                                "Move Down", "-", "Delete"}));
}

TEST_F(main_ShareTree, RevealItemShowsTheSelectedMountedFolder)
{
  FakeDesktopServices Desktop;
  // Writes the state of a mounted share straight into the record, so nothing is mounted and the
  // path need not exist.
  const auto Mount = [](int Row, const QString& Path) {
    ShareList().Share(Row).Mounted = true;
    ShareList().Share(Row).MountedPath = Path;
  };
  struct Case
  {
    const char* Name;
    int Select;
    std::function<void()> Arrange;
    bool ShowContent;
    QStringList Calls;
  };
  const Case Cases[] = {
      {"content", 0, [&] { Mount(0, "/media/NAS"); }, true, {"open /media/NAS"}},
      {"in its folder", 0, [&] { Mount(0, "/media/NAS"); }, false, {"reveal /media/NAS"}},
      {"nothing selected", -1, [&] { Mount(0, "/media/NAS"); }, true, {}},
      {"not mounted", 0, [] { ShareList().Share(0).MountedPath = "/media/NAS"; }, true, {}},
      {"mounted without a folder", 0, [&] { Mount(0, ""); }, true, {}},
      {"SSH session", 3, [&] { Mount(3, "/x"); }, true, {}},
  };
  // The records are reset by hand here; the list and window stay the same for all rows, so a mount
  // left from one row would otherwise reach the next.
  for (const Case& C : Cases) {
    Desktop.Calls.clear();
    for (int i = 0; i < ShareList().Count(); ++i) {
      ShareList().Share(i).Mounted = false;
      ShareList().Share(i).MountedPath.clear();
    }
    C.Arrange();
    // The preference picks between the two calls: open goes into the folder, reveal shows it
    // within its parent.
    Preferences.RevealInFinderShowsContent = C.ShowContent;
    Select(C.Select);
    // The popup handler has not run, so the item is not greyed out for the unsuitable rows; its
    // own code has to refuse them.
    W->MenuItem_RevealInFinderAsWell->trigger();
    EXPECT_EQ(Desktop.Calls, C.Calls) << C.Name;
  }
}

TEST_F(main_ShareTree, ToolButtonsCarryTheirHints)
{
  const std::pair<QToolButton*, const char*> Hints[] = {
      {W->btnAddShare, "Create New Share"},
      {W->btnAddSeparator, "Create a Menu Group (horizontal line in the menu)"},
      {W->btnCopyShare, "Copy a Share (as a template for a new Share)"},
      {W->btnRemoveShare, "Remove selected item"},
      {W->btnShareUp, "Move the selected item one line UP"},
      {W->btnShareDown, "Move the selected item one line DOWN"},
      {W->btnSortShare, "Sort all items Alphabetically (menu separators as well!)"},
      {W->btnClearShares, "Clear the entire list - Caution: this Removes ALL items!"},
      {W->btnMountShare, "Mount or Open selected Share"},
      {W->btnUnmountShare, "Unmount or Close selected Share"},
  };
  for (const auto& [Button, Hint] : Hints)
    EXPECT_EQ(Button->toolTip(), Hint) << qPrintable(Button->objectName());
  // Must match the 48 by 16 size of the row pictures, as the switch is part of the picture and
  // clicks on it are judged by their position.
  EXPECT_EQ(W->tvDefinedShares->iconSize(), QSize(48, 16));
  EXPECT_EQ(W->EnabledIconOffset, 10);
  // Ten pictures for off followed by ten for on, which is why the offset above is 10; both colour
  // sets need the full number.
  EXPECT_EQ(W->ImageList_TreeView_Aqua.size(), 20);
  EXPECT_EQ(W->ImageList_TreeView_Dark.size(), 20);
}
