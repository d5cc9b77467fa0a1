#pragma once
// The menu-bar menu: the tray icon, its menu of shares in tree order and the fixed
// items below them. The share part is rebuilt from ShareList() by UpdateTrayMenu.
//
// Every item carries a Tag in its data(): a share item the share's index in the list,
// separators, headings, sub-menus and fixed items -1. The menu keeps for every share item
// the ShareGUID it was built for; a click takes that GUID with it when it is queued, and
// its handler acts on that share wherever it stands now, so neither a reorder nor a
// rebuild between the click and its handler hits another share, and a click whose share
// is gone does nothing but log.
//
// GUI thread only.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>
#include <vector>

#include "core/vlk_networkshares.h"

#include <QMenu>

class QAction;
class QSystemTrayIcon;
struct TShareMenuEntry;

// What the menu's items do in the rest of the program (the main window's operations).
class TTrayMenuTargets
{
public:
  virtual ~TTrayMenuTargets() = default;

  // The controls guard is set: the menu is rebuilt once they are consistent again.
  virtual bool ControlsUpdating() = 0;
  virtual bool ProtectPreferences() = 0;
  virtual bool RevealInFinderShowsContent() = 0;
  // Runs after every rebuild.
  virtual void UpdateShareButtons() = 0;

  // Share is the list's own record.
  virtual void RequestMount(TNetworkShare& Share) = 0;
  virtual void RequestUnmount(TNetworkShare Share) = 0;
  virtual void OpenOrReveal(const QString& Path, bool ShowContent) = 0;
  // The status thread's gateway to the no-network values and a request for fresh
  // network information at its next poll.
  virtual void ForgetNetworkState() = 0;

  // The fixed items.
  virtual void ShowShareDefinitions(bool PreferencesPage) = 0;
  virtual void OpenLogWindowClick() = 0;
  virtual void AutoMountAtStartup() = 0;
  virtual void UnmountAllShares() = 0;
  virtual void EjectRemovableDrives() = 0;
  virtual void ShowAbout() = 0;
  // The about box's copy of the version and system lines to the clipboard.
  virtual void CopyVersionInfo() = 0;
  virtual void OpenHelp() = 0;
  virtual void QuitApplication() = 0;
};

// Whether a tray can take the program's icon; tests stand in a tray of their own.
extern std::function<bool()> SystemTrayAvailable;

class TTrayMenu : public QObject
{
public:
  explicit TTrayMenu(TTrayMenuTargets& Targets, QObject* Parent = nullptr);
  ~TTrayMenu() override;

  // Rebuilds the share part above TrayMenu_Separator from ShareList(). Items that would
  // come out as they are stay (their Tags brought up to date); only the changed run in
  // between is replaced, so a rebuild that changes nothing costs one pass over the list.
  void UpdateTrayMenu();
  void UpdateAdminMenuCaptions();

  // Shows the icon in the tray. Without a tray the program goes on: the caller offers
  // the main window; False and a log line then.
  bool ShowTrayIcon();

  // Share item handlers; Sender is the item.
  void MenuItem_MountShareClick(QObject* Sender);
  void MenuItem_UnmountShareClick(QObject* Sender);
  void MenuItem_RevealInFinderClick(QObject* Sender);
  // Fixed item handlers that do more than one call.
  void MenuItem_ForceNetworkChangeClick();
  void MenuItem_unmountAllClick();
  void MenuItem_CopyVersionInfoClick();
  // A click on the icon only opens the menu.
  void TrayIconClick();

  // The item's Tag (-1 for anything that is no menu item).
  static qint32 Tag(const QObject* Sender);

  // Chooses the sub-menu image set (dark or light appearance); used from the next rebuild.
  void SetSubmenuImages(const QList<QIcon>& Images) { SubmenuImages = Images; }

  QSystemTrayIcon* TrayIcon;
  QMenu* TrayMenu;
  QMenu* TrayMenuDummy;
  QList<QIcon> TrayMenuImages;
  QList<QIcon> SubmenuImages;

