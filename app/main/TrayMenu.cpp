#include "app/main/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <utility>

#include "app/main/MenuItems.h"
#include "app/main/TrayImages.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "support/qnh_SoundHelper.h"

std::function<bool()> SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

namespace {

const QString PreferencesCaption = QStringLiteral("Preferences\u2026");
const QString ShareDefinitionsCaption = QStringLiteral("Share Definitions");
const QString AdminOnly = QStringLiteral(" (Admin only)");

void SetTag(QAction* Item, qint32 Tag)
{
  Item->setData(Tag);
}

// Whether the item's sub-menu is open on the screen. Only a popup can be, and mostly none
// is: then the sub-menu is not looked at.
bool SubMenuOnScreen(const QAction* Item)
{
  return QApplication::activePopupWidget() != nullptr && Item->menu()->isVisible();
}

} // namespace

QString MenuCaption(const QString& Title)
{
  if (!Title.contains(u'&'))
    return Title;
  QString Caption = Title;
  return Caption.replace(u'&', QStringLiteral("&&"));
}

TTrayMenu::TTrayMenu(TTrayMenuTargets& Targets, QObject* Parent) : QObject(Parent), FTargets(Targets)
{
  TrayMenuImages = BuildTrayMenuImages(false);
  SubmenuImages = BuildSubmenuImages(false);
  TrayMenu = new QMenu();
  TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
  TrayMenuDummy = new QMenu();
  TrayMenuDummy->setObjectName(QStringLiteral("TrayMenuDummy"));
  BuildFixedPart();
  WatchMenu(TrayMenu);

  TrayIcon = new QSystemTrayIcon(BuildTrayIconImage(), this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setToolTip(QStringLiteral("Velkaro"));
  TrayIcon->setContextMenu(TrayMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
    if (Reason == QSystemTrayIcon::Trigger)
      TrayIconClick();
  });
}

void TTrayMenu::WatchMenu(QMenu* Menu)
{
  // Share items come through the signal of the menu they are in; a menu also passes on
  // the items of the sub-menus below it, which their own menus answer for.
  // Queued: a handler may run nested event loops or rebuild the menu, which is no place
  // for the menu's own activation code to be in. The click takes its share along: by the
  // time it is handled a rebuild may have given the item to another share, or freed it.
  connect(Menu, &QMenu::triggered, this, [this, Menu](QAction* Item) {
    if (Item->parent() != Menu)
      return;
    // A share item with a sub-menu (a mounted share) does nothing itself.
    if (Item->menu() != nullptr)
      return;
    const auto Found = FItemTargets.constFind(Item);
    if (Found == FItemTargets.cend())
      return;
    QMetaObject::invokeMethod(
        this,
        [this, Handler = Found->Handler, Click = TShareClick{Found->GUID, Item->text()}] { (this->*Handler)(Click); },
        Qt::QueuedConnection);
  });
}

QAction* TTrayMenu::AddFixedItem(QMenu* Menu, const QString& Caption)
{
  QAction* Item = Menu->addAction(Caption);
  SetTag(Item, -1);
  return Item;
}

