/*
 * Feeds the macOS network helpers prepared command output through a FakeProcessRunner and checks
 * both the parsed result and the commands that were run. Table rows get a fresh runner, so
 * recorded calls don't add up across rows. The helpers take no runner as an argument, so the fake
 * has to be created and given its answers before the helper is called. Long outputs come from
 * fixture files, short ones stand inline. The last test runs its helper on a second thread with a
 * time limit, because a failure there would be a loop that does not end.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fakes/FakeProcessRunner.h"
#include "support/macos/qnh_NetworkTools_macos.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

QString Macos(const char* Name)
{
  return ReadFixture(QStringLiteral("macos/") + QLatin1String(Name));
}

// The pipeline is one argument after -c, so the shell sets up the pipe and the process runner
// starts just one program, sh.
const QStringList ActiveCommand{"-c", "ifconfig | grep -m 1 \"status: active\""};
const QStringList BroadcastCommand{"-c", "ifconfig | grep broadcast"};
const QStringList GatewayCommand{"-c", "route -n get default | grep gateway"};

// Count and time limit are single arguments with a space inside: "-c 1", not "-c" and "1". The
// joined text of CallLines looks the same either way, so comparing with this list is the stricter
// check.
QStringList PingArgs(const QString& Host)
{
  return {"-c 1", "-t 1", "-q", Host};
}

TEST(qnh_NetworkTools_MacLinks, StatusActive)
{
  const struct
  {
    const char* Output;
    bool Active;
  } Cases[] = {{"\tstatus: active\n", true}, {"", false}, {" \n\t", false}};
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    // grep exits with 1 when no line matches, hence the pairing of empty output with 1. The
    // white-space row has exit code 0 and is still expected to be inactive.
    Runner.When("sh", ActiveCommand, C.Output, C.Output[0] ? 0 : 1);
    EXPECT_EQ(qnh_macos::IsNetworkActive(), C.Active) << C.Output;
    EXPECT_EQ(Runner.Calls().size(), 1);
  }
  FakeProcessRunner Runner;
  // A shell that cannot be started reads as "not active".
  Runner.NotStartable("sh");
  EXPECT_FALSE(qnh_macos::IsNetworkActive());
}

TEST(qnh_NetworkTools_MacPing, AnswersFromOutput)
{
  // Partial loss still counts as an answer; total loss, an unknown host and empty output do not.
  // The row in capitals shows that the loss text is recognised regardless of case.
  const struct
  {
    QString Output;
    int Exit;
    bool Answered;
  } Cases[] = {
      {Macos("ping_q_partial_loss.txt"), 0, true},
      {Macos("ping_q_lost.txt"), 2, false},
      {"ping: cannot resolve nas: Unknown host\n", 68, false},
      {"1 packets transmitted, 0 packets received, 100% LOSS\n", 2, false},
      {"", 68, false}, // the error went to the error output
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.When("/sbin/ping", {"-c 3", "-t 5", "-q", "nas"}, C.Output, C.Exit);
    EXPECT_EQ(qnh_macos::Ping("nas", 3, 5), C.Answered) << qPrintable(C.Output);
    // The numbers 3 and 5 of the call arrive as -c 3 and -t 5.
    EXPECT_EQ(Runner.CallLines(), QStringList{"/sbin/ping -c 3 -t 5 -q nas"});
  }
}

TEST(qnh_NetworkTools_MacPing, BroadcastAddresses)
{
  // The leading tab belongs to the expected argument, since this line is compared unchanged with
  // what ping receives.
  const QString Second = "\tinet 10.0.0.5 netmask 0xffffff00 broadcast 10.0.0.255";
  {
    FakeProcessRunner Runner;
    Runner.When("sh", BroadcastCommand, Macos("ifconfig_grep_broadcast.txt"));
    Runner.When("/sbin/ping", PingArgs("192.168.1.255"), Macos("ping_q_partial_loss.txt"));
    EXPECT_TRUE(qnh_macos::PingBroadcastAddress());
    // One shell call and one ping: the first answer ends the search, so the second broadcast line
    // is not tried.
    EXPECT_EQ(Runner.Calls().size(), 2);
  }
  {
    // Further lines are whole output lines, pinged as they stand.
    FakeProcessRunner Runner;
    Runner.When("sh", BroadcastCommand, Macos("ifconfig_grep_broadcast.txt"));
    // The default answers both pings with total loss, which forces the helper through the whole
    // list.
    Runner.SetDefault(Macos("ping_q_lost.txt"), 2);
    EXPECT_FALSE(qnh_macos::PingBroadcastAddress());
    const QList<FakeProcessRunner::Call> Calls = Runner.Calls();
    // Stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(Calls.size(), 3);
    EXPECT_EQ(Calls[1].Arguments, PingArgs("192.168.1.255"));
    EXPECT_EQ(Calls[2].Arguments, PingArgs(Second));
  }
  {
    FakeProcessRunner Runner;
    Runner.When("sh", BroadcastCommand, "", 1);
    EXPECT_FALSE(qnh_macos::PingBroadcastAddress());
    // Without a broadcast line there is nothing to ping, so the shell call stays alone.
    EXPECT_EQ(Runner.Calls().size(), 1);
  }
}

TEST(qnh_NetworkTools_MacARP, MACOfExactlyTheAskedAddress)
{
  const std::pair<const char*, const char*> Cases[] = {
      {"192.168.1.1", "00:1B:63:84:45:E6"}, // not the 192.168.1.10 line before it
      {"192.168.1.10", "AA:BB:CC:DD:EE:10"}, {"192.168.1.30", "00:11:32:0A:0B:0C"},
      {"192.168.1.20", "00:00:00:00:00:00"}, // incomplete
      {"192.168.1.2", "00:00:00:00:00:00"},  {"nas.local", "00:00:00:00:00:00"},
  };
  for (const auto& [IP, Expected] : Cases) {
    FakeProcessRunner Runner;
    Runner.When("/usr/sbin/arp", {"-a"}, Macos("arp_a.txt"));
    // The start value shows that a lookup without a match overwrites the variable with the zero
    // address.
    QString MAC = "stale";
    qnh_macos::GetMACAddress(MAC, IP, true);
    EXPECT_EQ(MAC, Expected) << IP;
    // With true as the last argument arp runs alone. With false, as below, a ping goes first;
    // contacting a host makes the system resolve its MAC, so that arp can list it.
    EXPECT_EQ(Runner.CallLines(), QStringList{"/usr/sbin/arp -a"});
  }
  FakeProcessRunner Runner;
  // "--" cannot be read as a MAC, so the entry gives the same zero address as a missing one.
  Runner.When("/usr/sbin/arp", {"-a"}, "? (192.168.1.5) at -- on en0\n");
  QString MAC;
  qnh_macos::GetMACAddress(MAC, "192.168.1.5", false);
  EXPECT_EQ(MAC, "00:00:00:00:00:00");
  EXPECT_EQ(Runner.CallLines(), (QStringList{"/sbin/ping -c 1 -t 1 -q 192.168.1.5", "/usr/sbin/arp -a"}));
}

TEST(qnh_NetworkTools_MacARP, AddressList)
{
  FakeProcessRunner Runner;
  // No broadcast address is found, so the list is built from the arp output without waking any
  // hosts first.
  Runner.When("sh", BroadcastCommand, "", 1);
  Runner.When("/usr/sbin/arp", {"-an"}, Macos("arp_an.txt"));
  QString List;
  qnh_macos::GetARPAddressList(List, false);
  EXPECT_EQ(List, "10.0.0.2\n10.0.0.10\n192.168.1.1\n");
  EXPECT_EQ(Runner.CallLines().first(), "sh -c ifconfig | grep broadcast");
  // With -an every entry is nameless.
  qnh_macos::GetARPAddressList(List, true);
  EXPECT_EQ(List, "");
  FakeProcessRunner Empty;
  Empty.When("/usr/sbin/arp", {"-an"}, "");
  qnh_macos::GetARPAddressList(List, false);
  EXPECT_EQ(List, "");
}

TEST(qnh_NetworkTools_MacGateway, RouteOutput)
{
  // A gateway given by name has no four numbers to extract and ends as the zero address, like
  // empty output.
  const std::pair<QString, const char*> Cases[] = {
      {Macos("route_get_default_grep_gateway.txt"), "192.168.1.1"},
      {"", "0.0.0.0"},
      {"    gateway: fritz.box\n", "0.0.0.0"},
  };
  for (const auto& [Output, Expected] : Cases) {
    FakeProcessRunner Runner;
    Runner.When("sh", GatewayCommand, Output);
    QString IP;
    QStringList Parts;
    qnh_macos::GetDefaultGatewayParts(IP, Parts);
    EXPECT_EQ(IP, Expected);
    // The parts must agree with the text, also in the fallback: four times "0".
    EXPECT_EQ(Parts.join(u'.'), Expected);
    qnh_macos::GetDefaultGateway(IP);
    EXPECT_EQ(IP, Expected);
  }
}

TEST(qnh_NetworkTools_MacServices, ServiceOrderWithAddresses)
{
  const std::pair<const char*, QString> Cases[] = {
      {"scutil_nwi.txt", "Name: Wi-Fi\nDevice: en0\nIP: 192.168.1.23\nStatus: ONLINE\n"
                         "Name: Thunderbolt Bridge\nDevice: bridge0\nIP: N/A\nStatus: OFFLINE\n"
                         "Name: iPhone USB\nDevice: en5\nIP: 172.20.10.2\nStatus: ONLINE\n"},
      {"scutil_nwi_without_ipv6_section.txt", "Name: Wi-Fi\nDevice: en0\nIP: N/A\nStatus: OFFLINE\n"
                                              "Name: Thunderbolt Bridge\nDevice: bridge0\nIP: N/A\nStatus: OFFLINE\n"
                                              "Name: iPhone USB\nDevice: en5\nIP: N/A\nStatus: OFFLINE\n"},
  };
  for (const auto& [Nwi, Expected] : Cases) {
    FakeProcessRunner Runner;
    Runner.When("/usr/sbin/networksetup", {"-listnetworkserviceorder"},
                Macos("networksetup_listnetworkserviceorder.txt"));
    Runner.When("/usr/sbin/scutil", {"--nwi"}, Macos(Nwi));
    QString Text;
    qnh_macos::GetNetworkServiceList(Text);
    EXPECT_EQ(Text, Expected) << Nwi;
  }
  // The output is complete but the exit code is 1: the text is emptied and scutil is not started,
  // which the single call proves.
  FakeProcessRunner Runner;
  Runner.When("/usr/sbin/networksetup", {"-listnetworkserviceorder"}, Macos("networksetup_listnetworkserviceorder.txt"),
              1);
  QString Text = "stale";
  qnh_macos::GetNetworkServiceList(Text);
  EXPECT_EQ(Text, "");
  EXPECT_EQ(Runner.Calls().size(), 1);
}

TEST(qnh_NetworkTools_MacWiFi, CurrentNetwork)
{
  // The first and third rows share one output and differ in the exit code, so a failing tool hides
  // even a readable network name.
  const struct
  {
    QString Output;
    int Exit;
    const char* SSID;
  } Cases[] = {
      {Macos("airport_I.txt"), 0, "Home Net 5G"},
      {Macos("airport_I_disconnected.txt"), 0, "(no WiFi connection)"},
      {Macos("airport_I.txt"), 1, "(no WiFi connection)"},
      {"", 0, "(no WiFi connection)"},
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::AirportTool, {"-I"}, C.Output, C.Exit);
    QString SSID;
    qnh_macos::GetWiFiSSID(SSID);
    EXPECT_EQ(SSID, C.SSID);
  }
}

TEST(qnh_NetworkTools_MacWiFi, NetworkList)
{
  // Duplicates are judged by the finished output line. Without details the two "Home Net" lines
  // are equal and become one; with details they differ in signal and channel (-55 on 36,+1 and -71
  // on 6), so both stay. Lines cut short give empty or partial fields, such as [-6].
  const struct
  {
    const char* Fixture;
    bool UniqueOnly, WithDetails;
    const char* Text;
  } Cases[] = {
      {"airport_s.txt", true, false, "CafeFree\nHome Net\nOld Router\n"},
      {"airport_s.txt", false, false, "CafeFree\nHome Net\nHome Net\nOld Router\n"},
      {"airport_s.txt", true, true,
       "[CafeFree],[-80],[11],[OPEN]\n[Home Net],[-55],[36,+1],[SECURE]\n[Home Net],[-71],[6],[SECURE]\n"
       "[Old Router],[-90],[1],[SECURE]\n"},
      {"airport_s_short_lines.txt", true, true,
       "[Cut Off],[-6],[],[OPEN]\n[Cut],[],[],[OPEN]\n[Home Net],[-55],[36,+1],[SECURE]\n"},
      {"airport_I.txt", true, false, "(no WiFi networks found)"}, // no column header
  };
  for (const auto& C : Cases) {
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::AirportTool, {"-s"}, Macos(C.Fixture));
    QString Text;
    qnh_macos::ListWiFiNetworks(Text, C.UniqueOnly, C.WithDetails);
    EXPECT_EQ(Text, C.Text) << C.Fixture;
  }
  const QString HeaderOnly = Macos("airport_s.txt").section(u'\n', 0, 0) + u'\n';
  // A header without networks, no output, and a full list with a failing exit code all lead to the
  // same message.
  for (const auto& [Output, Exit] : {std::pair<QString, int>{HeaderOnly, 0}, {"", 0}, {Macos("airport_s.txt"), 1}}) {
    FakeProcessRunner Runner;
    Runner.When(qnh_macos::AirportTool, {"-s"}, Output, Exit);
    QString Text;
    qnh_macos::ListWiFiNetworks(Text, false, true);
    EXPECT_EQ(Text, "(no WiFi networks found)");
  }
}

} // namespace

// scutil text in which an "address" comes before the first "flags": the join of flags and
// address lines still ends, and the services come out (here without addresses).
TEST(qnh_NetworkTools_MacServices, AddressBeforeFlagsEnds)
{
  FakeProcessRunner Runner;
  Runner.When("/usr/sbin/networksetup", {"-listnetworkserviceorder"},
              Macos("networksetup_listnetworkserviceorder.txt"));
  Runner.When("/usr/sbin/scutil", {"--nwi"}, Macos("scutil_nwi_address_before_flags.txt"));
  // The runner is declared before the future and so outlives it; the thread can use the fake until
  // its result is fetched.
  auto Done = std::async(std::launch::async, [] {
    QString Text;
    qnh_macos::GetNetworkServiceList(Text);
    return Text;
  });
  // A future from std::async waits in its destructor for the task, so merely returning from the
  // test would hang on an endless loop.
  if (Done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // The parser would go on growing its text: end the test binary rather than wait for it.
    ADD_FAILURE() << "GetNetworkServiceList did not end";
    // _Exit does not flush open streams, so the failure message must be written out first.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  EXPECT_EQ(Done.get(), "Name: Wi-Fi\nDevice: en0\nIP: N/A\nStatus: OFFLINE\n"
                        "Name: Thunderbolt Bridge\nDevice: bridge0\nIP: N/A\nStatus: OFFLINE\n"
                        "Name: iPhone USB\nDevice: en5\nIP: N/A\nStatus: OFFLINE\n");
}
