#pragma once
// Putting many items into a menu at once.

#include <QList>
#include <QPointer>
#include <utility>

class QAction;
class QIcon;
class QMenu;
class QWidget;

// Puts Items, none of which Widget holds yet, in front of Before (at the end when Before
// is nullptr or not Widget's) in their order, as insertAction would one by one. Widget
// learns of each as of an insertAction. insertAction searches the widget's whole list of
// items twice for every item, which makes a menu of tens of thousands take seconds; this
// searches it once.
void InsertMenuItems(QWidget* Widget, QAction* Before, const QList<QAction*>& Items);

// A sub-menu taken off its item and given back to the same item without linking it anew.
// setMenu links a sub-menu to its item (the item becomes the sub-menu's menuAction, with a
// connection that undoes that when the item goes) and unlinks it when taken off, both by
// connecting by signature text: at tens of thousands of items that is most of a rebuild.
// A parked sub-menu stays linked to its item, so it goes back to that item only, or is
// unlinked (setMenu on it and off again) before anything else uses it; the item's going
// unlinks it too. Parking exchanges the item's guarded pointer with the one held here,
// and whether one is held is known without a look at it: neither touches the sub-menu's
// memory. Neither tells the item's widgets: the caller's next change of the item does.
class TParkedSubMenu
{
public:
  bool Empty() const { return !FHeld; }
  QMenu* Menu() const { return FHeld ? FMenu.data() : nullptr; }
  // Item's sub-menu, parked here (empty before).
  void Park(QAction* Item);
  // Back to Item, which has none.
  void GiveBack(QAction* Item);
  // The parked sub-menu, which is no longer held here.
  QMenu* Take();
  void Swap(TParkedSubMenu& Other) noexcept
  {
    FMenu.swap(Other.FMenu);
    std::swap(FHeld, Other.FHeld);
  }

private:
  QPointer<QMenu> FMenu;
  bool FHeld = false;
};

// As Item->setIcon(Icon) for an item in the one widget In: only In is told of the change,
// and no changed() signal goes out, which nothing in this program connects to. setIcon
// would also send the change to the item itself and look for receivers of that signal,
// two looks at memory of their own for every item of a menu of tens of thousands.
void SetItemIcon(QAction* Item, QWidget* In, const QIcon& Icon);