void TTrayMenu::BuildFixedPart()
{
  auto Separator = [](QMenu* Menu) {
    QAction* Line = Menu->addSeparator();
    SetTag(Line, -1);
    Line->setEnabled(false);
    return Line;
  };
  auto Named = [](QObject* Object, const char* Name) { Object->setObjectName(QLatin1String(Name)); };

  TrayMenu_Separator = Separator(TrayMenu);
  Named(TrayMenu_Separator, "TrayMenu_Separator");
  MenuItem_ShareDefinitions = AddFixedItem(TrayMenu, ShareDefinitionsCaption);
  Named(MenuItem_ShareDefinitions, "MenuItem_ShareDefinitions");
  Separator(TrayMenu);

  MenuItem_Tools = TrayMenu->addMenu(QStringLiteral("Tools"));
  Named(MenuItem_Tools, "MenuItem_Tools");
  SetTag(MenuItem_Tools->menuAction(), -1);
  MenuItem_OpenLogWindow = AddFixedItem(MenuItem_Tools, QStringLiteral("Open Log window"));
  Named(MenuItem_OpenLogWindow, "MenuItem_OpenLogWindow");
  Separator(MenuItem_Tools);
  MenuItem_ExecuteAutoMount = AddFixedItem(MenuItem_Tools, QStringLiteral("Execute Auto Mount"));
  Named(MenuItem_ExecuteAutoMount, "MenuItem_ExecuteAutoMount");
  MenuItem_ForceNetworkChange = AddFixedItem(MenuItem_Tools, QStringLiteral("Execute Network Change"));
  Named(MenuItem_ForceNetworkChange, "MenuItem_ForceNetworkChange");
  Separator(MenuItem_Tools);
  MenuItem_unmountAllShares = AddFixedItem(MenuItem_Tools, QStringLiteral("Unmount All Shares"));
  Named(MenuItem_unmountAllShares, "MenuItem_unmountAllShares");
  MenuItem_unmountAllUSB = AddFixedItem(MenuItem_Tools, QStringLiteral("Eject All Removable Drives"));
  Named(MenuItem_unmountAllUSB, "MenuItem_unmountAllUSB");
  Separator(MenuItem_Tools);
  MenuItem_unmountAll = AddFixedItem(MenuItem_Tools, QStringLiteral("Unmount All Shares && Eject Removable Drives"));
  Named(MenuItem_unmountAll, "MenuItem_unmountAll");
  Separator(TrayMenu);

  MenuItem_Preferences = AddFixedItem(TrayMenu, PreferencesCaption);
  Named(MenuItem_Preferences, "MenuItem_Preferences");
  MenuItem_HelpAndAbout = TrayMenu->addMenu(QStringLiteral("Help and About"));
  Named(MenuItem_HelpAndAbout, "MenuItem_HelpAndAbout");
  SetTag(MenuItem_HelpAndAbout->menuAction(), -1);
  MenuItem_About = AddFixedItem(MenuItem_HelpAndAbout, QStringLiteral("About Velkaro"));
  Named(MenuItem_About, "MenuItem_About");
  Separator(MenuItem_HelpAndAbout);
  MenuItem_CopyVersionInfo = AddFixedItem(MenuItem_HelpAndAbout, QStringLiteral("Copy Version info to Clipboard"));
  Named(MenuItem_CopyVersionInfo, "MenuItem_CopyVersionInfo");
  Separator(MenuItem_HelpAndAbout);
  MenuItem_Help = AddFixedItem(MenuItem_HelpAndAbout, QStringLiteral("Help (website)"));
  Named(MenuItem_Help, "MenuItem_Help");
  MenuItem_Separator_1 = Separator(TrayMenu);
  Named(MenuItem_Separator_1, "MenuItem_Separator_1");
  MenuItem_Quit = AddFixedItem(TrayMenu, QStringLiteral("Quit"));
  Named(MenuItem_Quit, "MenuItem_Quit");

  // Queued: a handler may run nested event loops or rebuild the menu, which is no
  // place for the menu's own activation code to be in.
  auto On = [this](QAction* Item, auto Handler) {
    connect(Item, &QAction::triggered, this, Handler, Qt::QueuedConnection);
  };
  On(MenuItem_ShareDefinitions, [this] { FTargets.ShowShareDefinitions(false); });
  On(MenuItem_OpenLogWindow, [this] { FTargets.OpenLogWindowClick(); });
  On(MenuItem_ExecuteAutoMount, [this] { FTargets.AutoMountAtStartup(); });
  On(MenuItem_ForceNetworkChange, [this] { MenuItem_ForceNetworkChangeClick(); });
  On(MenuItem_unmountAllShares, [this] { FTargets.UnmountAllShares(); });
  On(MenuItem_unmountAllUSB, [this] { FTargets.EjectRemovableDrives(); });
  On(MenuItem_unmountAll, [this] { MenuItem_unmountAllClick(); });
  On(MenuItem_Preferences, [this] { FTargets.ShowShareDefinitions(true); });
  On(MenuItem_About, [this] { FTargets.ShowAbout(); });
  On(MenuItem_CopyVersionInfo, [this] { MenuItem_CopyVersionInfoClick(); });
  On(MenuItem_Help, [this] { FTargets.OpenHelp(); });
  On(MenuItem_Quit, [this] { FTargets.QuitApplication(); });
}

qint32 TTrayMenu::Tag(const QObject* Sender)
{
  const auto* Item = qobject_cast<const QAction*>(Sender);
  if (Item == nullptr)
    return -1;
  bool Ok = false;
  const qint32 Value = Item->data().toInt(&Ok);
  return Ok ? Value : -1;
}

// One entry of the share part: what it shows, and the objects built for it. What the
// comparison with the share list reads for every entry fills the first cache line, which
// an entry starts.
struct alignas(64) TShareMenuEntry
{
  enum TKind { Line, Heading, Group, Item, MountedItem };
  TKind Kind = Line;
  qint32 Tag = -1;
  qint32 Type = 0;
  QString Caption;
  QString GUID;
  std::vector<TShareMenuEntry> Children; // the items of a group
  QAction* Action = nullptr;             // once built
  // A share item of the menu itself that no longer shows as mounted keeps the sub-menu it
  // had, parked, for when it shows as mounted again.
  TParkedSubMenu Parked;

