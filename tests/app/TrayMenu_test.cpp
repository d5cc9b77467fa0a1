// The menu-bar menu as an object tree: the share part built from the list, the fixed
// part, and what its items do.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <gtest/gtest.h>

#include "app/main/TrayImages.h"
#include "app/main/TrayMenu.h"
#include "core/vlk_ShareList.h"
#include "fakes/FakeSoundPlayer.h"
#include "fakes/RecordingLogSink.h"

// GoogleTest finds this overload through the namespace of QString, the global one, so it must stay
// outside the unnamed namespace below. A failed comparison then prints the text in quotes.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// Takes the place of the program behind the menu. The three questions are answered from plain
// fields a test can set; each of the other methods adds one line to Calls, so a test can compare
// exact calls and their order. A rebuild adds "UpdateShareButtons" too, which is why tests clear
// Calls after UpdateTrayMenu() and before they click.
class FakeTargets : public TTrayMenuTargets
{
public:
  bool ControlsUpdating() override { return Updating; }
  bool ProtectPreferences() override { return Protect; }
  bool RevealInFinderShowsContent() override { return ShowContent; }
  void UpdateShareButtons() override { Calls << QStringLiteral("UpdateShareButtons"); }
  // Share is a reference, so its title and a copy are stored before OnRequest runs, which may
  // change the list or rebuild the menu.
  void RequestMount(TNetworkShare& Share) override
  {
    Calls << QStringLiteral("RequestMount ") + Share.MenuTitle;
    Mounted << Share;
    if (OnRequest)
      OnRequest();
  }
  // The share comes by value and may differ from the entry in the list; Unmounted keeps what was
  // handed over so that a test can compare the two.
  void RequestUnmount(TNetworkShare Share) override
  {
    Calls << QStringLiteral("RequestUnmount ") + Share.MenuTitle;
    Unmounted << Share;
    if (OnRequest)
      OnRequest();
  }
  void OpenOrReveal(const QString& Path, bool Content) override
  {
    // Content is written as 1 or 0: with true the line reads "OpenOrReveal /media/Office 1".
    Calls << QStringLiteral("OpenOrReveal %1 %2").arg(Path).arg(Content);
  }
  void ForgetNetworkState() override { Calls << QStringLiteral("ForgetNetworkState"); }
  void ShowShareDefinitions(bool PreferencesPage) override
  {
    Calls << (PreferencesPage ? QStringLiteral("ShowPreferences") : QStringLiteral("ShowShareDefinitions"));
  }
  void OpenLogWindowClick() override { Calls << QStringLiteral("OpenLogWindowClick"); }
  void AutoMountAtStartup() override { Calls << QStringLiteral("AutoMountAtStartup"); }
  void UnmountAllShares() override { Calls << QStringLiteral("UnmountAllShares"); }
  void EjectRemovableDrives() override { Calls << QStringLiteral("EjectRemovableDrives"); }
  void ShowAbout() override { Calls << QStringLiteral("ShowAbout"); }
  void CopyVersionInfo() override { Calls << QStringLiteral("CopyVersionInfo"); }
  void OpenHelp() override { Calls << QStringLiteral("OpenHelp"); }
  void QuitApplication() override { Calls << QStringLiteral("QuitApplication"); }

  bool Updating = false;
  bool Protect = false;
  bool ShowContent = false;
  // Runs at the end of both request methods, while the handler of the clicked item is still
  // active. Empty unless a test sets it.
  std::function<void()> OnRequest;
  QStringList Calls;
  QList<TNetworkShare> Mounted, Unmounted;
};

// Makes a list entry with a GUID of its own, so that it can be told from others after the list is
// reordered. A mounted entry also gets a path made from its title: "Office" is mounted at
// "/media/Office", which the reveal test expects.
TNetworkShare Share(TNetworkShareType Type, const QString& Title, bool Mounted = false, bool Enabled = true)
{
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.ShareType = Type;
  S.MenuTitle = Title;
  S.Enabled = Enabled;
  S.Mounted = Mounted;
  if (Mounted)
    S.MountedPath = QStringLiteral("/media/") + Title;
  return S;
}

// A separator is an ordinary list entry of type stSeparator, so it takes up an index and moves the
// Tags of the shares behind it. Line and SubMenu are independent: an entry may draw a line, open a
// group, do both or do neither.
TNetworkShare Separator(const QString& Title, bool Line, bool SubMenu, bool Enabled = true)
{
  TNetworkShare S = Share(stSeparator, Title, false, Enabled);
  S.SeparatorLine = Line;
  S.SeparatorIsSubMenu = SubMenu;
  return S;
}

// The share list is global, so it is emptied before and after each test; otherwise the entries of
// one test would show up in the menu of the next. The share part appears once a test has filled
// the list and called UpdateTrayMenu().
class TrayMenu_Fixture : public ::testing::Test
{
protected:
  TrayMenu_Fixture() { ShareList().Clear(); }
  ~TrayMenu_Fixture() override { ShareList().Clear(); }

  // Replaces the whole list. The position of an entry in Shares becomes its index in the list, and
  // that index is the Tag the tests expect.
  void Fill(const QList<TNetworkShare>& Shares)
  {
    ShareList().Clear();
    for (const TNetworkShare& S : Shares)
      ShareList().Add(S);
  }

  // The image index an item shows in the menu's image list, -1 for none.
  qint32 ImageOf(const QAction* Item, const QList<QIcon>& Images) const
  {
    if (Item->icon().isNull())
      return -1;
    // Copies of one QIcon share their cacheKey, so this finds the entry the item was given and not
    // one that merely looks the same.
    for (qint32 i = 0; i < Images.size(); ++i)
      if (!Images[i].isNull() && Images[i].cacheKey() == Item->icon().cacheKey())
        return i;
    // The item has an icon, but not from this list. Describe() prints it as "#-2", so a picture
    // taken from the wrong list fails the comparison.
    return -2;
  }

