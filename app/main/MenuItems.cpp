#include "app/main/MenuItems.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QtGui/private/qaction_p.h>
#include <QtWidgets/private/qwidget_p.h>

void InsertMenuItems(QWidget* Widget, QAction* Before, const QList<QAction*>& Items)
{
  if (Items.isEmpty())
    return;
  QList<QAction*>& Actions = QWidgetPrivate::get(Widget)->actions;
  qsizetype At = Actions.indexOf(Before);
  if (At < 0) {
    Before = nullptr;
    At = Actions.size();
  }
  Actions.insert(At, Items.size(), nullptr);
  std::copy(Items.begin(), Items.end(), Actions.begin() + At);
  for (QAction* Item : Items) {
    QActionPrivate::get(Item)->associatedObjects.append(Widget);
    QActionEvent Added(QEvent::ActionAdded, Item, Before);
    QCoreApplication::sendEvent(Widget, &Added);
  }
}