  // Gives a built item its Tag; the items of its sub-menu get theirs as it opens.
  void Retag(qint32 NewTag)
  {
    if (Tag == NewTag)
      return;
    Tag = NewTag;
    if (Action != nullptr)
      SetTag(Action, Tag);
  }
  // Everything but the Tags, which can be set on built items in place.
  bool SameLook(const TShareMenuEntry& Other) const
  {
    if (Kind != Other.Kind || Type != Other.Type || Caption != Other.Caption || GUID != Other.GUID ||
        Children.size() != Other.Children.size())
      return false;
    for (size_t i = 0; i < Children.size(); ++i)
      if (!Children[i].SameLook(Other.Children[i]))
        return false;
    return true;
  }
  // Takes the built objects of Old (of the same look) and gives them this entry's Tags.
  void TakeOver(TShareMenuEntry& Old)
  {
    Action = std::exchange(Old.Action, nullptr);
    Parked.Swap(Old.Parked);
    for (size_t i = 0; i < Children.size(); ++i)
      Children[i].TakeOver(Old.Children[i]);
    // The items of a group that never opened are not made yet; they get their Tags then.
    if (Kind != Item && Kind != MountedItem)
      return;
    const qint32 NewTag = Tag;
    Tag = Old.Tag;
    Retag(NewTag);
  }
};

TTrayMenu::~TTrayMenu()
{
  TrayIcon->setContextMenu(nullptr);
  // The sub-menus of the share part belong to no widget (see ShowEntry).
  for (TShareMenuEntry& E : FBuilt) {
    if (E.Action != nullptr)
      delete E.Action->menu();
    delete E.Parked.Menu();
  }
  for (QMenu* Sub : FSpareMenus)
    delete Sub;
  for (const auto& Released : FReleasedMenus)
    delete Released.first.data();
  delete TrayMenu;
  delete TrayMenuDummy;
}

namespace {

// Every item in a sub-menu, those of its own sub-menus included.
void CollectItems(QMenu* Menu, QList<const QObject*>& Items)
{
  for (QAction* Item : Menu->actions()) {
    Items << Item;
    if (QMenu* Sub = Item->menu())
      CollectItems(Sub, Items);
  }
}

} // namespace

void TTrayMenu::DropSubMenu(QAction* Item)
{
  QMenu* Sub = Item->menu();
  if (Sub == nullptr)
    return;
  // The sub-menu of a share item in the menu itself serves the next share that mounts:
  // after every share changed, making and freeing thousands of menus costs more than
  // the rest of the rebuild.
  const bool Spare = Tag(Item) >= 0 && Sub->parentWidget() == nullptr && !SubMenuOnScreen(Item);
  Item->setMenu(static_cast<QMenu*>(nullptr));
  if (Spare) {
    FSpareMenus.push_back(Sub);
    return;
  }
  // A sub-menu may still be open on the screen, so it goes once control is back in the
  // event loop; item handlers are queued, so no item is inside its own activation here.
  QList<const QObject*> Items;
  CollectItems(Sub, Items);
  FReleasedMenus.append({QPointer<QObject>(Sub), Items});
  Sub->deleteLater();
}

QMenu* TTrayMenu::SpareMenu(const QString& Caption)
{
  if (FSpareMenus.empty())
    return nullptr;
  QMenu* Sub = FSpareMenus.back();
  FSpareMenus.pop_back();
  Sub->setTitle(Caption);
  return Sub;
}

void TTrayMenu::ReleaseEntry(TShareMenuEntry& E)
{
  if (E.Action == nullptr)
    return;
  TrayMenu->removeAction(E.Action);
  DropSubMenu(E.Action);
  // A parked sub-menu is unlinked from its item as the item goes.
  if (QMenu* Sub = E.Parked.Take())
    FSpareMenus.push_back(Sub);
  FItemTargets.remove(E.Action);
  delete E.Action;
  E.Action = nullptr;
}

void TTrayMenu::ForgetReleasedMenus()
{
  for (qsizetype i = FReleasedMenus.size() - 1; i >= 0; --i) {
    if (!FReleasedMenus[i].first.isNull())
      continue;
    for (const QObject* Item : FReleasedMenus[i].second)
      FItemTargets.remove(Item);
    FReleasedMenus.removeAt(i);
  }
}

