#pragma once
// Putting many items into a menu at once.

#include <QList>

class QAction;
class QWidget;

// Puts Items, none of which Widget holds yet, in front of Before (at the end when Before
// is nullptr or not Widget's) in their order, as insertAction would one by one. Widget
// learns of each as of an insertAction. insertAction searches the widget's whole list of
// items twice for every item, which makes a menu of tens of thousands take seconds; this
// searches it once.
void InsertMenuItems(QWidget* Widget, QAction* Before, const QList<QAction*>& Items);
