// The whole road from the menu-bar menu: a real sshfs share mounted from its menu item
// and unmounted from its sub-menu, with the program's own start-up, status thread and
// mount and unmount threads, against an sshd on loopback.

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "TestEnvironment.h"
#include "app/main/TrayMenu.h"
#include "app/main/main.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/SshdServer.h"
#include "harness/WindowSshfsRoad.h"
#include "platform/AppTerminating.h"
#include "platform/MountTable.h"
#include "platform/PlatformPaths.h"

namespace {

QAction* TopItem(const TVelkaro& Form, const QString& Caption)
{
  for (QAction* Item : Form.Tray->TrayMenu->actions())
    if (Item->text() == Caption)
      return Item;
  return nullptr;
}

QAction* SubItem(const TVelkaro& Form, const QString& Top, const QString& Caption)
{
  QAction* Parent = TopItem(Form, Top);
  if (Parent == nullptr || Parent->menu() == nullptr)
    return nullptr;
  emit Parent->menu()->aboutToShow(); // as it opens on the screen
  for (QAction* Item : Parent->menu()->actions())
    if (Item->text() == Caption)
      return Item;
  return nullptr;
}

TEST(TrayMenu_E2E, ShareMountsFromItsItemAndUnmountsFromItsSubMenu)
{
  VELKARO_REQUIRE_ROOT();
  if (const QString Missing = SshfsToolsMissing(); !Missing.isEmpty())
    VELKARO_E2E_SKIP(Missing);
  TemporaryHome Home;
  SshdServer Server;
  if (!Server.Start())
    VELKARO_E2E_SKIP(Server.Error());
  ASSERT_TRUE(Server.WriteUserFile("data/hello.txt", "hello from the menu\n"));
  MountSweeper Sweeper{Home.Path()};
  WindowTestScope Scope;
  RecordingLogSink& Log = Scope.Log;

  TVelkaro Form;
  StartQuietly(Form);

  const TNetworkShare S = SSHFSShareOf(Server, Home.Path() + QStringLiteral("/Mounts"));
  ShareList().Add(S);
  Form.UpdateTrayMenu();

  // Waits while the GUI runs, asking the status thread for a report now and then.
  const auto WaitFor = [&](const std::function<bool()>& Done) { return WaitWithStatusReports(Form, Done); };
  const auto Text = [&] { return qPrintable(Log.Texts().join(u'\n')); };
  ASSERT_TRUE(WaitFor([&] { return !Form.MountControl().InitialStatusRound; })) << Text();

  QAction* Mount = TopItem(Form, QStringLiteral("Data"));
  ASSERT_NE(Mount, nullptr);
  ASSERT_EQ(Mount->menu(), nullptr);
  Mount->trigger();
  ASSERT_TRUE(WaitFor([&] { return SubItem(Form, QStringLiteral("Data"), QStringLiteral("Unmount Share")); }))
      << Text();
  const TNetworkShare& Mounted = ShareList().Share(FindShareIndexByGUID(S.ShareGUID));
  ASSERT_TRUE(Mounted.Mounted);
  QFile F(Mounted.MountedPath + QStringLiteral("/hello.txt"));
  ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << qPrintable(Mounted.MountedPath);
  EXPECT_EQ(F.readAll(), "hello from the menu\n");
  F.close();

  SubItem(Form, QStringLiteral("Data"), QStringLiteral("Unmount Share"))->trigger();
  ASSERT_TRUE(WaitFor([&] {
    QAction* Item = TopItem(Form, QStringLiteral("Data"));
    return Item != nullptr && Item->menu() == nullptr;
  })) << Text();
  EXPECT_FALSE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).Mounted);
  // Unmounted by hand: automatic mounting leaves it alone until a mount by hand.
  EXPECT_TRUE(ShareList().Share(FindShareIndexByGUID(S.ShareGUID)).AutoMountForceStop);

  Form.FormDestroy();
}

} // namespace
