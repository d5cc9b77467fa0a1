// The program's ports: the status thread behind them, and MAC addresses in one form.

#include <gtest/gtest.h>

#include "core/vlk_MountControlPorts.h"
#include "core/vlk_StatusThread.h"
#include "fakes/QuietProgramPorts.h"

namespace {

using Ports = QuietProgramPorts;

TEST(vlk_MountControlPorts, StatusThreadFieldsAndSwitches)
{
  Ports P;
  // Without a status thread there is no network and the writers do nothing.
  EXPECT_FALSE(P.StatusNetworkActive());
  P.SetScanMounts(false);
  EXPECT_EQ(P.StatusGatewayMAC(), QStringLiteral("00:00:00:00:00:00"));

  TStatusThread Thread(true);
  // From here on the port's setters must reach this thread's fields, and its getters must read
  // them back.
  P.StatusThread = &Thread;
  P.SetStatusNetworkActive(true);
  P.SetScanMounts(false);
  P.SetForcedUpdate(true);
  P.SetGetNetworkInfo(false);
  P.SetWatchedServers(QStringLiteral("a\nb"));
  P.SetPreviousGateway(QStringLiteral("10.0.0.1"), QStringLiteral("AA:BB:CC:DD:EE:FF"));
  Thread.GatewayMAC = QStringLiteral("11:22:33:44:55:66");
  Thread.MountedShares = {TMountedShare{QStringLiteral("nas"), stSMB}};
  EXPECT_TRUE(P.StatusNetworkActive());
  EXPECT_FALSE(Thread.ScanMounts);
  EXPECT_EQ(P.StatusGatewayMAC(), QStringLiteral("11:22:33:44:55:66"));
  // The snapshot has to carry both the values written through the port and the volume list put
  // straight into the thread.
  const TStatusResults R = P.StatusResults();
  EXPECT_TRUE(R.NetworkActive);
  EXPECT_TRUE(R.ForcedUpdate);
  EXPECT_FALSE(R.GetNetworkInfo);
  EXPECT_EQ(R.WatchedServers, QStringLiteral("a\nb"));
  EXPECT_EQ(R.PreviousGatewayIP, QStringLiteral("10.0.0.1"));
  EXPECT_EQ(R.PreviousGatewayMAC, QStringLiteral("AA:BB:CC:DD:EE:FF"));
  ASSERT_EQ(R.MountedShares.size(), 1);
  EXPECT_EQ(R.MountedShares[0].Server, QStringLiteral("nas"));
}

// Two normalized spellings are compared with each other rather than with a fixed text, so the test
// does not tie the code to one canonical form. Groups of one digit count as padded: aa-bb-cc-0-0-1
// is the same address as AA:BB:CC:00:00:01.
TEST(vlk_MountControlPorts, MACAddressesInOneForm)
{
  Ports P;
  EXPECT_EQ(P.NormalizeMAC(QStringLiteral("aa-bb-cc-0-0-1")), P.NormalizeMAC(QStringLiteral("AA:BB:CC:00:00:01")));
  EXPECT_EQ(P.NormalizeMAC(QStringLiteral("aabbcc000001")), P.NormalizeMAC(QStringLiteral("AA:BB:CC:00:00:01")));
  // Without this check, a function that gave the same result for all input would pass the two
  // comparisons above.
  EXPECT_NE(P.NormalizeMAC(QStringLiteral("AA:BB:CC:00:00:02")), P.NormalizeMAC(QStringLiteral("AA:BB:CC:00:00:01")));
}

} // namespace
