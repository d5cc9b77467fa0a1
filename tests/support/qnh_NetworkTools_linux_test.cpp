/*
 * Checks how the Linux network helpers read kernel tables, sysfs folders and the output of ping
 * and nmcli. Tables and folders are written to temporary places whose path is passed to the
 * helper, while FakeProcessRunner supplies program output and records the command lines for
 * comparison. Many results come back through a QString reference, and some tests preset it to
 * "stale" to prove that it is always overwritten.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeNameServices.h"
#include "fakes/FakeProcessRunner.h"
#include "support/linux/qnh_NetworkTools_linux.h"
#include "support/qnh_NetworkTools.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

void WriteFile(const QString& Path, const QByteArray& Content)
{
  QDir().mkpath(QFileInfo(Path).path());
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << qPrintable(Path);
  F.write(Content);
}

// A kernel table written to a temporary file.
class TableFile
{
public:
  // The members are set up before the constructor body runs, so the folder already exists when
  // Path() is used.
  explicit TableFile(const QByteArray& Content) { WriteFile(Path(), Content); }
  QString Path() const { return FDir.filePath("table"); }

private:
  // Removes the folder and the table with it, so a TableFile has to outlive each call that reads
  // its path.
  QTemporaryDir FDir;
};

// The trailing blanks belong to the header line, and the parser has to cope with them.
const QByteArray RouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT    "
                               "                             "
                               "                      \n";

TEST(qnh_NetworkTools_LinuxGateway, DefaultRouteWithLowestMetric)
{
  // Addresses are hexadecimal with the lowest byte first: 0101A8C0 holds the bytes C0 A8 01 01,
  // which is 192.168.1.1. In the first case metric 100 beats 600, and the row with metric 0 does
  // not count because its destination is not zero.
  const std::pair<QByteArray, const char*> Cases[] = {
      // The route of lowest metric wins, whatever its place.
      {"eth0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
       "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "192.168.1.1"},
      {"eth0\t00000000\t0100630A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "10.99.0.1"},
      // A default route through a device has no gateway; a route to a network is no default.
      {"ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth0\t000200C0\t010200C0\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       "0.0.0.0"},
      {"", "0.0.0.0"},
  };
  for (const auto& [Rows, Expected] : Cases) {
    TableFile F(RouteHeader + Rows);
    QString IP;
    QStringList Parts;
    qnh_linux::GetDefaultGatewayParts(IP, Parts, F.Path());
    EXPECT_EQ(IP, Expected) << Rows.constData();
    EXPECT_EQ(Parts.join(u'.'), IP);
    qnh_linux::GetDefaultGateway(IP, F.Path());
    EXPECT_EQ(IP, Expected);
  }
  QString IP = "stale";
  qnh_linux::GetDefaultGateway(IP, "/nonexistent/route");
  EXPECT_EQ(IP, "0.0.0.0");
}

// The rows are out of order on purpose. They include a longer address before its prefix, an
// incomplete entry with flags 0x0, a link-local and a broadcast address, and one address that
// appears on two devices.
const QByteArray ARPTable = "IP address       HW type     Flags       HW address            Mask     Device\n"
                            "192.168.1.10     0x1         0x2         aa:bb:cc:dd:ee:10     *        eth0\n"
                            "192.168.1.1      0x1         0x2         00:1b:63:84:45:e6     *        eth0\n"
                            "192.168.1.20     0x1         0x0         00:00:00:00:00:00     *        eth0\n"
                            "10.0.0.10        0x1         0x2         02:00:00:00:00:0a     *        eth1\n"
                            "10.0.0.2         0x1         0x2         02:00:00:00:00:02     *        eth1\n"
                            "10.0.0.5         0x1         0x6         02:00:00:00:00:05     *        eth1\n"
                            "169.254.3.4      0x1         0x2         02:00:00:00:03:04     *        eth1\n"
                            "10.0.0.255       0x1         0x2         ff:ff:ff:ff:ff:ff     *        eth1\n"
                            "10.0.0.2         0x1         0x2         02:00:00:00:00:02     *        eth2\n";

TEST(qnh_NetworkTools_LinuxARP, MACOfExactlyTheAskedAddress)
{
  FakeProcessRunner Runner;
  TableFile F(ARPTable);
  // The address must match as a whole, so 192.168.1 finds nothing. The result is in upper case,
  // and all zeros stand for an address that was not found.
  const std::pair<const char*, const char*> Cases[] = {
      {"192.168.1.1", "00:1B:63:84:45:E6"}, // not the 192.168.1.10 line before it
      {"192.168.1.10", "AA:BB:CC:DD:EE:10"}, {"192.168.1.20", "00:00:00:00:00:00"}, // incomplete
      {"10.0.0.5", "02:00:00:00:00:05"},                                            // permanent entries have a MAC
      {"192.168.1", "00:00:00:00:00:00"},    {"", "00:00:00:00:00:00"},
  };
  for (const auto& [IP, Expected] : Cases) {
    QString MAC = "stale";
    qnh_linux::GetMACAddress(MAC, IP, true, F.Path());
    EXPECT_EQ(MAC, Expected) << IP;
  }
  // With true the table is read as it is, without a ping beforehand.
  EXPECT_TRUE(Runner.Calls().isEmpty());

  QString MAC;
  // With false the address is pinged once first, which gives the kernel a chance to fill in the
  // entry.
  qnh_linux::GetMACAddress(MAC, "10.0.0.2", false, F.Path());
  EXPECT_EQ(MAC, "02:00:00:00:00:02");
  EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 1 -w 1 -q -- 10.0.0.2"});

  // A server name is looked for by its address.
  FakeHostLookup Hosts;
  // Both addresses are in the table, and the expected MAC is that of the first one listed.
  Hosts.Add("nas.local", "nas.local", {"10.0.0.2", "192.168.1.10"});
  for (const auto& [Name, Expected] :
       {std::pair{"nas.local", "02:00:00:00:00:02"}, {"unknown.local", "00:00:00:00:00:00"}}) {
    qnh_linux::GetMACAddress(MAC, Name, true, F.Path());
    EXPECT_EQ(MAC, Expected) << Name;
  }
}

TEST(qnh_NetworkTools_LinuxARP, AddressListFilteredAndSorted)
{
  FakeProcessRunner Runner;
  TableFile F(ARPTable);
  QString List;
  qnh_linux::GetARPAddressList(List, false, F.Path());
  EXPECT_EQ(List, "10.0.0.2\n10.0.0.10\n192.168.1.1\n192.168.1.10\n");
  // Every ping went to a broadcast address, as a broadcast.
  for (const QString& Line : Runner.CallLines())
    EXPECT_TRUE(Line.startsWith("/usr/bin/ping -c 1 -w 1 -q -b -- ")) << qPrintable(Line);

  qnh_linux::GetARPAddressList(List, true, F.Path());
  EXPECT_EQ(List, "");
  // Cutting after the first line end leaves a table with nothing but its header.
  TableFile Empty(ARPTable.left(ARPTable.indexOf('\n') + 1));
  qnh_linux::GetARPAddressList(List, false, Empty.Path());
  EXPECT_EQ(List, "");
}

struct LinkCase
{
  const char* Name;
  const char* Flags;
  const char* OperState;
  // Null means that no carrier file is written. In sysfs the carrier of an interface that is down
  // cannot be read.
  const char* Carrier;
};

// A sysfs net folder with the given interfaces.
void MakeNetFolder(const QString& Folder, std::initializer_list<LinkCase> Links)
{
  // The interfaces are numbered from 1 in the order given, which the service list test relies on.
  int Index = 1;
  for (const LinkCase& L : Links) {
    const QString Base = Folder + "/" + L.Name + "/";
    WriteFile(Base + "flags", QByteArray(L.Flags) + "\n");
    WriteFile(Base + "operstate", QByteArray(L.OperState) + "\n");
    WriteFile(Base + "ifindex", QByteArray::number(Index++) + "\n");
    if (L.Carrier)
      WriteFile(Base + "carrier", QByteArray(L.Carrier) + "\n");
  }
}

TEST(qnh_NetworkTools_LinuxLinks, ActiveLinkFromSysfs)
{
  // Loopback is up and has a carrier, yet on its own it must not count as a network.
  const LinkCase Loopback{"lo", "0x9", "unknown", "1"};
  const struct
  {
    // The lowest bit of the flags says that the interface is up: 0x1091 and 0x1090 differ only
    // there and give opposite results. An "unknown" state still counts if the interface is up and
    // has a carrier.
    std::initializer_list<LinkCase> Links;
    bool Active;
  } Cases[] = {
      {{Loopback}, false},
      {{Loopback, {"eth0", "0x1003", "up", "1"}}, true},
      {{Loopback, {"eth0", "0x1002", "down", nullptr}, {"ifb0", "0x82", "down", nullptr}}, false},
      {{Loopback, {"eth0", "0x1003", "lowerlayerdown", "0"}}, false},
      {{Loopback, {"tun0", "0x1091", "unknown", "1"}}, true},
      {{Loopback, {"tun0", "0x1090", "unknown", "1"}}, false},
      {{}, false},
  };
  for (const auto& C : Cases) {
    // A new folder for each case keeps interfaces of the previous one from being counted.
    QTemporaryDir Dir;
    MakeNetFolder(Dir.path(), C.Links);
    EXPECT_EQ(qnh_linux::IsNetworkActive(Dir.path()), C.Active) << C.Links.size() << " links";
  }
  EXPECT_FALSE(qnh_linux::IsNetworkActive("/nonexistent/net"));
}

TEST(qnh_NetworkTools_LinuxPing, ArgumentsAndAnswers)
{
  // The count of packets received decides, not the exit code: one reply out of three leaves exit
  // code 1 but is an answer, while blank output with exit code 0 is none.
  const struct
  {
    const char* Output;
    int Exit;
    bool Answered;
  } Cases[] = {
      {"--- h ping statistics ---\n3 packets transmitted, 1 received, 66.6667% packet loss, time 2003ms\n", 1, true},
      {"--- h ping statistics ---\n1 packets transmitted, 0 received, 100% packet loss, time 0ms\n", 1, false},
      {"1 packets transmitted, 0 received, +1 errors, 100% packet loss\n", 1, false},
      {"", 2, false},
      {" \n", 0, false},
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.SetDefault(C.Output, C.Exit);
    EXPECT_EQ(qnh_linux::Ping("nas.local", 3, 2), C.Answered) << C.Output;
    EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 3 -w 2 -q -- nas.local"});
  }
  FakeProcessRunner Runner;
  // A program that cannot be started counts as no answer.
  Runner.NotStartable("/usr/bin/ping");
  EXPECT_FALSE(qnh_linux::Ping("127.0.0.1", 1, 1));
  // A host text that looks like an option stays a host; a zero deadline never means "wait for ever".
  Runner.ClearCalls();
  // Zero for the count and the deadline is raised to 1, and the "--" stops ping from reading "-f"
  // as an option.
  qnh_linux::Ping("-f", 0, 0);
  EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 1 -w 1 -q -- -f"});
  Runner.ClearCalls();
  // A broadcast address needs the extra -b, without which ping refuses it.
  qnh_linux::Ping("255.255.255.255", 1, 1);
  EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/bin/ping -c 1 -w 1 -q -b -- 255.255.255.255"});
}

TEST(qnh_NetworkTools_LinuxNmcli, TerseLines)
{
  // In terse output a backslash protects a colon or another backslash, so only a bare colon
  // separates fields.
  EXPECT_EQ(qnh_linux::SplitTerseLine("yes:My\\:Net"), (QStringList{"yes", "My:Net"}));
  // The doubled backslash stands for one, which leaves the colon after it as a separator. The two
  // colons at the end add two empty fields.
  EXPECT_EQ(qnh_linux::SplitTerseLine("a\\\\:b::"), (QStringList{"a\\", "b", "", ""}));
  EXPECT_EQ(qnh_linux::SplitTerseLine(""), QStringList{""});
}

// The C locale keeps nmcli's words untranslated, since the parser looks for values such as "yes".
const QString NmcliPrefix = "/usr/bin/env LC_ALL=C nmcli -t ";

TEST(qnh_NetworkTools_LinuxNmcli, WiFiNetworks)
{
  FakeProcessRunner Runner;
  // The answer is chosen by a piece of the command line, so each of the two queries gets its own
  // output. The escaped colon must come back as part of the name.
  Runner.WhenContains("ACTIVE,SSID", "no:Other\nyes:Caf\\:e 5G\nno:\n");
  // The two Home rows are separate access points, an empty security field means an open network,
  // and the last row has too few fields and is dropped.
  Runner.WhenContains("SSID,SIGNAL,CHAN,SECURITY", "Home:70:6:WPA2\nHome:40:11:WPA1 WPA2\nCafe:55:1:\nshort\n");
  QString SSID;
  qnh_linux::GetWiFiSSID(SSID);
  EXPECT_EQ(SSID, "Caf:e 5G");
  QString Text;
  qnh_linux::ListWiFiNetworks(Text, true, false);
  EXPECT_EQ(Text, "Cafe\nHome\n");
  qnh_linux::ListWiFiNetworks(Text, false, false);
  EXPECT_EQ(Text, "Cafe\nHome\nHome\n");
  // With details the two Home rows are different texts, so both stay although duplicates are
  // merged. They are sorted as text, signal 40 before 70.
  qnh_linux::ListWiFiNetworks(Text, true, true);
  EXPECT_EQ(Text, "[Cafe],[55],[1],[OPEN]\n[Home],[40],[11],[SECURE]\n[Home],[70],[6],[SECURE]\n");
  for (const QString& Line : Runner.CallLines())
    EXPECT_TRUE(Line.startsWith(NmcliPrefix)) << qPrintable(Line);
}

TEST(qnh_NetworkTools_LinuxNmcli, WithoutNetworkManager)
{
  FakeProcessRunner Runner;
  Runner.SetDefault("", 127); // env: nmcli not found
  QString SSID, Text;
  qnh_linux::GetWiFiSSID(SSID);
  EXPECT_EQ(SSID, "(no WiFi connection)");
  qnh_linux::ListWiFiNetworks(Text, false, true);
  EXPECT_EQ(Text, "(no WiFi networks found)");
  // Here nmcli works but no network is active, and the caller gets the same text as when nmcli is
  // missing.
  Runner.SetDefault("no:Other\n", 0);
  qnh_linux::GetWiFiSSID(SSID);
  EXPECT_EQ(SSID, "(no WiFi connection)");
}

TEST(qnh_NetworkTools_LinuxNmcli, ServicesFromDeviceStatus)
{
  FakeProcessRunner Runner;
  // A connection of "--" means there is none, so the device name takes its place in the list.
  // Loopback is left out.
  Runner.WhenContains("DEVICE,TYPE,STATE,CONNECTION device status",
                      "velk-e0:ethernet:connected:Wired connection 1\nlo:loopback:connected (externally):lo\n"
                      "velk-w0:wifi:disconnected:--\n");
  QString Text;
  qnh_linux::GetNetworkServiceList(Text);
  // The status does not follow nmcli's state column: the connected device is expected to be
  // OFFLINE too, without an address.
  EXPECT_EQ(Text, "Name: Wired connection 1\nDevice: velk-e0\nIP: N/A\nStatus: OFFLINE\n"
                  "Name: velk-w0\nDevice: velk-w0\nIP: N/A\nStatus: OFFLINE\n");
}

TEST(qnh_NetworkTools_LinuxServices, InterfacesFromSysfsWhenNoNmcli)
{
  QTemporaryDir Dir;
  // The names are given against the alphabet, so sorting by name and sorting by index give
  // different results.
  MakeNetFolder(
      Dir.path(),
      {{"lo", "0x9", "unknown", "1"}, {"velk-b", "0x1003", "up", "1"}, {"velk-a", "0x1002", "down", nullptr}});
  QString Text;
  // The folder replaces nmcli as the source, with the interface name used for both Name and
  // Device. Even velk-b, which is up and has a carrier, is listed as OFFLINE.
  qnh_linux::GetNetworkServiceList(Text, Dir.path());
  // Index order, loopback left out.
  EXPECT_EQ(Text, "Name: velk-b\nDevice: velk-b\nIP: N/A\nStatus: OFFLINE\n"
                  "Name: velk-a\nDevice: velk-a\nIP: N/A\nStatus: OFFLINE\n");
}

} // namespace