std::vector<TShareMenuEntry> TTrayMenu::ShareMenuEntries() const
{
  std::vector<TShareMenuEntry> Entries;
  Entries.reserve(size_t(ShareList().Count()));
  bool InGroup = false;
  // Index of the group that items of a sub-menu go into, -1 for none.
  qint64 Group = -1;
  const TShareList& List = ShareList();
  for (qint32 i = 0; i < List.Count(); ++i) {
    const TNetworkShare& Share = List.Share(i);
    if (Share.ShareType == stUndefined || !Share.Enabled)
      continue;

    TShareMenuEntry E;
    if (Share.ShareType == stSeparator) {
      InGroup = Share.SeparatorIsSubMenu;
      if (Share.SeparatorLine)
        Entries.push_back(E);
      if (!Share.MenuTitle.trimmed().isEmpty()) {
        E.Caption = MenuCaption(Share.MenuTitle);
        E.Kind = Share.SeparatorIsSubMenu ? TShareMenuEntry::Group : TShareMenuEntry::Heading;
        Entries.push_back(E);
        Group = Share.SeparatorIsSubMenu ? qint64(Entries.size()) - 1 : -1;
      }
      continue;
    }

    E.Kind = Share.Mounted ? TShareMenuEntry::MountedItem : TShareMenuEntry::Item;
    E.Caption = MenuCaption(Share.MenuTitle);
    E.GUID = Share.ShareGUID;
    E.Tag = i;
    E.Type = ValidShareType(Share.ShareType);
    if (InGroup && Group >= 0)
      Entries[size_t(Group)].Children.push_back(std::move(E));
    else
      Entries.push_back(std::move(E));
  }
  return Entries;
}

namespace {

// The same text; the very text that was built is known without reading it (a shared text
// cannot change), which keeps a rebuild with nothing changed from reading every title.
bool SameText(const QString& Built, const QString& Now)
{
  return (Built.constData() == Now.constData() && Built.size() == Now.size()) || Built == Now;
}

bool SameCaption(const QString& Built, const QString& Title)
{
  return (Built.constData() == Title.constData() && Built.size() == Title.size()) || Built == MenuCaption(Title);
}

} // namespace

bool TTrayMenu::ShownAsBuilt(std::vector<TMountedStateChange>& Changed)
{
  // The walk of ShareMenuEntries, compared entry by entry with what is built.
  // Items matched in each group; kept from rebuild to rebuild, so that a menu of thousands
  // of entries does not map fresh pages for it every time.
  std::vector<quint32>& Filled = FGroupFill;
  Filled.assign(FBuilt.size(), 0);
  size_t Next = 0;
  bool InGroup = false;
  qint64 Group = -1;
  const TShareList& List = ShareList();
  for (qint32 i = 0; i < List.Count(); ++i) {
    const TNetworkShare& Share = List.Share(i);
    if (Share.ShareType == stUndefined || !Share.Enabled)
      continue;
    if (Share.ShareType == stSeparator) {
      InGroup = Share.SeparatorIsSubMenu;
      if (Share.SeparatorLine) {
        if (Next == FBuilt.size() || FBuilt[Next].Kind != TShareMenuEntry::Line)
          return false;
        ++Next;
      }
      // A heading built from the very text has a title that is not blank, known without
      // reading it.
      const auto Kind = Share.SeparatorIsSubMenu ? TShareMenuEntry::Group : TShareMenuEntry::Heading;
      const bool BuiltFromIt = Next < FBuilt.size() && FBuilt[Next].Kind == Kind &&
                               FBuilt[Next].Caption.constData() == Share.MenuTitle.constData() &&
                               FBuilt[Next].Caption.size() == Share.MenuTitle.size();
      if (BuiltFromIt || !Share.MenuTitle.trimmed().isEmpty()) {
        if (Next == FBuilt.size() || FBuilt[Next].Kind != Kind || !SameCaption(FBuilt[Next].Caption, Share.MenuTitle))
          return false;
        Group = Share.SeparatorIsSubMenu ? qint64(Next) : -1;
        ++Next;
      }
      continue;
    }
    TShareMenuEntry* E = nullptr;
    const bool InGroupMenu = InGroup && Group >= 0;
    if (InGroupMenu) {
      std::vector<TShareMenuEntry>& Children = FBuilt[size_t(Group)].Children;
      quint32& Child = Filled[size_t(Group)];
      if (Child == Children.size())
        return false;
      E = &Children[Child++];
    } else {
      if (Next == FBuilt.size())
        return false;
      E = &FBuilt[Next++];
    }
    if ((E->Kind != TShareMenuEntry::Item && E->Kind != TShareMenuEntry::MountedItem) ||
        E->Type != ValidShareType(Share.ShareType) || !SameText(E->GUID, Share.ShareGUID) ||
        !SameCaption(E->Caption, Share.MenuTitle))
      return false;
    E->Retag(i);
    // A share that mounted or unmounted: its item changes in place, once made; an item of
    // a group that never opened is made from the entry when it opens.
    if ((E->Kind == TShareMenuEntry::MountedItem) != Share.Mounted) {
      if (E->Action != nullptr)
        Changed.push_back({E, InGroupMenu ? FBuilt[size_t(Group)].Action->menu() : TrayMenu});
      else
        E->Kind = Share.Mounted ? TShareMenuEntry::MountedItem : TShareMenuEntry::Item;
    }
  }
  if (Next != FBuilt.size())
    return false;
  for (size_t g = 0; g < FBuilt.size(); ++g)
    if (FBuilt[g].Children.size() != Filled[g])
      return false;
  return true;
}

