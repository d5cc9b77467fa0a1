/*
 * Gathers network facts from kernel tables under /proc and /sys, from getifaddrs and from nmcli,
 * and turns them into text or address lists. Folder and table paths are parameters, so the parsing
 * also works on files other than the live ones. The ARP functions read a table that the kernel
 * fills only as it deals with neighbours, which is why they can ping before reading it. An
 * unreadable table looks like an empty one, so a missing source ends in the same result as having
 * nothing to report.
 */
#include "support/linux/qnh_NetworkTools_linux.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/HostLookup.h"
#include "platform/ProcessRunner.h"
#include "support/qnh_NetworkTools.h"

using namespace qnh_NetworkToolsDetail;

namespace {

// These bits are tested against hexadecimal flag fields: an ARP entry with 0x6 is both complete
// (0x2) and permanent (0x4).
const unsigned ATF_COMPLETE = 0x2;
const unsigned ATF_PERMANENT = 0x4;
const unsigned RTF_UP_FLAG = 0x1;
const unsigned RTF_GATEWAY_FLAG = 0x2;
const unsigned IFF_LOOPBACK_FLAG = 0x8;

QString ReadText(const QString& Path)
{
  QFile F(Path);
  // A missing file reads as empty text, so callers need no error path of their own.
  if (!F.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(F.readAll());
}

// Rows of a /proc/net table without its header, split at white space.
QList<QStringList> TableRows(const QString& Path)
{
  QList<QStringList> Rows;
  const QStringList Lines = ReadText(Path).split(u'\n', Qt::SkipEmptyParts);
  for (int i = 1; i < Lines.size(); ++i) {
    const QStringList Fields = Lines[i].simplified().split(u' ', Qt::SkipEmptyParts);
    if (!Fields.isEmpty())
      Rows << Fields;
  }
  return Rows;
}

unsigned HexField(const QString& Text)
{
  // Takes the number with or without its prefix, "0x1003" or "1003"; text that is not hexadecimal
  // gives 0, so no flag counts as set.
  QString T = Text;
  if (T.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    T = T.mid(2);
  return T.toUInt(nullptr, 16);
}

struct TInterface
{
  QString Name;
  int Index = 0;
  unsigned Flags = 0;
};

// The interfaces of a sysfs net folder in index order, loopback left out.
QList<TInterface> Interfaces(const QString& NetFolder)
{
  QList<TInterface> List;
  const QStringList Names = QDir(NetFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
  for (const QString& Name : Names) {
    const QString Base = NetFolder + u'/' + Name + u'/';
    TInterface I;
    I.Name = Name;
    I.Flags = HexField(TrimBlanks(ReadText(Base + QStringLiteral("flags"))));
    I.Index = TrimBlanks(ReadText(Base + QStringLiteral("ifindex"))).toInt();
    if (I.Flags & IFF_LOOPBACK_FLAG)
      continue;
    List << I;
  }
  // An interface whose index cannot be read has index 0 and comes first; equal indexes keep the
  // order of the folder listing.
  std::stable_sort(List.begin(), List.end(),
                   [](const TInterface& A, const TInterface& B) { return A.Index < B.Index; });
  return List;
}

// The first IPv4 address of every interface that has one.
QMap<QString, QString> IPv4Addresses()
{
  QMap<QString, QString> Map;
  ifaddrs* List = nullptr;
  if (::getifaddrs(&List) != 0)
    return Map;
  for (ifaddrs* A = List; A; A = A->ifa_next) {
    // ifa_addr is null for an interface without an address, so it is tested before the family is
    // read.
    if (!A->ifa_addr || A->ifa_addr->sa_family != AF_INET || !A->ifa_name)
      continue;
    const QString Name = QString::fromLocal8Bit(A->ifa_name);
    // getifaddrs lists an interface once per address, and insert would overwrite the first one
    // with a later one.
    if (Map.contains(Name))
      continue;
    char Buf[INET_ADDRSTRLEN] = {};
    const auto* In = reinterpret_cast<const sockaddr_in*>(A->ifa_addr);
    if (inet_ntop(AF_INET, &In->sin_addr, Buf, sizeof(Buf)))
      Map.insert(Name, QString::fromLatin1(Buf));
  }
  ::freeifaddrs(List);
  return Map;
}

// nmcli in terse mode with untranslated output; empty when it is missing or NetworkManager is not running.
bool RunNmcli(const QStringList& Arguments, QList<QStringList>& Rows)
{
  // env sets the locale for nmcli alone. The output must stay untranslated because callers compare
  // it with fixed words such as "yes" and "loopback".
  const ProcessResult R = Processes().Run(
      QStringLiteral("/usr/bin/env"),
      QStringList{QStringLiteral("LC_ALL=C"), QStringLiteral("nmcli"), QStringLiteral("-t")} + Arguments, 30000);
  // Rows keeps its old content on failure; callers then fall back to another source or keep their
  // default text.
  if (!R.Success())
    return false;
  Rows.clear();
  for (const QString& Line : R.Output.split(u'\n', Qt::SkipEmptyParts))
    Rows << qnh_linux::SplitTerseLine(Line);
  return true;
}

bool PingHost(const QString& Host, int Count, int Timeout, bool Broadcast)
{
  Count = std::max(Count, 1);
  Timeout = std::max(Timeout, 1);
  QStringList Args{QStringLiteral("-c"), QString::number(Count), QStringLiteral("-w"), QString::number(Timeout),
                   QStringLiteral("-q")};
  if (Broadcast)
    Args << QStringLiteral("-b");
  // A host text never becomes an option.
  Args << QStringLiteral("--") << Host;
  // ping ends by itself after Timeout seconds because of -w. The runner's limit lies 2 seconds
  // later, so it only catches a ping that hangs: a Timeout of 1 gives 3000.
  const ProcessResult R = Processes().Run(QStringLiteral("/usr/bin/ping"), Args, (Timeout + 2) * 1000);
  // With both -c and -w, ping's exit code also reports failure when only some of the replies came,
  // so the output is judged instead.
  return PingAnswered(R.Output);
}

} // namespace

namespace qnh_linux {

// Colons separate fields and a backslash makes the next character literal: home:AA\:BB gives
// "home" and "AA:BB". The list starts with one empty field, so an empty line gives one field and a
// trailing colon adds an empty last one. A backslash at the very end is kept.
QStringList SplitTerseLine(const QString& Line)
{
  QStringList Fields{QString()};
  for (qsizetype i = 0; i < Line.size(); ++i) {
    const QChar C = Line.at(i);
    if (C == u'\\' && i + 1 < Line.size()) {
      Fields.last() += Line.at(++i);
    } else if (C == u':') {
      Fields << QString();
    } else if (C != u'\r') {
      Fields.last() += C;
    }
  }
  return Fields;
}

bool IsNetworkActive(const QString& NetFolder)
{
  // Interfaces() has already dropped loopback, which would otherwise be able to pass for a
  // connection.
  for (const TInterface& I : Interfaces(NetFolder)) {
    const QString Base = NetFolder + u'/' + I.Name + u'/';
    const QString State = TrimBlanks(ReadText(Base + QStringLiteral("operstate")));
    if (State == QLatin1String("up"))
      return true;
    // Some virtual links never report a state; an up interface with carrier counts for them.
    if (State == QLatin1String("unknown") && (I.Flags & IFF_UP) &&
        TrimBlanks(ReadText(Base + QStringLiteral("carrier"))) == QLatin1String("1"))
      return true;
  }
  return false;
}

QStringList BroadcastAddresses()
{
  QStringList Found;
  ifaddrs* List = nullptr;
  if (::getifaddrs(&List) != 0)
    return Found;
  for (ifaddrs* A = List; A; A = A->ifa_next) {
    // The broadcast address shares its storage with the peer address of point-to-point links, so
    // IFF_BROADCAST must be set before it may be read as one.
    if (!A->ifa_addr || A->ifa_addr->sa_family != AF_INET || !(A->ifa_flags & IFF_BROADCAST) ||
        !(A->ifa_flags & IFF_UP) || (A->ifa_flags & IFF_LOOPBACK) || !A->ifa_broadaddr)
      continue;
    // An address without a broadcast address reports itself there.
    const auto* In = reinterpret_cast<const sockaddr_in*>(A->ifa_broadaddr);
    if (In->sin_addr.s_addr == reinterpret_cast<const sockaddr_in*>(A->ifa_addr)->sin_addr.s_addr ||
        In->sin_addr.s_addr == 0)
      continue;
    char Buf[INET_ADDRSTRLEN] = {};
    // Several addresses in one network share a broadcast address, which is listed once.
    if (inet_ntop(AF_INET, &In->sin_addr, Buf, sizeof(Buf)) && !Found.contains(QLatin1String(Buf)))
      Found << QString::fromLatin1(Buf);
  }
  ::freeifaddrs(List);
  return Found;
}

bool Ping(const QString& Host, int Count, int Timeout)
{
  // iputils refuses a broadcast address without "-b".
  const QString H = TrimBlanks(Host);
  // The general broadcast address is named here because interfaces normally report the one of
  // their own network, such as 192.0.2.255.
  const bool Broadcast = H == QLatin1String("255.255.255.255") || BroadcastAddresses().contains(H);
  return PingHost(Host, Count, Timeout, Broadcast);
}

bool PingBroadcastAddress()
{
  // Stops at the first address that answers; a silent one costs about a second, since count and
  // timeout are both 1.
  for (const QString& Address : BroadcastAddresses())
    if (PingHost(Address, 1, 1, true))
      return true;
  return false;
}

void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing, const QString& ARPFile)
{
  // Set before anything can fail, so each early return and a search without a match leave
  // ZeroMACAddress as the result.
  MAC = QString::fromLatin1(ZeroMACAddress);
  QString Wanted = TrimBlanks(IP);
  if (Wanted.isEmpty())
    return;
  // The kernel's table holds addresses only: a server name stands for its first IPv4 address.
  if (!IsIPv4AddressText(Wanted)) {
    const std::optional<HostEntry> Host = HostLookups().Lookup(Wanted, [] { return false; });
    if (!Host || Host->Addresses.isEmpty())
      return;
    Wanted = Host->Addresses.first();
  }
  // The ping's result is ignored: trying to send is enough to make the kernel look up the
  // neighbour, even if the host does not answer pings.
  if (!SkipPing)
    qnh_linux::Ping(Wanted, 1, 1);
  for (const QStringList& Row : TableRows(ARPFile)) {
    // The columns used are 0 for the IP address, 2 for the flags and 3 for the hardware address,
    // so a row needs four fields.
    if (Row.size() < 4 || Row[0] != Wanted)
      continue;
    // An incomplete entry has no usable hardware address. The search goes on, as the same IP
    // address can be listed again for another device.
    if (!(HexField(Row[2]) & ATF_COMPLETE) || Row[3] == QLatin1String(ZeroMACAddress))
      continue;
    QStringList Parts;
    QString Normal;
    NormalizeMAC(Normal, Row[3], Parts);
    if (!Normal.isEmpty())
      MAC = Normal;
    return;
  }
}

void GetARPAddressList(QString& Addresses, bool OnlyResolved, const QString& ARPFile)
{
  Addresses.clear();
  // Answers to a broadcast ping bring neighbours into the table, so this must come before the
  // table is read.
  qnh_linux::PingBroadcastAddress();
  // The kernel's table carries no host names, so no entry counts as resolved.
  if (OnlyResolved)
    return;
  QStringList List;
  for (const QStringList& Row : TableRows(ARPFile)) {
    if (Row.size() < 4)
      continue;
    const unsigned Flags = HexField(Row[2]);
    // Keeps finished, learned entries only: permanent ones, the broadcast hardware address and
    // self-assigned 169.254 addresses are left out.
    if (!(Flags & ATF_COMPLETE) || (Flags & ATF_PERMANENT) ||
        Row[3].compare(QLatin1String("ff:ff:ff:ff:ff:ff"), Qt::CaseInsensitive) == 0 ||
        Row[0].startsWith(QLatin1String("169.254.")))
      continue;
    List << Row[0];
  }
  if (List.isEmpty())
    return;
  SortIPList(List);
  for (const QString& A : List)
    Addresses += A + u'\n';
}

void GetDefaultGatewayParts(QString& IP, QStringList& Parts, const QString& RouteFile)
{
  QString Best;
  quint64 BestMetric = 0;
  for (const QStringList& Row : TableRows(RouteFile)) {
    // A default route has an all-zero destination (column 1) and mask (column 7). Columns 2, 3 and
    // 6 hold the gateway, flags and metric.
    if (Row.size() < 8 || Row[1] != QLatin1String("00000000") || Row[7] != QLatin1String("00000000"))
      continue;
    const unsigned Flags = HexField(Row[3]);
    if (!(Flags & RTF_UP_FLAG) || !(Flags & RTF_GATEWAY_FLAG))
      continue;
    const quint64 Metric = Row[6].toULongLong();
    // The lowest metric wins and a tie keeps the earlier row: with metrics 600, 100 and 100 the
    // second row is taken.
    if (!Best.isEmpty() && Metric >= BestMetric)
      continue;
    // The kernel prints the address as a number in host byte order.
    in_addr Address{};
    // The number goes in without htonl, as its bytes in memory are already in network order: on a
    // little-endian machine 010200C0 is stored as C0 00 02 01, which is 192.0.2.1.
    Address.s_addr = static_cast<in_addr_t>(Row[2].toUInt(nullptr, 16));
    char Buf[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &Address, Buf, sizeof(Buf)))
      continue;
    Best = QString::fromLatin1(Buf);
    BestMetric = Metric;
  }
  // Best is still empty here when no row qualified.
  ExtractIPv4(IP, Best, Parts, false);
}

void GetDefaultGateway(QString& IP, const QString& RouteFile)
{
  QStringList Parts;
  qnh_linux::GetDefaultGatewayParts(IP, Parts, RouteFile);
}

void GetNetworkServiceList(QString& ServiceText, const QString& NetFolder)
{
  struct TService
  {
    QString Name, Device;
  };
  QList<TService> Services;
  QList<QStringList> Rows;
  // nmcli knows only the running system, so it is asked only for the live folder. For another
  // folder, or when nmcli fails, the folder's own interfaces are listed under their device names.
  if (NetFolder == SysClassNet && RunNmcli({QStringLiteral("-f"), QStringLiteral("DEVICE,TYPE,STATE,CONNECTION"),
                                            QStringLiteral("device"), QStringLiteral("status")},
                                           Rows)) {
    for (const QStringList& R : Rows) {
      if (R.size() < 4 || R[1] == QLatin1String("loopback"))
        continue;
      // A device without a connection has "--" or nothing in this field and is then listed under
      // its device name: eth0:ethernet:disconnected: gives the name eth0.
      const QString Connection = R[3] == QLatin1String("--") ? QString() : R[3];
      Services << TService{Connection.isEmpty() ? R[0] : Connection, R[0]};
    }
  } else {
    for (const TInterface& I : Interfaces(NetFolder))
      Services << TService{I.Name, I.Name};
  }
  // Addresses come from the running system whatever NetFolder is, and are matched by device name.
  // The status rests on them alone: a device without an IPv4 address is OFFLINE.
  const QMap<QString, QString> Addresses = IPv4Addresses();
  ServiceText.clear();
  for (const TService& S : Services) {
    const QString IP = Addresses.value(S.Device);
    ServiceText += QStringLiteral("Name: ") + S.Name + u'\n';
    ServiceText += QStringLiteral("Device: ") + S.Device + u'\n';
    ServiceText += QStringLiteral("IP: ") + (IP.isEmpty() ? QStringLiteral("N/A") : IP) + u'\n';
    ServiceText +=
        QStringLiteral("Status: ") + (IP.isEmpty() ? QStringLiteral("OFFLINE") : QStringLiteral("ONLINE")) + u'\n';
  }
}

void GetWiFiSSID(QString& SSID)
{
  // This text stays in place if nmcli fails or no active row has a name.
  SSID = wifi_nowificonnection();
  QList<QStringList> Rows;
  // With --rescan no, nmcli answers from the networks it already knows instead of waiting for a
  // scan.
  if (!RunNmcli({QStringLiteral("-f"), QStringLiteral("ACTIVE,SSID"), QStringLiteral("device"), QStringLiteral("wifi"),
                 QStringLiteral("list"), QStringLiteral("--rescan"), QStringLiteral("no")},
                Rows))
    return;
  for (const QStringList& R : Rows)
    if (R.size() >= 2 && R[0] == QLatin1String("yes") && !TrimBlanks(R[1]).isEmpty()) {
      SSID = TrimBlanks(R[1]);
      return;
    }
}

void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails)
{
  Text = wifi_nowifi();
  QList<QStringList> Rows;
  if (!RunNmcli({QStringLiteral("-f"), QStringLiteral("SSID,SIGNAL,CHAN,SECURITY"), QStringLiteral("device"),
                 QStringLiteral("wifi"), QStringLiteral("list")},
                Rows))
    return;
  QStringList Items;
  for (const QStringList& R : Rows) {
    if (R.size() < 4)
      continue;
    const QString SSID = TrimBlanks(R[0]);
    if (!WithDetails) {
      Items << SSID;
      continue;
    }
    // WPA2 and WPA3 contain "WPA" as well, so one test covers them.
    const bool Secure = R[3].contains(QLatin1String("WEP")) || R[3].contains(QLatin1String("WPA"));
    // A row Cafe:72:6:WPA2 becomes [Cafe],[72],[6],[...], where the last part is the text from
    // wifi_issecure().
    Items << u'[' + SSID + QStringLiteral("],[") + TrimBlanks(R[1]) + QStringLiteral("],[") + TrimBlanks(R[2]) +
                 QStringLiteral("],[") + (Secure ? wifi_issecure() : wifi_isnotsecure()) + u']';
  }
  // UniqueOnly has no effect on detailed lines, where two access points of one network can differ
  // in signal and channel.
  if (!Items.isEmpty())
    Text = SortedListText(Items, UniqueOnly && !WithDetails);
}

} // namespace qnh_linux