  // One line per item: "-" for a line, caption, [tag], "off" when disabled, #image,
  // "unlinked" for a sub-menu whose menu item is not this one, and the sub-menu's items
  // indented below.
  // Items of a share's own sub-menu show the sub-menu pictures.
  QStringList Describe(const QList<QAction*>& Items, const QString& Indent = QString(), bool ShareSub = false) const
  {
    QStringList Lines;
    for (const QAction* Item : Items) {
      QString Line = Indent + (Item->isSeparator() ? QStringLiteral("-") : Item->text());
      // The Tag is the index of the item's share in the list. Lines, group titles, headings and
      // the fixed items show -1.
      Line += QStringLiteral(" [%1]").arg(TTrayMenu::Tag(Item));
      if (!Item->isEnabled() && !Item->isSeparator())
        Line += QStringLiteral(" off");
      // The two lists count separately: "#0" is the picture of an unmounted SMB share in the tray
      // menu, but that of "Unmount Share" in a share's own sub-menu.
      const qint32 Image = ImageOf(Item, ShareSub ? Menu.SubmenuImages : Menu.TrayMenuImages);
      if (Image != -1)
        Line += QStringLiteral(" #%1").arg(Image);
      if (Item->menu() != nullptr && Item->menu()->menuAction() != Item)
        Line += QStringLiteral(" unlinked");
      Lines << Line;
      if (QMenu* Sub = Item->menu()) {
        // Sub-menus get their items as they open. Without this signal they would be described as
        // empty, or with the items of an earlier state.
        Open(Sub);
        // A Tag of 0 or more means that the sub-menu belongs to a share, so its pictures come from
        // SubmenuImages. A group has Tag -1, and the shares in it are looked up among the tray
        // pictures again.
        Lines << Describe(Sub->actions(), Indent + QStringLiteral("  "), TTrayMenu::Tag(Item) >= 0);
      }
    }
    return Lines;
  }

  // The share part: everything above the anchor.
  QStringList SharePart() const
  {
    const QList<QAction*> All = Menu.TrayMenu->actions();
    // With an empty share part the anchor is at index 0 and the result is empty. Were the anchor
    // not in the menu, indexOf would give -1 and mid would return the whole menu, which the
    // comparisons would show.
    return Describe(All.mid(0, All.indexOf(Menu.TrayMenu_Separator)));
  }

  // Gives the first item with this caption, or null. The caption is compared as the item stores
  // it, so an ampersand must be written twice. It does not open a sub-menu, unlike SubItem().
  QAction* TopItem(const QString& Caption) const
  {
    for (QAction* Item : Menu.TrayMenu->actions())
      if (Item->text() == Caption)
        return Item;
    return nullptr;
  }

  // Opens the sub-menu of Top before it searches, because the items may not exist until then. Null
  // when Top is missing, has no sub-menu or has no such item.
  QAction* SubItem(const QString& Top, const QString& Caption) const
  {
    QAction* Parent = TopItem(Top);
    if (Parent == nullptr || Parent->menu() == nullptr)
      return nullptr;
    Open(Parent->menu());
    for (QAction* Item : Parent->menu()->actions())
      if (Item->text() == Caption)
        return Item;
    return nullptr;
  }

  // A click on an item reaches its target through the event queue, so Calls must not be read
  // before this has run. It does not free objects released with deleteLater(); tests that want
  // them gone send the DeferredDelete events themselves.
  static void RunQueued() { QCoreApplication::processEvents(); }
  // What a sub-menu is told as it opens on the screen.
  static void Open(QMenu* Sub) { emit Sub->aboutToShow(); }

  RecordingLogSink Log;
  FakeSoundPlayer Sounds;
  FakeTargets Targets;
  // Stands after Targets because it is built with it: members are created in this order and
  // destroyed in reverse, so the menu goes first.
  TTrayMenu Menu{Targets};
};

using TrayMenu_AdminCaptions = TrayMenu_Fixture;
using TrayMenu_FixedItems = TrayMenu_Fixture;
using TrayMenu_ForceNetworkChange = TrayMenu_Fixture;
using TrayMenu_Handlers = TrayMenu_Fixture;
using TrayMenu_Mount = TrayMenu_Fixture;
using TrayMenu_Reveal = TrayMenu_Fixture;
using TrayMenu_Structure = TrayMenu_Fixture;
using TrayMenu_TrayIcon = TrayMenu_Fixture;
using TrayMenu_Unmount = TrayMenu_Fixture;

// One row of the table: the list to build from, and the lines Describe() must give for the share
// part.
struct StructureCase
{
  const char* Name;
  QList<TNetworkShare> Shares;
  QStringList Expected;
};