void TTrayMenu::BuildEntry(TShareMenuEntry& E, QMenu* Parent, QAction* Before)
{
  E.Action = new QAction(Parent);
  ShowEntry(E, Parent);
  if (Before != nullptr)
    Parent->insertAction(Before, E.Action);
  else
    Parent->addAction(E.Action);
}

void TTrayMenu::ShowEntry(TShareMenuEntry& E, QMenu* Parent, const TShareMenuEntry* Was, qint32 WasKindNow)
{
  QAction* Item = E.Action;
  const qint32 WasKind = Was == nullptr ? -1 : WasKindNow >= 0 ? WasKindNow : Was->Kind;
  const bool ShareItem = E.Kind == TShareMenuEntry::Item || E.Kind == TShareMenuEntry::MountedItem;
  const bool WasShareItem = WasKind == TShareMenuEntry::Item || WasKind == TShareMenuEntry::MountedItem;
  const bool TagChanged = Was == nullptr || Was->Tag != E.Tag;
  // The sub-menus of the menu's own items belong to no widget: a widget's list of
  // children is searched on every removal, and thousands of sub-menus in the list of
  // the one menu would make each rebuild search it thousands of times.
  QWidget* Owner = Parent == TrayMenu ? nullptr : Parent;

  // What becomes of the sub-menu the item has. A group whose items were never made keeps
  // its sub-menu: they are made from the new entry when it opens. A share item of the
  // menu itself keeps its sub-menu while it shows a share: it stays on the item, or is
  // parked while the item does not show as mounted; relinking thousands of sub-menus
  // after every share changed would cost more than the rest of the rebuild. A share's
  // sub-menu gets its items for the share the item shows as it opens (FillShareSubMenu).
  QMenu* KeptGroup = nullptr;
  bool KeptSub = false;
  // Only these have a sub-menu; asking any other item, or this one before it is needed,
  // costs a look at its memory.
  if (WasKind == TShareMenuEntry::MountedItem || WasKind == TShareMenuEntry::Group) {
    const bool ShareSub = Owner == nullptr && WasKind == TShareMenuEntry::MountedItem && !SubMenuOnScreen(Item);
    if (WasKind == TShareMenuEntry::Group && E.Kind == TShareMenuEntry::Group && Item->menu()->actions().isEmpty()) {
      KeptGroup = Item->menu();
    } else if (ShareSub && E.Kind == TShareMenuEntry::MountedItem) {
      KeptSub = true;
    } else if (ShareSub && E.Kind == TShareMenuEntry::Item) {
      E.Parked.Park(Item);
    } else {
      DropSubMenu(Item);
    }
  }
  // An item that shows no share any more has no use for a parked sub-menu: it is unlinked
  // and spare.
  if (!ShareItem && !E.Parked.Empty()) {
    QMenu* Sub = E.Parked.Take();
    Item->setMenu(Sub);
    Item->setMenu(static_cast<QMenu*>(nullptr));
    FSpareMenus.push_back(Sub);
  }

  if (KeptGroup != nullptr) {
    KeptGroup->setTitle(E.Caption);
  } else if (E.Kind == TShareMenuEntry::Group) {
    // A group's items are made when the group opens: a menu of thousands of shares
    // then keeps items only for the groups that were looked at.
    auto* Group = new QMenu(E.Caption, Owner);
    WatchMenu(Group);
    connect(Group, &QMenu::aboutToShow, this, [this, Group] { FillGroup(Group); });
    Item->setMenu(Group);
  } else if (E.Kind == TShareMenuEntry::MountedItem && !KeptSub) {
    if (!E.Parked.Empty()) {
      // The setters below tell the menu.
      E.Parked.GiveBack(Item);
    } else {
      QMenu* Sub = Owner == nullptr ? SpareMenu(E.Caption) : nullptr;
      if (Sub == nullptr) {
        Sub = new QMenu(E.Caption, Owner);
        WatchMenu(Sub);
        connect(Sub, &QMenu::aboutToShow, this, [this, Sub] { FillShareSubMenu(Sub); });
      }
      Item->setMenu(Sub);
    }
  }

  // What the item showed for Was and still shows right is not set again: at tens of
  // thousands of items each look at an item's memory costs more than the rest.
  const bool Separator = E.Kind == TShareMenuEntry::Line;
  const bool WasSeparator = WasKind == TShareMenuEntry::Line;
  const bool Enabled = !Separator && E.Kind != TShareMenuEntry::Heading;
  const bool WasEnabled = !WasSeparator && WasKind != TShareMenuEntry::Heading;
  if (Was == nullptr || Separator != WasSeparator)
    Item->setSeparator(Separator);
  if (Was == nullptr || Separator != WasSeparator || !SameText(Was->Caption, E.Caption))
    Item->setText(Separator ? QString() : E.Caption);
  if (Was == nullptr || Enabled != WasEnabled)
    Item->setEnabled(Enabled);
  // The icon is set, and the menu told of the item's change, every time: a parked or
  // given back sub-menu included. A new item is in no menu yet.
  const QIcon Icon = E.Kind == TShareMenuEntry::Item          ? TrayMenuImages.value(E.Type)
                     : E.Kind == TShareMenuEntry::MountedItem ? TrayMenuImages.value(E.Type + 10)
                                                              : QIcon();
  if (Was == nullptr)
    Item->setIcon(Icon);
  else
    SetItemIcon(Item, Parent, Icon);
  if (Was == nullptr || ShareItem != WasShareItem || (ShareItem && TagChanged))
    SetTag(Item, ShareItem ? E.Tag : -1);
  // A share item mounts its share when it has no sub-menu; the item's target changes
  // only with its GUID.
  if (ShareItem) {
    if (!WasShareItem || !SameText(Was->GUID, E.GUID))
      FItemTargets.insert(Item, {E.GUID, &TTrayMenu::MountShareClick});
  } else {
    FItemTargets.remove(Item);
  }
}