  QAction* TrayMenu_Separator;
  QAction* MenuItem_ShareDefinitions;
  QMenu* MenuItem_Tools;
  QAction* MenuItem_OpenLogWindow;
  QAction* MenuItem_ExecuteAutoMount;
  QAction* MenuItem_ForceNetworkChange;
  QAction* MenuItem_unmountAllShares;
  QAction* MenuItem_unmountAllUSB;
  QAction* MenuItem_unmountAll;
  QAction* MenuItem_Preferences;
  QMenu* MenuItem_HelpAndAbout;
  QAction* MenuItem_About;
  QAction* MenuItem_CopyVersionInfo;
  QAction* MenuItem_Help;
  QAction* MenuItem_Separator_1;
  QAction* MenuItem_Quit;

private:
  void BuildFixedPart();
  // Share items triggered in Menu itself go to their handlers, queued.
  void WatchMenu(QMenu* Menu);
  QAction* AddFixedItem(QMenu* Menu, const QString& Caption);
  // A click on a share item: the share it was built for and the item's caption (for the
  // log), as they were at the click.
  struct TShareClick
  {
    QString GUID;
    QString Caption;
  };
  using TClickHandler = void (TTrayMenu::*)(const TShareClick&);
  void MountShareClick(const TShareClick& Click);
  void UnmountShareClick(const TShareClick& Click);
  void RevealInFinderClick(const TShareClick& Click);
  // The click's share: its index now, or -1 (logged) when it is gone.
  qint32 ShareIndexOf(const TShareClick& Click);
  // Calls Handler for a click on Sender now, when Sender is a share item.
  void ClickNow(QObject* Sender, TClickHandler Handler);
  std::vector<TShareMenuEntry> ShareMenuEntries() const;
  void BuildEntry(TShareMenuEntry& Entry, QMenu* Parent, QAction* Before);
  // Makes Entry's item in Parent; ShowEntry makes an existing item (Entry.Action) show
  // Entry, with a sub-menu where it has one. Was: what the item showed until now, if it
  // showed anything; what is still right of it is kept.
  // WasKind, when not -1, is the kind Was showed: Was is then Entry itself, whose mounted
  // state changed in place.
  void ShowEntry(TShareMenuEntry& Entry, QMenu* Parent, const TShareMenuEntry* Was = nullptr, qint32 WasKind = -1);
  // Gives a share item's sub-menu the items of Entry's share.
  void ShowShareSubMenu(QMenu* Sub, const TShareMenuEntry& Entry);
  // As a share item's sub-menu opens: its items for the share its item shows now.
  void FillShareSubMenu(QMenu* Sub);
  // The built entry of an item of the share part, nullptr for any other item.
  TShareMenuEntry* EntryOf(const QAction* Item);
  void ReleaseEntry(TShareMenuEntry& Entry);
  // Takes the item's sub-menu off it: a share item's that is not open is kept for the next
  // share that mounts, any other goes once control is back in the event loop.
  void DropSubMenu(QAction* Item);
  // A spare sub-menu titled Caption, with the items of the share it served last;
  // nullptr when there is none.
  QMenu* SpareMenu(const QString& Caption);
  // Makes the items of a group's sub-menu as it opens (once; a rebuild makes a new group).
  void FillGroup(QMenu* Group);
  // Forgets the items of released sub-menus once those are gone.
  void ForgetReleasedMenus();
  void ReplaceShareEntries(std::vector<TShareMenuEntry>& Wanted);
  // An item whose share mounted or unmounted since it was built, and the menu it is in.
  struct TMountedStateChange
  {
    TShareMenuEntry* Entry;
    QMenu* Menu;
  };
  // True when the share list shows as built, the Tags and mounted states aside: it sets
  // the Tags in place and lists the made items whose share mounted or unmounted in
  // Changed (an item not made yet takes the state at once).
  bool ShownAsBuilt(std::vector<TMountedStateChange>& Changed);
  QList<qint64> ImageKeys() const;

  TTrayMenuTargets& FTargets;
  // The share part as built, in menu order, and the pictures it was built with.
  std::vector<TShareMenuEntry> FBuilt;
  QList<qint64> FBuiltImageKeys;
  std::vector<quint32> FGroupFill; // ShownAsBuilt's count per group
  // The share each share item was built for and its handler, kept here with one
  // connection for the whole menu: on every item of a menu of thousands of shares a
  // property and a connection of its own cost more than the item.
  struct TItemTarget
  {
    QString GUID;
    TClickHandler Handler = nullptr;
  };
  QHash<const QObject*, TItemTarget> FItemTargets;
  // Released sub-menus wait for their deferred delete (one may be open on the screen);
  // their items answer clicks until then.
  QList<QPair<QPointer<QObject>, QList<const QObject*>>> FReleasedMenus;
  // Sub-menus that no item keeps (their item went, or shows no share now), for the next
  // share item that shows as mounted and has none parked.
  std::vector<QMenu*> FSpareMenus;
};

// A share title as a menu caption: "&" is no mnemonic in a share's title.
QString MenuCaption(const QString& Title);
