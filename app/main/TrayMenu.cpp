#include "app/main/TrayMenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/main/TrayImages.h"
#include "core/vlk_LogSink.h"
#include "core/vlk_ShareList.h"
#include "support/qnh_SoundHelper.h"

namespace {

const QString PreferencesCaption = QStringLiteral("Preferences\u2026");
const QString ShareDefinitionsCaption = QStringLiteral("Share Definitions");
const QString AdminOnly = QStringLiteral(" (Admin only)");

void SetTag(QAction* Item, qint32 Tag)
{
  Item->setData(Tag);
}

} // namespace

QString MenuCaption(const QString& Title)
{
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

  TrayIcon = new QSystemTrayIcon(BuildTrayIconImage(), this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setToolTip(QStringLiteral("Velkaro"));
  TrayIcon->setContextMenu(TrayMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
    if (Reason == QSystemTrayIcon::Trigger)
      TrayIconClick();
  });
}

TTrayMenu::~TTrayMenu()
{
  TrayIcon->setContextMenu(nullptr);
  delete TrayMenu;
  delete TrayMenuDummy;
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

void TTrayMenu::UpdateTrayMenu()
{
  if (FTargets.ControlsUpdating())
    return;
  TrayIcon->setContextMenu(TrayMenuDummy);
  AddToLog(QStringLiteral("Updating Tray Menu"), true);

  // Everything above the anchor goes. Item handlers are queued, so no item is inside its
  // own activation here; a sub-menu may still be open on the screen, so menus are freed
  // once control is back in the event loop.
  const QList<QAction*> Items = TrayMenu->actions();
  for (QAction* Old : Items) {
    if (Old == TrayMenu_Separator)
      break;
    TrayMenu->removeAction(Old);
    if (QMenu* Sub = Old->menu())
      Sub->deleteLater();
    else
      delete Old;
  }

  bool InGroup = false;
  QMenu* Group = nullptr;
  const TShareList& List = ShareList();
  for (qint32 i = 0; i < List.Count(); ++i) {
    const TNetworkShare Share = List.Share(i);
    if (Share.ShareType == stUndefined || !Share.Enabled)
      continue;

    if (Share.ShareType == stSeparator) {
      InGroup = Share.SeparatorIsSubMenu;
      if (Share.SeparatorLine) {
        auto* Line = new QAction(TrayMenu);
        Line->setSeparator(true);
        Line->setEnabled(false);
        SetTag(Line, -1);
        TrayMenu->insertAction(TrayMenu_Separator, Line);
      }
      if (!Share.MenuTitle.trimmed().isEmpty()) {
        if (Share.SeparatorIsSubMenu) {
          Group = new QMenu(MenuCaption(Share.MenuTitle), TrayMenu);
          SetTag(Group->menuAction(), -1);
          TrayMenu->insertMenu(TrayMenu_Separator, Group);
        } else {
          Group = nullptr;
          auto* Heading = new QAction(MenuCaption(Share.MenuTitle), TrayMenu);
          Heading->setEnabled(false);
          SetTag(Heading, -1);
          TrayMenu->insertAction(TrayMenu_Separator, Heading);
        }
      }
      continue;
    }

    QMenu* Parent = InGroup && Group != nullptr ? Group : TrayMenu;
    QAction* Item;
    const qint32 Type = ValidShareType(Share.ShareType);
    if (Share.Mounted) {
      auto* Sub = new QMenu(MenuCaption(Share.MenuTitle), Parent);
      Item = Sub->menuAction();
      Item->setIcon(TrayMenuImages.value(Type + 10));
      auto AddSubItem = [&](const QString& Caption, qint32 Image, void (TTrayMenu::*Handler)(QObject*)) {
        QAction* SubItem = Sub->addAction(SubmenuImages.value(Image), Caption);
        SetTag(SubItem, i);
        SubItem->setProperty(ShareGUIDProperty, Share.ShareGUID);
        connect(
            SubItem, &QAction::triggered, this, [this, SubItem, Handler] { (this->*Handler)(SubItem); },
            Qt::QueuedConnection);
      };
      if (Type >= stSMB && Type <= stSSHFS)
        AddSubItem(QStringLiteral("Reveal in Finder"), 1, &TTrayMenu::MenuItem_RevealInFinderClick);
      if (Type == stSSH)
        AddSubItem(QStringLiteral("Close SSH Session"), 2, &TTrayMenu::MenuItem_UnmountShareClick);
      else
        AddSubItem(QStringLiteral("Unmount Share"), 0, &TTrayMenu::MenuItem_UnmountShareClick);
    } else {
      Item = new QAction(TrayMenuImages.value(Type), MenuCaption(Share.MenuTitle), Parent);
      connect(
          Item, &QAction::triggered, this, [this, Item] { MenuItem_MountShareClick(Item); }, Qt::QueuedConnection);
    }
    SetTag(Item, i);
    Item->setProperty(ShareGUIDProperty, Share.ShareGUID);
    if (Parent == TrayMenu)
      TrayMenu->insertAction(TrayMenu_Separator, Item);
    else
      Group->addAction(Item);
  }

  TrayIcon->setContextMenu(TrayMenu);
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
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    AddToLog(QStringLiteral("No system tray available: the share menu is reached through the main window"), true);
    return false;
  }
  TrayIcon->show();
  return true;
}

qint32 TTrayMenu::ShareIndexOf(QObject* Sender)
{
  if (Tag(Sender) < 0)
    return -1;
  const QString GUID = Sender->property(ShareGUIDProperty).toString();
  const qint32 Index = GUID.isEmpty() ? -1 : FindShareIndexByGUID(GUID);
  if (Index < 0)
    AddToLog(QStringLiteral("Menu item \"") + qobject_cast<QAction*>(Sender)->text() +
                 QStringLiteral("\" ignored: its share no longer exists"),
             true);
  return Index;
}

void TTrayMenu::MenuItem_MountShareClick(QObject* Sender)
{
  const qint32 Index = ShareIndexOf(Sender);
  if (Index < 0)
    return;
  TNetworkShare& Share = ShareList().Share(Index);
  // A fresh attempt by hand.
  Share.LastMountAttempt = 0;
  Share.MountAttemptsLeft = -1;
  Share.AutoMountForceStop = false;
  FTargets.RequestMount(Share);
}

void TTrayMenu::MenuItem_UnmountShareClick(QObject* Sender)
{
  const qint32 Index = ShareIndexOf(Sender);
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

void TTrayMenu::MenuItem_RevealInFinderClick(QObject* Sender)
{
  const qint32 Index = ShareIndexOf(Sender);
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
