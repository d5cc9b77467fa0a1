// Requests through the program's own ports against real programs on this machine.

#include <QUdpSocket>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_MountControl.h"
#include "core/vlk_MountControlPorts.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "fakes/RecordingLogSink.h"

namespace {

// The program's ports, with the window's parts reduced to what these tests look at.
class E2EPorts : public TProgramMountPorts
{
public:
  bool ScreenLocked() override { return false; }
  void StartMountThread(const TNetworkShare& Share) override { MountThreads << Share; }
  void StartUnmountThread(const TNetworkShare& Share) override { UnmountThreads << Share; }
  bool RetryTimerEnabled() override { return TimerOn; }
  void SetRetryTimerEnabled(bool Value) override { TimerOn = Value; }
  void ShowRetryMountLabel(bool) override {}
  bool RawStatusDumps() override { return false; }
  bool RevealUsernamePassword() override { return false; }
  void ShowNetworkStatusLabel(bool) override {}
  void UpdateTreeNodeLook(qint32) override {}
  void RefreshEditorIfSelected(qint32) override {}
  void UpdateTrayMenu() override {}

  QList<TNetworkShare> MountThreads, UnmountThreads;
  bool TimerOn = false;
};

// Preferences for the test's duration.
class PreferencesGuard
{
public:
  PreferencesGuard() : FOld(Preferences) {}
  ~PreferencesGuard() { Preferences = FOld; }

private:
  TPreferences FOld;
};

TEST(vlk_MountControl_E2E, WakeOnLANEntrySendsItsPackets)
{
  VELKARO_REQUIRE_ROOT();
  TemporaryHome Home;
  PreferencesGuard Guard;
  RecordingLogSink Log;
  Preferences.ShowNotifications = false;
  Preferences.FastPing = 1;
  Preferences.AlwaysPingBeforeMount = false;

  QUdpSocket Receiver;
  ASSERT_TRUE(Receiver.bind(QHostAddress::AnyIPv4, 0));

  ShareList().Clear();
  TNetworkShare S;
  NewShareGUID(S.ShareGUID);
  S.Enabled = true;
  S.MenuTitle = QStringLiteral("Wake");
  S.ShareType = stWOL;
  S.URL = QStringLiteral("127.0.0.1");
  S.PingBeforeMount = true; // the wake-up loop pings the loopback host, which answers at once
  S.UseMountDelay = true;
  S.MountDelay = 0;
  S.WOLMac = QStringLiteral("00:1b:63:84:45:e6");
  S.WOLBroadcast = QStringLiteral("127.255.255.255");
  S.WOLPort = Receiver.localPort();
  S.MountAttempts = 1;
  S.MountAttemptsLeft = -1;
  ShareList().Add(S);

  // A status thread that is not started holds the network flag the request reads.
  TStatusThread Status(true);
  Status.SetNetworkActive(true);
  E2EPorts Ports;
  Ports.StatusThread = &Status;
  TMountControl Control(Ports);
  Control.RequestMountAt(0);

  const QByteArray Expected =
    QByteArray(6, char(0xFF)) + QByteArray::fromHex("001b638445e6").repeated(16);
  QList<QByteArray> Packets;
  while (Packets.size() < 2 && (Receiver.hasPendingDatagrams() || Receiver.waitForReadyRead(2000))) {
    while (Receiver.hasPendingDatagrams()) {
      QByteArray Data(int(Receiver.pendingDatagramSize()), 0);
      Receiver.readDatagram(Data.data(), Data.size());
      Packets << Data;
    }
  }
  ASSERT_EQ(Packets.size(), 2) << qPrintable(Log.Texts().join(u'\n'));
  EXPECT_EQ(Packets[0], Expected);
  EXPECT_EQ(Packets[1], Expected);
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- Pinging server 127.0.0.1 (Ping count: 1)")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral("- Pinging server 127.0.0.1 (Ping count: 2)")));
  EXPECT_FALSE(Log.Texts().contains(QStringLiteral(" --> Error sending WOL")));
  EXPECT_TRUE(Ports.MountThreads.isEmpty());
  ShareList().Clear();
}

} // namespace
