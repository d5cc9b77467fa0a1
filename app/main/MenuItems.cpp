/*
 * Edits Qt's private widget and action data directly and sends the matching events by hand, which
 * ties this code to the private headers of the Qt it is built with.
 */
#include "app/main/MenuItems.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <QtGui/private/qaction_p.h>
#include <QtWidgets/private/qaction_widgets_p.h>
#include <QtWidgets/private/qwidget_p.h>

void InsertMenuItems(QWidget* Widget, QAction* Before, const QList<QAction*>& Items)
{
  if (Items.isEmpty())
    return;
  QList<QAction*>& Actions = QWidgetPrivate::get(Widget)->actions;
  qsizetype At = Actions.indexOf(Before);
  // Before is reset as well, so the events below announce an append and not a place in front of a
  // foreign item.
  if (At < 0) {
    Before = nullptr;
    At = Actions.size();
  }
  // Opens one gap for all: three items at position 2 make slots 2 to 4 null until the copy fills
  // them.
  Actions.insert(At, Items.size(), nullptr);
  std::copy(Items.begin(), Items.end(), Actions.begin() + At);
  for (QAction* Item : Items) {
    // Without this back link, later changes of the item would not reach Widget.
    QActionPrivate::get(Item)->associatedObjects.append(Widget);
    QActionEvent Added(QEvent::ActionAdded, Item, Before);
    QCoreApplication::sendEvent(Widget, &Added);
  }
}

namespace {

QtWidgetsActionPrivate* WidgetsActionData(QAction* Item)
{
  return static_cast<QtWidgetsActionPrivate*>(QActionPrivate::get(Item));
}

} // namespace

void TParkedSubMenu::Park(QAction* Item)
{
  WidgetsActionData(Item)->m_menu.swap(FMenu);
  FHeld = true;
}

void TParkedSubMenu::GiveBack(QAction* Item)
{
  WidgetsActionData(Item)->m_menu.swap(FMenu);
  FHeld = false;
}

QMenu* TParkedSubMenu::Take()
{
  // Read before the fields are cleared; null if the sub-menu was destroyed while parked.
  QMenu* Parked = Menu();
  FMenu.clear();
  FHeld = false;
  return Parked;
}

void SetItemIcon(QAction* Item, QWidget* In, const QIcon& Icon)
{
  QActionPrivate::get(Item)->icon = Icon;
  QActionEvent Changed(QEvent::ActionChanged, Item);
  QCoreApplication::sendEvent(In, &Changed);
}