void TTrayMenu::ShowShareSubMenu(QMenu* Sub, const TShareMenuEntry& E)
{
  struct TSubItem
  {
    QString Caption;
    qint32 Image;
    TClickHandler Handler;
  };
  TSubItem Wanted[2];
  qsizetype Count = 0;
  if (E.Type >= stSMB && E.Type <= stSSHFS)
    Wanted[Count++] = {QStringLiteral("Reveal in Finder"), 1, &TTrayMenu::RevealInFinderClick};
  if (E.Type == stSSH)
    Wanted[Count++] = {QStringLiteral("Close SSH Session"), 2, &TTrayMenu::UnmountShareClick};
  else
    Wanted[Count++] = {QStringLiteral("Unmount Share"), 0, &TTrayMenu::UnmountShareClick};
  // The items a sub-menu has serve the share it shows now in place, whichever share they
  // served before. A click on one that is still queued has taken its own share along.
  const QList<QAction*> Have = Sub->actions();
  for (qsizetype k = 0; k < Count; ++k) {
    QAction* SubItem = k < Have.size() ? Have[k] : Sub->addAction(QString());
    SubItem->setText(Wanted[k].Caption);
    const QIcon Image = SubmenuImages.value(Wanted[k].Image);
    if (k >= Have.size() || SubItem->icon().cacheKey() != Image.cacheKey())
      SubItem->setIcon(Image);
    SetTag(SubItem, E.Tag);
    FItemTargets.insert(SubItem, {E.GUID, Wanted[k].Handler});
  }
  for (qsizetype k = Count; k < Have.size(); ++k) {
    Sub->removeAction(Have[k]);
    FItemTargets.remove(Have[k]);
    Have[k]->deleteLater();
  }
}

TShareMenuEntry* TTrayMenu::EntryOf(const QAction* Item)
{
  // The entries of a menu are its first items, in their order.
  const auto At = [Item](std::vector<TShareMenuEntry>& Entries, const QMenu* In) -> TShareMenuEntry* {
    const qsizetype Index = In->actions().indexOf(Item);
    return Index >= 0 && size_t(Index) < Entries.size() && Entries[size_t(Index)].Action == Item
               ? &Entries[size_t(Index)]
               : nullptr;
  };
  const auto* In = qobject_cast<const QMenu*>(Item->parent());
  if (In == nullptr)
    return nullptr;
  if (In == TrayMenu)
    return At(FBuilt, TrayMenu);
  // An item of a group: the group's own item is the group menu's menu action.
  TShareMenuEntry* Group = EntryOf(In->menuAction());
  return Group != nullptr && Group->Kind == TShareMenuEntry::Group ? At(Group->Children, In) : nullptr;
}