// Tags count every entry of the list, also those that give no item. In the first case with shares,
// "On" is the one item shown, yet its Tag is 3, as three hidden entries stand before it. In the
// next, "Files" has Tag 5 because the separator without a title in front of it takes index 4.
TEST_F(TrayMenu_Structure, SharePartFollowsTheList)
{
  // A mounted share shows a different picture from an unmounted one of its type: SMB goes from #0
  // to #10. SSH has nothing to reveal, so its sub-menu holds the closing item alone.
  const QList<StructureCase> Cases = {
      {"empty list", {}, {}},
      {"disabled entries and undefined shares give no item",
       {Share(stSMB, QStringLiteral("Off"), false, false), Separator(QStringLiteral("Hidden"), true, true, false),
        Share(stUndefined, QStringLiteral("Nothing")), Share(stNFS, QStringLiteral("On"))},
       {QStringLiteral("On [3] #2")}},
      {"separator with line, title and sub-menu holds the shares up to the next separator entry",
       {Share(stSMB, QStringLiteral("Home")), Separator(QStringLiteral("Servers"), true, true),
        Share(stAFP, QStringLiteral("Mac")), Share(stWebDav, QStringLiteral("Cloud")),
        Separator(QString(), false, false), Share(stFTP, QStringLiteral("Files"))},
       {QStringLiteral("Home [0] #0"), QStringLiteral("- [-1]"), QStringLiteral("Servers [-1]"),
        QStringLiteral("  Mac [2] #1"), QStringLiteral("  Cloud [3] #3"), QStringLiteral("Files [5] #4")}},
      {"without sub-menu the title is a disabled heading and the shares stay at the top",
       {Separator(QStringLiteral("Servers"), true, false), Share(stAFP, QStringLiteral("Mac"))},
       {QStringLiteral("- [-1]"), QStringLiteral("Servers [-1] off"), QStringLiteral("Mac [1] #1")}},
      {"a title of blanks gives no heading",
       {Separator(QStringLiteral("   "), false, false), Share(stSMB, QStringLiteral("A"))},
       {QStringLiteral("A [1] #0")}},
      {"a sub-menu entry without title keeps filling the sub-menu opened last",
       {Separator(QStringLiteral("G"), false, true), Share(stSMB, QStringLiteral("A")),
        Separator(QString(), true, true), Share(stNFS, QStringLiteral("B"))},
       {QStringLiteral("G [-1]"), QStringLiteral("  A [1] #0"), QStringLiteral("  B [3] #2"),
        QStringLiteral("- [-1]")}},
      {"a sub-menu entry without title and no sub-menu before it leaves items at the top",
       {Separator(QString(), false, true), Share(stSMB, QStringLiteral("A"))},
       {QStringLiteral("A [1] #0")}},
      {"mounted shares open a sub-menu to reveal, unmount or close the session",
       {Share(stSMB, QStringLiteral("Office"), true), Share(stSSH, QStringLiteral("Shell"), true),
        Share(stSSHFS, QStringLiteral("Remote"), true)},
       {QStringLiteral("Office [0] #10"), QStringLiteral("  Reveal in Finder [0] #1"),
        QStringLiteral("  Unmount Share [0] #0"), QStringLiteral("Shell [1] #16"),
        QStringLiteral("  Close SSH Session [1] #2"), QStringLiteral("Remote [2] #15"),
        QStringLiteral("  Reveal in Finder [2] #1"), QStringLiteral("  Unmount Share [2] #0")}},
      {"wake-on-LAN and script entries are plain items with their type's picture",
       {Share(stWOL, QStringLiteral("Wake NAS")), Share(stScript, QStringLiteral("Backup"))},
       {QStringLiteral("Wake NAS [0] #7"), QStringLiteral("Backup [1] #8")}},
      {"an ampersand in a title is shown, not taken as a mnemonic",
       {Share(stSMB, QStringLiteral("Tom & Jerry"))},
       {QStringLiteral("Tom && Jerry [0] #0")}},
  };
  // The same Menu serves all cases without a reset, so each case also checks that nothing of the
  // list before it is left behind.
  for (const StructureCase& C : Cases) {
    Fill(C.Shares);
    Menu.UpdateTrayMenu();
    EXPECT_EQ(SharePart(), C.Expected) << C.Name;
  }
}

TEST_F(TrayMenu_Structure, RebuildReplacesTheOldSharePartAndKeepsTheFixedPart)
{
  Fill({Share(stSMB, QStringLiteral("A")), Separator(QStringLiteral("G"), true, true),
        Share(stNFS, QStringLiteral("B"))});
  Menu.UpdateTrayMenu();
  // The fixed part starts at the anchor, whose position depends on the shares above it, so it is
  // looked up here.
  const QStringList FixedBefore =
      Describe(Menu.TrayMenu->actions().mid(Menu.TrayMenu->actions().indexOf(Menu.TrayMenu_Separator)));
  Fill({Share(stFTP, QStringLiteral("C"))});
  Menu.UpdateTrayMenu();
  EXPECT_EQ(SharePart(), QStringList{QStringLiteral("C [0] #4")});
  // The list holds one share now, "C", so leaving out the first item gives the fixed part from the
  // anchor on.
  const QStringList FixedAfter = Describe(Menu.TrayMenu->actions().mid(1));
  EXPECT_EQ(FixedAfter, FixedBefore);
  // No fixed item stands for a share, so each line has Tag -1 and no picture.
  EXPECT_EQ(FixedAfter, (QStringList{
                            QStringLiteral("- [-1]"),
                            QStringLiteral("Share Definitions [-1]"),
                            QStringLiteral("- [-1]"),
                            QStringLiteral("Tools [-1]"),
                            QStringLiteral("  Open Log window [-1]"),
                            QStringLiteral("  - [-1]"),
                            QStringLiteral("  Execute Auto Mount [-1]"),
                            QStringLiteral("  Execute Network Change [-1]"),
                            QStringLiteral("  - [-1]"),
                            QStringLiteral("  Unmount All Shares [-1]"),
                            QStringLiteral("  Eject All Removable Drives [-1]"),
                            QStringLiteral("  - [-1]"),
                            QStringLiteral("  Unmount All Shares && Eject Removable Drives [-1]"),
                            QStringLiteral("- [-1]"),
                            QStringLiteral("Preferences\u2026 [-1]"),
                            QStringLiteral("Help and About [-1]"),
                            QStringLiteral("  About Velkaro [-1]"),
                            QStringLiteral("  - [-1]"),
                            QStringLiteral("  Copy Version info to Clipboard [-1]"),
                            QStringLiteral("  - [-1]"),
                            QStringLiteral("  Help (website) [-1]"),
                            QStringLiteral("- [-1]"),
                            QStringLiteral("Quit [-1]"),
                        }));
  EXPECT_EQ(Log.Entries.last().Text, QStringLiteral("Updating Tray Menu"));
  EXPECT_TRUE(Log.Entries.last().BlankLineBefore);
  // Calls was not cleared in this test: two rebuilds gave two entries, and opening the sub-menus
  // in Describe() called no target.
  EXPECT_EQ(Targets.Calls, (QStringList{QStringLiteral("UpdateShareButtons"), QStringLiteral("UpdateShareButtons")}));
  EXPECT_EQ(Menu.TrayIcon->contextMenu(), Menu.TrayMenu);
}

