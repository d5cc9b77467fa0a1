#pragma once
// Network tools: address parsing and validation, reachability, ARP and gateway,
// Wake-on-LAN, network services, Wi-Fi, the Dropbox folder and service names.
//
// Every operation reports failure through its result (False, an empty text or the
// zero address texts) and never throws. The operations keep no state and may run in
// any thread. Where an operation depends on the system's tools, the public function
// calls this build's form; the macOS forms (qnh_macos) and the Linux forms (qnh_linux)
// sit beside it so that both can be tested everywhere.

#include <QList>
#include <QString>
#include <QStringList>

enum TNetworkAddressType { atIP4, atIP6, atMAC };

// The numeric parts of a parsed address, first part first.
using TNetworkNumbers = QList<qint32>;

// Not-found values.
inline constexpr const char* ZeroMACAddress = "00:00:00:00:00:00";
inline constexpr const char* ZeroIPv4Address = "0.0.0.0";

// Hint texts of the validators and the fixed Wi-Fi texts (translatable).
QString validatehint_ipv4();
QString validatehint_ipv4_isreserverd();
QString validatehint_ipv4_broadcastaddress();
QString validatehint_ipv4_firstcannotbezero();
QString validatehint_ipv4_firstnumberlimitation();
QString validatehint_macaddress();
QString validatehint_macaddress_isreserved();
QString validatehint_macaddress_isbroadcast();
QString wifi_issecure();
QString wifi_isnotsecure();
QString wifi_nowifi();
QString wifi_nowificonnection();

// --- Address parsing and validation (the same on every platform) ---

// True when Text is a valid address of Kind; Numbers receives its parts.
bool ParseNetworkAddress(const QString& Text, TNetworkAddressType Kind, TNetworkNumbers& Numbers);
// On success IP is rewritten in canonical form and Hint is empty.
bool ValidateIPv4(QString& IP, QString& Hint, bool AllowSpecial, bool ZeroPad);
bool ValidateMAC(QString& MAC, QString& Hint, bool AllowSpecial, bool ZeroPad);
// Picks an IPv4 address out of any text; "0.0.0.0" and four "0" parts when there is none.
void ExtractIPv4(QString& IP, const QString& Text, QStringList& Parts, bool ZeroPad);
// Turns MAC-like text into six upper-case two-digit parts; MAC is empty for more than six parts.
void NormalizeMAC(QString& MAC, const QString& Text, QStringList& Parts);
// Sorts IPv4 addresses numerically, in place, dropping duplicates.
void SortIPList(QStringList& List);

// --- Reachability, ARP and gateway, Wake-on-LAN ---

bool IsNetworkActive();
bool Ping(const QString& Host, int Count, int Timeout);
bool PingBroadcastAddress();
void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing);
void GetARPAddressList(QString& Addresses, bool OnlyResolved);
void GetDefaultGateway(QString& IP);
void GetDefaultGatewayParts(QString& IP, QStringList& Parts);
// The same UDP broadcast on every platform.
bool WakeOnLAN(const QString& MAC, const QString& BroadcastIP, int Port);

// --- Network services, Wi-Fi, Dropbox folder and service names ---

void GetNetworkServiceList(QString& ServiceText);
void GetWiFiSSID(QString& SSID);
void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails);
int WiFiSignalQuality(int RSSI, int Scale);
void GetDropboxFolder(QString& Folder);
void StripServiceSuffixes(QString& Name, const QString& Text);

// --- Shared helpers of the two forms ---

namespace qnh_NetworkToolsDetail {
// Removes blanks and control characters (code points up to 0x20) at both ends.
QString TrimBlanks(const QString& Text);
// Reads a MAC address as six bytes: six groups of exactly two hex digits, three groups of
// four, or twelve digits in a row; groups separated by ":", "-", "_" or ".".
bool MACBytes(const QString& Text, unsigned char Bytes[6]);
// The text of a list kept in text order (blind to case), each entry followed by a line break;
// exact duplicates dropped when IgnoreDuplicates.
QString SortedListText(QStringList Items, bool IgnoreDuplicates);
// The 102-byte magic packet for Bytes.
QByteArray MagicPacket(const unsigned char Bytes[6]);
// Whether ping's Output tells of an answer: something printed, and no total loss or
// unknown host in it.
bool PingAnswered(const QString& Output);
} // namespace qnh_NetworkToolsDetail