void TTrayMenu::FillShareSubMenu(QMenu* Sub)
{
  const TShareMenuEntry* E = EntryOf(Sub->menuAction());
  if (E != nullptr && E->Kind == TShareMenuEntry::MountedItem && E->Action->menu() == Sub)
    ShowShareSubMenu(Sub, *E);
}

void TTrayMenu::FillGroup(QMenu* Group)
{
  if (!Group->actions().isEmpty())
    return;
  const auto Found = std::find_if(FBuilt.begin(), FBuilt.end(),
                                  [&](const TShareMenuEntry& E) { return E.Action && E.Action->menu() == Group; });
  if (Found == FBuilt.end() || Found->Kind != TShareMenuEntry::Group)
    return;
  for (TShareMenuEntry& Child : Found->Children)
    BuildEntry(Child, Group, nullptr);
}

void TTrayMenu::ReplaceShareEntries(std::vector<TShareMenuEntry>& Wanted)
{
  // The runs at both ends that look as built stay; the run between them is replaced.
  const size_t Old = FBuilt.size(), New = Wanted.size();
  size_t Front = 0;
  while (Front < Old && Front < New && Wanted[Front].SameLook(FBuilt[Front]))
    ++Front;
  size_t Back = 0;
  while (Back < Old - Front && Back < New - Front && Wanted[New - 1 - Back].SameLook(FBuilt[Old - 1 - Back]))
    ++Back;
  for (size_t i = 0; i < Front; ++i)
    Wanted[i].TakeOver(FBuilt[i]);
  for (size_t i = 0; i < Back; ++i)
    Wanted[New - 1 - i].TakeOver(FBuilt[Old - 1 - i]);

  if (Front + Back < Old || Front + Back < New) {
    TrayIcon->setContextMenu(TrayMenuDummy);
    // The items of the run are shown anew in place, one for one: a widget searches its
    // whole list of items on every insert and removal, so only the surplus is inserted
    // or removed.
    const size_t Reused = std::min(Old - Back, New - Back) - Front;
    for (size_t i = Front; i < Front + Reused; ++i) {
      Wanted[i].Action = std::exchange(FBuilt[i].Action, nullptr);
      Wanted[i].Parked.Swap(FBuilt[i].Parked);
      ShowEntry(Wanted[i], TrayMenu, &FBuilt[i]);
    }
    for (size_t i = Front + Reused; i < Old - Back; ++i)
      ReleaseEntry(FBuilt[i]);
    QAction* Before = Back > 0 ? Wanted[New - Back].Action : TrayMenu_Separator;
    QList<QAction*> Added;
    Added.reserve(qsizetype(New - Back - Front - Reused));
    for (size_t i = Front + Reused; i < New - Back; ++i) {
      Wanted[i].Action = new QAction(TrayMenu);
      ShowEntry(Wanted[i], TrayMenu);
      Added << Wanted[i].Action;
    }
    InsertMenuItems(TrayMenu, Before, Added);
    TrayIcon->setContextMenu(TrayMenu);
  }
  FBuilt = std::move(Wanted);
}

QList<qint64> TTrayMenu::ImageKeys() const
{
  QList<qint64> Keys;
  for (const QIcon& I : TrayMenuImages)
    Keys << I.cacheKey();
  for (const QIcon& I : SubmenuImages)
    Keys << I.cacheKey();
  return Keys;
}

void TTrayMenu::UpdateTrayMenu()
{
  if (FTargets.ControlsUpdating())
    return;
  AddToLog(QStringLiteral("Updating Tray Menu"), true);
  ForgetReleasedMenus();

  // Other pictures: nothing built can stay.
  const QList<qint64> Keys = ImageKeys();
  if (Keys != FBuiltImageKeys) {
    std::vector<TShareMenuEntry> None;
    ReplaceShareEntries(None);
    FBuiltImageKeys = Keys;
  }
  std::vector<TMountedStateChange> Changed;
  if (!ShownAsBuilt(Changed)) {
    std::vector<TShareMenuEntry> Wanted = ShareMenuEntries();
    ReplaceShareEntries(Wanted);
  } else if (!Changed.empty()) {
    // Only shares that mounted or unmounted, as after most status reports that change
    // anything: their items are shown anew in place, with no new list of entries.
    TrayIcon->setContextMenu(TrayMenuDummy);
    for (const TMountedStateChange& C : Changed) {
      const auto WasKind = C.Entry->Kind;
      C.Entry->Kind = WasKind == TShareMenuEntry::Item ? TShareMenuEntry::MountedItem : TShareMenuEntry::Item;
      ShowEntry(*C.Entry, C.Menu, C.Entry, WasKind);
    }
    TrayIcon->setContextMenu(TrayMenu);
  }

  FTargets.UpdateShareButtons();
  UpdateAdminMenuCaptions();
}