// Flips the flag of each entry, separators and shares without a type included, and leaves
// MountedPath as it is. A second run restores the first state. The parameter is there so that the
// function fits Change in the table of steps.
void ToggleEveryShare(TTrayMenu&)
{
  for (qint32 i = 0; i < ShareList().Count(); ++i)
    ShareList().Share(i).Mounted = !ShareList().Share(i).Mounted;
}

// The share of that title.
TNetworkShare& Titled(const char* Title)
{
  // Searching by title keeps a step independent of the index, which earlier steps have moved.
  for (qint32 i = 0; i < ShareList().Count(); ++i)
    if (ShareList().Share(i).MenuTitle == QLatin1String(Title))
      return ShareList().Share(i);
  // FAIL() returns without a value and cannot be used in a function that has a result. The test is
  // marked as failed here and goes on with the first entry, as the reference has to refer to
  // something.
  ADD_FAILURE() << "no share " << Title;
  return ShareList().Share(0);
}

// A rebuild keeps what did not change, so after every kind of change the menu must read
// as one built from nothing, and the items that stayed must be the same objects.
TEST_F(TrayMenu_Structure, RebuildAfterChangesMatchesAFreshBuild)
{
  // KeepsLast: the item of the last share is not touched by the change.
  const struct
  {
    const char* What;
    // Gets the menu as well, since one step replaces its pictures and leaves the list alone.
    std::function<void(TTrayMenu&)> Change;
    bool KeepsLast;
  } Steps[] = {
      {"a share in the middle mounts", [](TTrayMenu&) { ShareList().Share(4).Mounted = true; }, true},
      {"a share comes in at the front", [](TTrayMenu&) { ShareList().Insert(0, Share(stFTP, QStringLiteral("F"))); },
       true},
      {"a share in the group unmounts", [](TTrayMenu&) { ShareList().Share(3).Mounted = false; }, true},
      {"a share in the group is switched off", [](TTrayMenu&) { ShareList().Share(2).Enabled = false; }, true},
      {"the last share is renamed", [](TTrayMenu&) { ShareList().Share(6).MenuTitle = QStringLiteral("D"); }, false},
      {"the heading becomes a group", [](TTrayMenu&) { ShareList().Share(4).SeparatorIsSubMenu = true; }, false},
      {"other sub-menu pictures", [](TTrayMenu& M) { M.SetSubmenuImages(BuildSubmenuImages(true)); }, false},
      {"nothing changes", [](TTrayMenu&) {}, true},
      {"a share without a type comes in at the front: every Tag moves",
       [](TTrayMenu&) { ShareList().Insert(0, Share(stUndefined, QStringLiteral("U"))); }, true},
      {"a title is changed in place", [](TTrayMenu&) { Titled("C").MenuTitle[0] = u'E'; }, true},
      {"a share changes its type", [](TTrayMenu&) { Titled("F").ShareType = stWebDav; }, true},
      {"a title gets an ampersand", [](TTrayMenu&) { Titled("D").MenuTitle += QStringLiteral("&Co"); }, false},
      {"the group is renamed in place", [](TTrayMenu&) { Titled("G").MenuTitle[0] = u'K'; }, false},
      {"every share changes its state", ToggleEveryShare, false},
      {"a share without a type comes in at the front, and every share changes its state back",
       [](TTrayMenu& M) {
         // V is put in before the flags are flipped, so it is flipped too. Without a type it gets
         // no item, but it raises the Tag of each share behind it by one.
         ShareList().Insert(0, Share(stUndefined, QStringLiteral("V")));
         ToggleEveryShare(M);
       },
       true},
      {"an unmounted share changes its type, and a new share comes in mounted",
       [](TTrayMenu&) {
         // F is unmounted here: it came in unmounted and was flipped twice since.
         Titled("F").ShareType = stSSHFS;
         // N is mounted from the start, so its sub-menu is needed without an unmounted item having
         // been shown before.
         ShareList().Add(Share(stNFS, QStringLiteral("N"), true));
       },
       false},
      {"the list is emptied", [](TTrayMenu&) { ShareList().Clear(); }, false},
  };
  // The steps build on one another, so their order matters. The indices start as G 0, A 1, B 2, H
  // 3, C 4, X 5. The second step puts F in front, and from then on Share(3) is B, Share(2) is A,
  // Share(6) is X and Share(4) is H. Once H is a group, C and the renamed X move into it and H is
  // the last item above the anchor.
  Fill({Separator(QStringLiteral("G"), true, true), Share(stSMB, QStringLiteral("A")),
        Share(stNFS, QStringLiteral("B"), true), Separator(QStringLiteral("H"), false, false),
        Share(stAFP, QStringLiteral("C")), Share(stSSH, QStringLiteral("X"))});
  Menu.UpdateTrayMenu();
  const auto LastItem = [this] {
    const QList<QAction*> All = Menu.TrayMenu->actions();
    // When the share part is empty the index is -1, and value() gives null instead of reading
    // outside the list.
    return All.value(All.indexOf(Menu.TrayMenu_Separator) - 1);
  };
  for (const auto& Step : Steps) {
    // Kept for its address alone. The rebuild may release the item, so it must not be used to
    // reach it afterwards.
    QAction* LastBefore = LastItem();
    Step.Change(Menu);
    Menu.UpdateTrayMenu();
    // A second menu that never saw the earlier states, built from the same list. Whatever the
    // reused menu carries over wrongly makes the two descriptions differ.
    TTrayMenu Fresh(Targets);
    // Describe() looks icons up by cacheKey in the pictures of Menu. A menu with pictures of its
    // own would give "#-2" for each icon, so both must share them.
    Fresh.TrayMenuImages = Menu.TrayMenuImages;
    Fresh.SetSubmenuImages(Menu.SubmenuImages);
    Fresh.UpdateTrayMenu();
    const QList<QAction*> All = Fresh.TrayMenu->actions();
    EXPECT_EQ(SharePart(), Describe(All.mid(0, All.indexOf(Fresh.TrayMenu_Separator)))) << Step.What;
    // The description cannot tell a reused item from a new one that reads the same; the address
    // can.
    if (Step.KeepsLast) {
      EXPECT_EQ(LastItem(), LastBefore) << Step.What;
    }
    // Frees what the rebuild released with deleteLater(), so that the next step runs with those
    // objects gone and not merely waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A group's items are made as it opens, with the Tags the shares have by then.
TEST_F(TrayMenu_Structure, GroupItemsAreMadeWhenTheGroupOpens)
{
  Fill({Separator(QStringLiteral("G"), false, true), Share(stSMB, QStringLiteral("A")),
        Share(stNFS, QStringLiteral("B"), true)});
  Menu.UpdateTrayMenu();
  QMenu* G = TopItem(QStringLiteral("G"))->menu();
  ASSERT_NE(G, nullptr);
  // TopItem() leaves the group closed, so this sees it as the build left it. SubItem() or
  // SharePart() would have filled it.
  EXPECT_TRUE(G->actions().isEmpty());
  // The shares move on while the group stays closed; the group itself is kept.
  ShareList().Insert(0, Share(stFTP, QStringLiteral("F")));
  Menu.UpdateTrayMenu();
  // With F in front the indices are F 0, G 1, A 2, B 3. The group must be the same object although
  // its Tags are out of date by one.
  ASSERT_EQ(TopItem(QStringLiteral("G"))->menu(), G);
  // Renamed, and a share in it mounts: still the same sub-menu, and the items it makes
  // show the shares as they are when it opens.
  ShareList().Share(1).MenuTitle = QStringLiteral("K");
  // A mounts and B unmounts, the reverse of the state in which the group was built.
  ShareList().Share(2).Mounted = true;
  ShareList().Share(3).Mounted = false;
  Menu.UpdateTrayMenu();
  ASSERT_TRUE(TopItem(QStringLiteral("K")));
  ASSERT_EQ(TopItem(QStringLiteral("K"))->menu(), G);
  EXPECT_EQ(G->title(), QStringLiteral("K"));
  Open(G);
  // Opening a second time must not add the items again: the group still has two.
  Open(G);
  ASSERT_EQ(G->actions().size(), 2);
  EXPECT_EQ(TTrayMenu::Tag(G->actions()[0]), 2);
  EXPECT_EQ(TTrayMenu::Tag(G->actions()[1]), 3);
  ASSERT_TRUE(G->actions()[0]->menu());
  // A share's sub-menu, too, gets its items as it opens.
  EXPECT_TRUE(G->actions()[0]->menu()->actions().isEmpty());
  Open(G->actions()[0]->menu());
  EXPECT_EQ(G->actions()[0]->menu()->actions().size(), 2); // Reveal in Finder, Unmount Share
  // B was mounted when the menu was first built but not when the group opened, so it is a plain
  // item.
  EXPECT_FALSE(G->actions()[1]->menu());
  ShareList().Insert(0, Share(stFTP, QStringLiteral("E")));
  Menu.UpdateTrayMenu();
  // E in front moves B from 3 to 4. The group is not opened again here, so the rebuild itself has
  // to renew the Tags of items that exist already.
  EXPECT_EQ(TTrayMenu::Tag(G->actions()[1]), 4);
  Targets.Calls.clear();
  G->actions()[1]->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestMount B")});
}

// A rebuild would write a log line and call UpdateShareButtons, so the empty log and Calls show
// that UpdateTrayMenu() returned before either, and did not just leave out the shares.
TEST_F(TrayMenu_Structure, NothingWhileControlsAreUpdating)
{
  Fill({Share(stSMB, QStringLiteral("A"))});
  Targets.Updating = true;
  Menu.UpdateTrayMenu();
  EXPECT_TRUE(SharePart().isEmpty());
  EXPECT_TRUE(Log.Entries.isEmpty());
  EXPECT_TRUE(Targets.Calls.isEmpty());
}

TEST_F(TrayMenu_AdminCaptions, FollowProtectPreferences)
{
  // The protected state comes first, so the second round shows that the suffix is taken away again
  // and not only added. The list is empty; the captions must follow even so.
  for (const bool Protect : {true, false}) {
    Targets.Protect = Protect;
    Menu.UpdateTrayMenu();
    const QString Suffix = Protect ? QStringLiteral(" (Admin only)") : QString();
    EXPECT_EQ(Menu.MenuItem_Preferences->text(), QStringLiteral("Preferences\u2026") + Suffix);
    EXPECT_EQ(Menu.MenuItem_ShareDefinitions->text(), QStringLiteral("Share Definitions") + Suffix);
  }
}

TEST_F(TrayMenu_Mount, ResetsTheShareForAFreshAttempt)
{
  TNetworkShare S = Share(stSMB, QStringLiteral("Office"));
  // These three values differ from what the click has to leave, which is 0, -1 and false. A share
  // the handler does not touch therefore fails the test.
  S.LastMountAttempt = 46000.5;
  S.MountAttemptsLeft = 0;
  S.AutoMountForceStop = true;
  Fill({S});
  Menu.UpdateTrayMenu();
  Targets.Calls.clear();
  TopItem(QStringLiteral("Office"))->trigger();
  RunQueued();
  ASSERT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestMount Office")});
  // Read from the list, because the reset must reach the stored entry and not just a copy passed
  // to the target.
  const TNetworkShare& Node = ShareList().Share(0);
  EXPECT_EQ(Node.LastMountAttempt, 0);
  EXPECT_EQ(Node.MountAttemptsLeft, -1);
  EXPECT_FALSE(Node.AutoMountForceStop);
}

// Items inside groups, and a mounted share's items inside a group, each reach their
// handler exactly once.
TEST_F(TrayMenu_Mount, ItemsInGroupsAnswerOnce)
{
  Fill({Separator(QStringLiteral("G"), false, true), Share(stSMB, QStringLiteral("Inner")),
        Share(stNFS, QStringLiteral("Mounted"), true), Separator(QStringLiteral("H"), false, true),
        Share(stAFP, QStringLiteral("Other"))});
  Menu.UpdateTrayMenu();
  QMenu* G = TopItem(QStringLiteral("G"))->menu();
  ASSERT_NE(G, nullptr);
  Open(G);
  QAction *Inner = nullptr, *Mounted = nullptr;
  // G has two items, and the one not called "Inner" is taken as the mounted share. The check for a
  // sub-menu below confirms the choice.
  for (QAction* Item : G->actions())
    (Item->text() == QStringLiteral("Inner") ? Inner : Mounted) = Item;
  ASSERT_TRUE(Inner && Mounted && Mounted->menu());
  Open(Mounted->menu());
  ASSERT_FALSE(Mounted->menu()->actions().isEmpty());
  // The last item is "Unmount Share"; "Reveal in Finder" stands before it.
  QAction* Unmount = Mounted->menu()->actions().last();
  Targets.Calls.clear();
  Inner->trigger();
  Unmount->trigger();
  // H opens while the first two clicks are still queued, and its item is clicked before they run.
  // The three requests must then come in the order of the clicks.
  Open(TopItem(QStringLiteral("H"))->menu());
  TopItem(QStringLiteral("H"))->menu()->actions().first()->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, (QStringList{QStringLiteral("RequestMount Inner"), QStringLiteral("RequestUnmount Mounted"),
                                        QStringLiteral("RequestMount Other")}));
}

TEST_F(TrayMenu_Mount, ActsOnTheShareTheItemWasBuiltFor)
{
  Fill({Share(stSMB, QStringLiteral("First")), Share(stNFS, QStringLiteral("Second")),
        Share(stAFP, QStringLiteral("Third"))});
  Menu.UpdateTrayMenu();
  QAction* Second = TopItem(QStringLiteral("Second"));
  QAction* Third = TopItem(QStringLiteral("Third"));
  // Reordered and shrunk since the menu was built: Tags point at other shares now.
  ShareList().Move(1, 0);
  // The list is now Second, First, and the menu was not rebuilt. The item "Second" still has Tag
  // 1, where First stands, and "Third" has Tag 2, past the end. A handler that went by the Tag
  // would mount First.
  ShareList().Remove(2);
  Targets.Calls.clear();
  Second->trigger();
  Third->trigger();
  RunQueued();
  // Two clicks and one request: the share of "Third" is gone, so its click ends in the log.
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestMount Second")});
  ASSERT_FALSE(Log.Entries.isEmpty());
  EXPECT_EQ(Log.Entries.last().Text, QStringLiteral("Menu item \"Third\" ignored: its share no longer exists"));
}

// A rebuild between a click and its handler shows another share on the clicked item.
TEST_F(TrayMenu_Mount, AClickActsOnTheShareItShowedWhenClicked)
{
  Fill({Share(stSMB, QStringLiteral("First")), Share(stSMB, QStringLiteral("Second")),
        Share(stSMB, QStringLiteral("Third"))});
  Menu.UpdateTrayMenu();
  QAction* Clicked = TopItem(QStringLiteral("Second"));
  Clicked->trigger();
  // The click is queued but not handled yet. The list becomes First, Third, Second, so the rebuilt
  // item at index 1 stands for Third, while the click was meant for Second.
  ShareList().Move(1, 2);
  Menu.UpdateTrayMenu();
  ASSERT_EQ(Clicked->text(), QStringLiteral("Third")); // the item was reused in place
  // The request is still in the queue, so this removes nothing but what the rebuilds recorded.
  Targets.Calls.clear();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestMount Second")});
}

TEST_F(TrayMenu_Mount, IgnoresSendersThatAreNoShareItems)
{
  Fill({Share(stSMB, QStringLiteral("A"))});
  Menu.UpdateTrayMenu();
  Targets.Calls.clear();
  QObject NoItem;
  // The handlers are called directly, as no share item could send these: an object that is no
  // action, a fixed item, the anchor and null. Each must end without a request.
  Menu.MenuItem_MountShareClick(&NoItem);
  Menu.MenuItem_MountShareClick(Menu.MenuItem_Quit);
  Menu.MenuItem_UnmountShareClick(Menu.TrayMenu_Separator);
  Menu.MenuItem_RevealInFinderClick(nullptr);
  EXPECT_TRUE(Targets.Calls.isEmpty());
}

TEST_F(TrayMenu_Unmount, StopsAutomaticMountingButKeepsTheOptions)
{
  TNetworkShare S = Share(stSMB, QStringLiteral("Office"), true);
  // The options must not be empty at the start, or the checks below could not tell a cleared set
  // from an untouched one.
  S.AutoMountOptions = TAutoMountOptions{amAtStartup, amOnNetworkChange};
  Fill({S});
  Menu.UpdateTrayMenu();
  Targets.Calls.clear();
  SubItem(QStringLiteral("Office"), QStringLiteral("Unmount Share"))->trigger();
  RunQueued();
  ASSERT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestUnmount Office")});
  // The two sides differ on purpose: the share handed to the target has no options left, while the
  // entry in the list keeps them and gets AutoMountForceStop instead. The user's settings thus
  // outlast the unmount.
  EXPECT_TRUE(Targets.Unmounted[0].AutoMountOptions.IsEmpty());
  EXPECT_EQ(ShareList().Share(0).AutoMountOptions, S.AutoMountOptions);
  EXPECT_TRUE(ShareList().Share(0).AutoMountForceStop);
}

TEST_F(TrayMenu_Unmount, ClosesAnSSHSession)
{
  Fill({Share(stSSH, QStringLiteral("Shell"), true)});
  Menu.UpdateTrayMenu();
  Targets.Calls.clear();
  // The item of a mounted share only holds its sub-menu.
  TopItem(QStringLiteral("Shell"))->trigger();
  // Both clicks are in the queue before the events run, yet one request is expected: the click on
  // the parent item must add none.
  SubItem(QStringLiteral("Shell"), QStringLiteral("Close SSH Session"))->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestUnmount Shell")});
}

// A share that goes leaves its sub-menu to the next share that mounts: it shows that
// share's items only, while a click on the old share's item that was still queued does
// nothing but log, as its share is gone.
TEST_F(TrayMenu_Unmount, SubMenuOfAGoneShareServesTheNextOne)
{
  Fill({Share(stSMB, QStringLiteral("A"), true), Share(stSSH, QStringLiteral("B")), Share(stNFS, QStringLiteral("C"))});
  Menu.UpdateTrayMenu();
  // SubItem() opens the sub-menu, so its items exist and one of them can be clicked before the
  // share goes.
  QAction* OldUnmount = SubItem(QStringLiteral("A"), QStringLiteral("Unmount Share"));
  ASSERT_TRUE(OldUnmount);
  QMenu* OldSub = TopItem(QStringLiteral("A"))->menu();
  OldUnmount->trigger();
  // Removed between the click and its handler. B takes over index 0, so a handler that went by the
  // index would act on B.
  ShareList().Remove(0);
  Menu.UpdateTrayMenu();
  // The click took its share along, which is gone.
  Targets.Calls.clear();
  RunQueued();
  EXPECT_TRUE(Targets.Calls.isEmpty());
  EXPECT_EQ(Log.Entries.last().Text, QStringLiteral("Menu item \"Unmount Share\" ignored: its share no longer exists"));

  // Index 0 is B since A was removed.
  ShareList().Share(0).Mounted = true;
  Menu.UpdateTrayMenu();
  EXPECT_EQ(SharePart(), (QStringList{QStringLiteral("B [0] #16"), QStringLiteral("  Close SSH Session [0] #2"),
                                      QStringLiteral("C [1] #2")}));
  // The sub-menu made for A is now the one B opens, so its title and items must be those of B,
  // with nothing of A left.
  EXPECT_EQ(TopItem(QStringLiteral("B"))->menu(), OldSub);
  EXPECT_EQ(TopItem(QStringLiteral("B"))->menu()->title(), QStringLiteral("B"));
  Targets.Calls.clear();
  SubItem(QStringLiteral("B"), QStringLiteral("Close SSH Session"))->trigger();
  RunQueued();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestUnmount B")});
  // The next rebuild forgets the old items once they are gone; the menu still answers.
  ShareList().Share(0).Mounted = false;
  // B unmounts and C mounts in one rebuild, so a sub-menu is given up and another needed at the
  // same time.
  ShareList().Share(1).Mounted = true;
  Menu.UpdateTrayMenu();
  Targets.Calls.clear();
  SubItem(QStringLiteral("C"), QStringLiteral("Unmount Share"))->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestUnmount C")});
}

// A share that unmounts keeps its sub-menu, which serves it again when it mounts again:
// with the Tag and the type it has by then, and answering for it.
TEST_F(TrayMenu_Unmount, ASubMenuComesBackToItsShare)
{
  Fill({Share(stSMB, QStringLiteral("A"), true), Share(stSSH, QStringLiteral("B"), true)});
  Menu.UpdateTrayMenu();
  QMenu* SubA = TopItem(QStringLiteral("A"))->menu();
  QMenu* SubB = TopItem(QStringLiteral("B"))->menu();
  ShareList().Share(0).Mounted = false;
  ShareList().Share(1).Mounted = false;
  Menu.UpdateTrayMenu();
  // An unmounted share shows no sub-menu lines and has the picture of its unmounted type again: #6
  // for SSH, where it was #16.
  EXPECT_EQ(SharePart(), (QStringList{QStringLiteral("A [0] #0"), QStringLiteral("B [1] #6")}));
  Targets.Calls.clear();
  // The item acts by itself again. While the share was mounted, a click on it did nothing but hold
  // the sub-menu.
  TopItem(QStringLiteral("A"))->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestMount A")});

  // Every Tag moves; A mounts again in place, B in a rebuild that shows a new share too.
  ShareList().Insert(0, Share(stUndefined, QStringLiteral("U")));
  // With U in front A is at 1 and B at 2. U has no type and so no item, which leaves the places in
  // the menu as they were while the Tags change.
  ShareList().Share(1).Mounted = true;
  Menu.UpdateTrayMenu();
  ShareList().Add(Share(stNFS, QStringLiteral("C")));
  // C went to index 3, behind B, so the list grows in the same rebuild in which B mounts.
  ShareList().Share(2).Mounted = true;
  Menu.UpdateTrayMenu();
  EXPECT_EQ(SharePart(), (QStringList{QStringLiteral("A [1] #10"), QStringLiteral("  Reveal in Finder [1] #1"),
                                      QStringLiteral("  Unmount Share [1] #0"), QStringLiteral("B [2] #16"),
                                      QStringLiteral("  Close SSH Session [2] #2"), QStringLiteral("C [3] #2")}));
  EXPECT_EQ(TopItem(QStringLiteral("A"))->menu(), SubA);
  EXPECT_EQ(TopItem(QStringLiteral("B"))->menu(), SubB);
  Targets.Calls.clear();
  // The returned sub-menus must answer for their shares at the new indices, just as the new item C
  // does.
  SubItem(QStringLiteral("A"), QStringLiteral("Unmount Share"))->trigger();
  SubItem(QStringLiteral("B"), QStringLiteral("Close SSH Session"))->trigger();
  TopItem(QStringLiteral("C"))->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, (QStringList{QStringLiteral("RequestUnmount A"), QStringLiteral("RequestUnmount B"),
                                        QStringLiteral("RequestMount C")}));

  // The item keeps its sub-menu whatever its share becomes; the sub-menu's items follow
  // the share as it opens.
  ShareList().Share(1).Mounted = false;
  Menu.UpdateTrayMenu();
  // The type changes while A is unmounted. When it mounts again, the same sub-menu must offer
  // "Close SSH Session" in place of the two items it had for SMB.
  ShareList().Share(1).ShareType = stSSH;
  ShareList().Share(1).Mounted = true;
  Menu.UpdateTrayMenu();
  EXPECT_EQ(SharePart(), (QStringList{QStringLiteral("A [1] #16"), QStringLiteral("  Close SSH Session [1] #2"),
                                      QStringLiteral("B [2] #16"), QStringLiteral("  Close SSH Session [2] #2"),
                                      QStringLiteral("C [3] #2")}));
  EXPECT_EQ(TopItem(QStringLiteral("A"))->menu(), SubA);
  Targets.Calls.clear();
  SubItem(QStringLiteral("A"), QStringLiteral("Close SSH Session"))->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("RequestUnmount A")});
}

