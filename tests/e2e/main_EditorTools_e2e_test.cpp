// The editor's address tools against a real neighbour: the test's thread lives in a network
// namespace of its own whose only link leads to a second namespace, where the gateway
// answers with a fixed MAC address.

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "TestEnvironment.h"
#include "app/main/main.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"
#include "harness/NetNamespace.h"
#include "harness/ServerProcess.h"

// GoogleTest finds PrintTo through argument-dependent lookup, which searches the global namespace
// of QString and ignores unnamed namespaces. It therefore has to stay outside the one below, or
// failure messages lose the readable text.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

// A named namespace for the far side of the link; gone again on every way out.
struct FarNamespace
{
  // Stays empty until a namespace has really been created; the destructor and the test's skip both
  // go by that.
  QString Name;
  FarNamespace()
  {
    // A name already taken makes "ip netns add" fail, so up to five random candidates are tried,
    // for example velk4-tools-4242-31337.
    for (int Try = 0; Try < 5 && Name.isEmpty(); ++Try) {
      const QString Candidate =
          QStringLiteral("velk4-tools-%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->bounded(1000000));
      if (RunHarnessTool("ip", {"netns", "add", Candidate}) == 0)
        Name = Candidate;
    }
  }
  ~FarNamespace()
  {
    if (!Name.isEmpty())
      RunHarnessTool("ip", {"netns", "del", Name});
  }
  // Runs ip against the far side without entering it: {"link", "set", "vb", "up"} becomes "ip -n
  // Name link set vb up". True means exit code 0.
  bool Ip(const QStringList& Args) const { return RunHarnessTool("ip", QStringList{"-n", Name} + Args) == 0; }
};

// Keeps the order of the boxes, so joining 10, 79, 0 and 2 with dots gives 10.79.0.2.
QStringList Texts(const QList<QLineEdit*>& Boxes)
{
  QStringList T;
  for (QLineEdit* B : Boxes)
    T << B->text();
  return T;
}

} // namespace

TEST(main_EditorTools_E2E, GatewayAndItsMACFromANeighbourInANamespace)
{
  VELKARO_REQUIRE_ROOT();
  FarNamespace Far;
  if (Far.Name.isEmpty())
    VELKARO_E2E_SKIP("ip netns add is not possible here");
  PrivateNetNamespace Near;
  if (!Near.Active())
    VELKARO_E2E_SKIP("no private network namespace: " + Near.Error());
  // Each string is one ip command. The first makes both ends of the cable and puts vb straight
  // into the far namespace, while va stays with this thread.
  ASSERT_TRUE(Near.Ip(
      {"link add va type veth peer name vb netns " + Far.Name, "addr add 10.79.0.1/24 dev va", "link set va up"}))
      << qPrintable(Near.Error());
  // Set before the link comes up, so the near side can never learn another address for this
  // neighbour.
  ASSERT_TRUE(Far.Ip({"link", "set", "vb", "address", "02:00:00:00:79:02"}));
  ASSERT_TRUE(Far.Ip({"addr", "add", "10.79.0.2/24", "dev", "vb"}));
  ASSERT_TRUE(Far.Ip({"link", "set", "vb", "up"}));
  // Has to follow the address and "up" on va: the kernel refuses a gateway that no connected
  // network reaches.
  ASSERT_TRUE(Near.Ip({"route add default via 10.79.0.2"})) << qPrintable(Near.Error());

  TemporaryHome Home;
  RecordingLogSink Log;
  const TPreferences Saved = Preferences;
  Preferences.FastPing = 2;
  Preferences.ShowNotifications = true;
  // With an empty list, the share added below gets index 0, which the rest of the test relies on.
  ShareList().Clear();
  auto W = std::make_unique<TVelkaro>();
  QStringList Dialogs;
  QList<QMenu*> Popups;
  // Answers at once in place of a modal dialog, which would block the test; the captions are kept
  // for checking.
  W->ShowMessageDlg = [&](const QString& Caption, const QString&, TMsgDlgType, TMsgDlgButtons) {
    Dialogs << Caption;
    return mrOK;
  };
  // Records the menu instead of opening it, so the test can trigger its actions directly.
  W->PopupMenuAtPointer = [&](QMenu* Menu) { Popups << Menu; };

  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.MenuTitle = "NAS";
  S.ShareType = stSMB;
  S.URL = "10.79.0.2";
  S.WakeOnLAN = true;
  S.AutoMountOptions.Set(amOnNetworkChange, true);
  S.AutoMountGateway = true;
  ShareList().Add(S);
  W->SelectNode(0);
  W->ShareToControls();

  // Nothing has talked on the link yet: the table is empty.
  W->btnAutomount_MacFromArp->click();
  EXPECT_EQ(Dialogs, QStringList{"Arp returned empty list"});
  EXPECT_TRUE(Popups.isEmpty());

  // One click fills both the address and the MAC boxes. Reaching the gateway also enters it in the
  // neighbour table, which the menu step further down depends on.
  W->btnAutomount_DefaultGateway->click();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountIPAddress1)).join('.'), "10.79.0.2");
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountMAC1)).join(':'), "02:00:00:00:79:02");
  // The values are in the share too, without any separate save step.
  EXPECT_EQ(ShareList().Share(0).AutoMountGatewayIP, "10.79.0.2");
  EXPECT_EQ(ShareList().Share(0).AutoMountGatewayMAC, "02:00:00:00:79:02");
  EXPECT_TRUE(Log.Texts().contains("Attempting to retrieve IPv4 address of Default Gateway. Found: 10.79.0.2"));
  EXPECT_TRUE(Log.Texts().contains("- IP address or servername: 10.79.0.2\n  Found MAC: 02:00:00:00:79:02"))
      << qPrintable(Log.Texts().join('\n'));

  // The gateway is a neighbour now, and the menu offers it.
  for (QLineEdit* Box : W->AddressBoxGroup(W->edAutoMountIPAddress1))
    Box->clear();
  W->btnAutomount_MacFromArp->click();
  ASSERT_EQ(Popups, QList<QMenu*>{W->menuArpIPs});
  // Asserted, not merely expected, because the next lines index the first action.
  ASSERT_EQ(W->menuArpIPs->actions().size(), 1);
  EXPECT_EQ(W->menuArpIPs->actions()[0]->text(), "10.79.0.2");
  // The address boxes were emptied above, so the address found in them afterwards can only come
  // from this action.
  W->menuArpIPs->actions()[0]->trigger();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edAutoMountIPAddress1)).join('.'), "10.79.0.2");
  EXPECT_TRUE(Log.Texts().contains("Inserting IP address from ARP menu list: 10.79.0.2"));

  // The Wake-on-LAN address of the share's server.
  W->btnDetectMAC->click();
  EXPECT_EQ(Texts(W->AddressBoxGroup(W->edWOLMAC1)).join(':'), "02:00:00:00:79:02");
  EXPECT_EQ(ShareList().Share(0).WOLMac, "02:00:00:00:79:02");

  // The window goes first, so it no longer exists when the share list is emptied and the
  // preferences are put back.
  W.reset();
  ShareList().Clear();
  Preferences = Saved;
}
