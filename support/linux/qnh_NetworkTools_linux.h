#pragma once
// The Linux forms of the network tools: sysfs, /proc/net, getifaddrs, iputils ping and,
// when it is there, NetworkManager's nmcli in terse mode.
//
// The file and folder arguments default to the system's own; tests point them at
// fixtures or at the tables of a network namespace (/proc/thread-self/net/...).

#include <QString>
#include <QStringList>

namespace qnh_linux {

inline const QString SysClassNet = QStringLiteral("/sys/class/net");
inline const QString ProcNetRoute = QStringLiteral("/proc/net/route");
inline const QString ProcNetARP = QStringLiteral("/proc/net/arp");

// A non-loopback interface whose link is up.
bool IsNetworkActive(const QString& NetFolder = SysClassNet);
// iputils ping with a count and a deadline; "-b" for a broadcast address.
bool Ping(const QString& Host, int Count, int Timeout);
// The broadcast addresses of the IPv4 interfaces that are up, in interface order.
QStringList BroadcastAddresses();
bool PingBroadcastAddress();
void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing, const QString& ARPFile = ProcNetARP);
void GetARPAddressList(QString& Addresses, bool OnlyResolved, const QString& ARPFile = ProcNetARP);
void GetDefaultGateway(QString& IP, const QString& RouteFile = ProcNetRoute);
void GetDefaultGatewayParts(QString& IP, QStringList& Parts, const QString& RouteFile = ProcNetRoute);

// Four lines per service: "Name: ", "Device: ", "IP: ", "Status: ONLINE|OFFLINE".
void GetNetworkServiceList(QString& ServiceText, const QString& NetFolder = SysClassNet);
void GetWiFiSSID(QString& SSID);
void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails);

// Splits one line of nmcli's terse output at unescaped colons and removes the escapes.
QStringList SplitTerseLine(const QString& Line);

} // namespace qnh_linux
