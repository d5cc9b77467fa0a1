#pragma once
// Server share browsing: the SMB shares and the NFS exports that a server offers, as
// text with one path per line (each ended by a line feed), sorted without regard to
// case. Every failure gives an empty text. Both run the system's tools and wait for them.
//
// The public functions call this build's form; the macOS forms (vlk_macos) and the
// Linux forms (vlk_linux) sit beside them so that both can be tested everywhere.

#include <QString>
#include <QStringList>

#include "core/vlk_networkshares.h"

// Uses URL, Port, Domain, Username and Password of Share.
void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share);
// Uses URL of Share; the server must answer a ping first.
void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share);

namespace vlk_macos {

// smbutil status, then smbutil view of the server.
void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share);
// Ping, then showmount -e.
void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share);

// "/name" of every "  Disk  " line of smbutil view's listing, in listing order.
QStringList SMBViewDiskShares(const QString& Output);
// The exported paths of showmount -e's listing, in listing order.
QStringList ShowmountExports(const QString& Output);

} // namespace vlk_macos

namespace vlk_linux {

inline const QString SmbClient = QStringLiteral("/usr/bin/smbclient");
inline const QString Showmount = QStringLiteral("/sbin/showmount");
// How long a server gets to answer before the tool is stopped.
constexpr int BrowseTimeoutMS = 10000;

// smbclient -L in its grepable form; user name and domain in an owner-only
// authentication file, the password in the tool's environment.
void GetSMBSharesOfServer(QString& Paths, TNetworkShare Share, int TimeoutMS = BrowseTimeoutMS);
// Ping, then showmount -e.
void GetNFSExportsOfServer(QString& Paths, TNetworkShare Share, int TimeoutMS = BrowseTimeoutMS);

// "/name" of every "Disk|name|comment" line, in listing order.
QStringList SmbClientDiskShares(const QString& Output);
// The exported paths of showmount -e's listing (paths padded to the longest one, then
// the client list, which has no blanks), in listing order.
QStringList ShowmountExports(const QString& Output);

} // namespace vlk_linux