void TTrayMenu::UpdateAdminMenuCaptions()
{
  const bool Protected = FTargets.ProtectPreferences();
  MenuItem_Preferences->setText(Protected ? PreferencesCaption + AdminOnly : PreferencesCaption);
  MenuItem_ShareDefinitions->setText(Protected ? ShareDefinitionsCaption + AdminOnly : ShareDefinitionsCaption);
}

bool TTrayMenu::ShowTrayIcon()
{
  if (!SystemTrayAvailable()) {
    AddToLog(QStringLiteral("No system tray available: the share menu is reached through the main window"), true);
    return false;
  }
  TrayIcon->show();
  return true;
}

qint32 TTrayMenu::ShareIndexOf(const TShareClick& Click)
{
  const qint32 Index = Click.GUID.isEmpty() ? -1 : FindShareIndexByGUID(Click.GUID);
  if (Index < 0)
    AddToLog(QStringLiteral("Menu item \"") + Click.Caption + QStringLiteral("\" ignored: its share no longer exists"),
             true);
  return Index;
}

void TTrayMenu::ClickNow(QObject* Sender, TClickHandler Handler)
{
  if (Tag(Sender) < 0)
    return;
  (this->*Handler)({FItemTargets.value(Sender).GUID, qobject_cast<QAction*>(Sender)->text()});
}

void TTrayMenu::MenuItem_MountShareClick(QObject* Sender)
{
  ClickNow(Sender, &TTrayMenu::MountShareClick);
}

void TTrayMenu::MenuItem_UnmountShareClick(QObject* Sender)
{
  ClickNow(Sender, &TTrayMenu::UnmountShareClick);
}

void TTrayMenu::MenuItem_RevealInFinderClick(QObject* Sender)
{
  ClickNow(Sender, &TTrayMenu::RevealInFinderClick);
}

void TTrayMenu::MountShareClick(const TShareClick& Click)
{
  const qint32 Index = ShareIndexOf(Click);
  if (Index < 0)
    return;
  TNetworkShare& Share = ShareList().Share(Index);
  // A fresh attempt by hand.
  Share.LastMountAttempt = 0;
  Share.MountAttemptsLeft = -1;
  Share.AutoMountForceStop = false;
  FTargets.RequestMount(Share);
}

void TTrayMenu::UnmountShareClick(const TShareClick& Click)
{
  const qint32 Index = ShareIndexOf(Click);
  if (Index < 0)
    return;
  TNetworkShare& Share = ShareList().Share(Index);
  const QString GUID = Share.ShareGUID;
  const TAutoMountOptions Remembered = Share.AutoMountOptions;
  Share.AutoMountOptions = TAutoMountOptions();
  // Automatic mounting leaves the share alone until a network change or a mount by hand.
  Share.AutoMountForceStop = true;
  FTargets.RequestUnmount(Share);
  // The request may keep the GUI running; the record is found again by its GUID.
  const qint32 After = FindShareIndexByGUID(GUID);
  if (After >= 0)
    ShareList().Share(After).AutoMountOptions = Remembered;
}

void TTrayMenu::RevealInFinderClick(const TShareClick& Click)
{
  const qint32 Index = ShareIndexOf(Click);
  if (Index < 0)
    return;
  const TNetworkShare& Share = ShareList().Share(Index);
  if (Share.Mounted && !Share.MountedPath.isEmpty())
    FTargets.OpenOrReveal(Share.MountedPath, FTargets.RevealInFinderShowsContent());
}

void TTrayMenu::MenuItem_ForceNetworkChangeClick()
{
  TShareList& List = ShareList();
  for (qint32 i = 0; i < List.Count(); ++i)
    List.Share(i).AutoMountForceStop = false;
  FTargets.ForgetNetworkState();
}

void TTrayMenu::MenuItem_unmountAllClick()
{
  FTargets.UnmountAllShares();
  FTargets.EjectRemovableDrives();
}

void TTrayMenu::MenuItem_CopyVersionInfoClick()
{
  FTargets.CopyVersionInfo();
  Beep();
}

void TTrayMenu::TrayIconClick()
{
  // On the desktop a left click gives no menu by itself; it opens the same menu.
  if (QMenu* Menu = TrayIcon->contextMenu())
    Menu->popup(QCursor::pos());
}