TEST_F(TrayMenu_Reveal, OpensTheMountedPathOnly)
{
  Fill({Share(stSMB, QStringLiteral("Office"), true), Share(stNFS, QStringLiteral("NoPath"), true)});
  Menu.UpdateTrayMenu();
  QAction* Reveal = SubItem(QStringLiteral("Office"), QStringLiteral("Reveal in Finder"));
  QAction* RevealNoPath = SubItem(QStringLiteral("NoPath"), QStringLiteral("Reveal in Finder"));
  // The path is cleared after the items exist, so the handler has to read it from the list at the
  // time of the click. A path remembered from the build would give a second call here.
  ShareList().Share(1).MountedPath.clear();
  Targets.ShowContent = true;
  Targets.Calls.clear();
  Reveal->trigger();
  RevealNoPath->trigger();
  RunQueued();
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("OpenOrReveal /media/Office 1")});
}

TEST_F(TrayMenu_Handlers, RebuildInsideTheItemsOwnHandler)
{
  // A request may run a status report, and that rebuilds the menu the item sits in.
  Fill({Share(stSMB, QStringLiteral("A")), Share(stNFS, QStringLiteral("B"), true)});
  Menu.UpdateTrayMenu();
  // Runs inside each of the two requests. The first time A turns from a plain item into one with a
  // sub-menu while its own request is still under way; the second time the rebuild meets a menu
  // that is already up to date.
  Targets.OnRequest = [this] {
    ShareList().Share(0).Mounted = true;
    Menu.UpdateTrayMenu();
  };
  TopItem(QStringLiteral("A"))->trigger();
  SubItem(QStringLiteral("B"), QStringLiteral("Unmount Share"))->trigger();
  RunQueued();
  // Frees what the inner rebuilds released, after the handlers have returned.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Each inner rebuild adds "UpdateShareButtons" between the requests, so this looks for the one
  // line and does not compare the whole list.
  EXPECT_TRUE(Targets.Calls.contains(QStringLiteral("RequestMount A")));
  EXPECT_TRUE(SharePart().contains(QStringLiteral("A [0] #10")));
}

