#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

#include "app/main/MenuItems.h"

namespace {

QStringList Texts(const QWidget& W)
{
  QStringList L;
  for (const QAction* A : W.actions())
    L << A->text();
  return L;
}

} // namespace

// Items put in at once land where insertAction would put them one by one, and the menu
// treats them as its own: they trigger it, and removing or deleting one takes it out.
TEST(MenuItems, InsertedAsOneByOne)
{
  struct Case
  {
    const char* Name;
    int Before; // index of the item in front of which the new ones go; -1 none, -2 a stranger's
    QStringList Expected;
  };
  const Case Cases[] = {
      {"in front of the second", 1, {"a", "x", "y", "b", "c"}},
      {"in front of the first", 0, {"x", "y", "a", "b", "c"}},
      {"at the end", -1, {"a", "b", "c", "x", "y"}},
      {"in front of another menu's item", -2, {"a", "b", "c", "x", "y"}},
  };
  for (const Case& C : Cases) {
    QMenu Menu, Other;
    for (const char* T : {"a", "b", "c"})
      Menu.addAction(QString::fromLatin1(T));
    QAction* Stranger = Other.addAction(QStringLiteral("s"));
    QAction* Before = C.Before >= 0 ? Menu.actions()[C.Before] : C.Before == -2 ? Stranger : nullptr;
    auto* X = new QAction(QStringLiteral("x"), &Menu);
    auto* Y = new QAction(QStringLiteral("y"), &Menu);
    InsertMenuItems(&Menu, Before, {X, Y});
    EXPECT_EQ(Texts(Menu), C.Expected) << C.Name;
    EXPECT_EQ(X->associatedObjects(), QList<QObject*>({&Menu})) << C.Name;

    QSignalSpy Triggered(&Menu, &QMenu::triggered);
    Y->trigger();
    EXPECT_EQ(Triggered.count(), 1) << C.Name;
    Menu.removeAction(X);
    delete Y;
    EXPECT_EQ(Texts(Menu), QStringList({"a", "b", "c"})) << C.Name;
  }
}
