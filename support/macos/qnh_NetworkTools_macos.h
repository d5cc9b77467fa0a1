#pragma once
// The macOS forms of the network tools: they run the macOS tools through the process
// runner and read their macOS output (ifconfig, ping, arp, route, networksetup, scutil,
// and the airport Wi-Fi tool).

#include <QString>
#include <QStringList>

namespace qnh_macos {

inline const QString AirportTool =
    QStringLiteral("/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport");

bool IsNetworkActive();
bool Ping(const QString& Host, int Count, int Timeout);
bool PingBroadcastAddress();
void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing);
void GetARPAddressList(QString& Addresses, bool OnlyResolved);
void GetDefaultGateway(QString& IP);
void GetDefaultGatewayParts(QString& IP, QStringList& Parts);

void GetNetworkServiceList(QString& ServiceText);
void GetWiFiSSID(QString& SSID);
void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails);

} // namespace qnh_macos