TEST_F(TrayMenu_FixedItems, CallTheirOperations)
{
  // UpdateTrayMenu() is not called in this test: the fixed items exist and answer as soon as the
  // menu is constructed. "Unmount All Shares && Eject Removable Drives" is the one item with two
  // calls, the unmount first.
  const QList<QPair<QAction*, QStringList>> Cases = {
      {Menu.MenuItem_ShareDefinitions, {QStringLiteral("ShowShareDefinitions")}},
      {Menu.MenuItem_OpenLogWindow, {QStringLiteral("OpenLogWindowClick")}},
      {Menu.MenuItem_ExecuteAutoMount, {QStringLiteral("AutoMountAtStartup")}},
      {Menu.MenuItem_ForceNetworkChange, {QStringLiteral("ForgetNetworkState")}},
      {Menu.MenuItem_unmountAllShares, {QStringLiteral("UnmountAllShares")}},
      {Menu.MenuItem_unmountAllUSB, {QStringLiteral("EjectRemovableDrives")}},
      {Menu.MenuItem_unmountAll, {QStringLiteral("UnmountAllShares"), QStringLiteral("EjectRemovableDrives")}},
      {Menu.MenuItem_Preferences, {QStringLiteral("ShowPreferences")}},
      {Menu.MenuItem_About, {QStringLiteral("ShowAbout")}},
      {Menu.MenuItem_CopyVersionInfo, {QStringLiteral("CopyVersionInfo")}},
      {Menu.MenuItem_Help, {QStringLiteral("OpenHelp")}},
      {Menu.MenuItem_Quit, {QStringLiteral("QuitApplication")}},
  };
  for (const auto& [Item, Expected] : Cases) {
    Targets.Calls.clear();
    Item->trigger();
    RunQueued();
    EXPECT_EQ(Targets.Calls, Expected) << qPrintable(Item->objectName());
  }
  // Read once after the loop: the twelve clicks together gave a single sound, the alert.
  EXPECT_EQ(Sounds.Played, QStringList{QStringLiteral("alert")});
}

TEST_F(TrayMenu_ForceNetworkChange, ClearsEveryStop)
{
  TNetworkShare A = Share(stSMB, QStringLiteral("A"));
  A.AutoMountForceStop = true;
  // B is disabled and so has no item in the menu, but its stop must be cleared as well.
  TNetworkShare B = Share(stNFS, QStringLiteral("B"), false, false);
  B.AutoMountForceStop = true;
  Fill({A, B});
  Menu.MenuItem_ForceNetworkChangeClick();
  EXPECT_FALSE(ShareList().Share(0).AutoMountForceStop);
  EXPECT_FALSE(ShareList().Share(1).AutoMountForceStop);
  // The handler is called directly and the menu was never rebuilt, so this call stands alone.
  EXPECT_EQ(Targets.Calls, QStringList{QStringLiteral("ForgetNetworkState")});
}

TEST_F(TrayMenu_TrayIcon, MissingTrayIsLoggedAndNotShown)
{
  // With a tray the checks below would not apply, so the test ends here if the platform has one.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has none
  EXPECT_FALSE(Menu.ShowTrayIcon());
  ASSERT_FALSE(Log.Entries.isEmpty());
  EXPECT_EQ(Log.Entries.last().Text,
            QStringLiteral("No system tray available: the share menu is reached through the main window"));
}

} // namespace
