/*
 * Answers network questions by running command line tools and cutting up the text they print. The
 * ARP queries depend on the system's address cache, so they can ping first to get it filled. Only
 * the service list and the Wi-Fi queries check that a tool succeeded; the others judge by its
 * output alone. Several queries store a fallback before they run anything, so an early return
 * still leaves a defined answer.
 */
#include "support/macos/qnh_NetworkTools_macos.h"

#include "platform/ProcessRunner.h"
#include "support/qnh_NetworkTools.h"

using namespace qnh_NetworkToolsDetail;

namespace {

// For commands that need a pipe. The shell interprets the whole line, so callers pass fixed text
// only; values such as host names go through Run as separate arguments.
ProcessResult Shell(const QString& CommandLine)
{
  return Processes().Run(QStringLiteral("sh"), {QStringLiteral("-c"), CommandLine});
}

QStringList Lines(const QString& Text)
{
  QStringList L = Text.split(u'\n');
  for (QString& Line : L)
    if (Line.endsWith(u'\r'))
      Line.chop(1);
  // Runs after the carriage returns are gone, so a last line holding only one counts as empty too.
  // Empty lines in the middle stay, and empty text gives an empty list.
  while (!L.isEmpty() && L.last().isEmpty())
    L.removeLast();
  return L;
}

// The text between the first "(" and the next ")"; empty without them.
QString InParentheses(const QString& Line)
{
  const qsizetype Open = Line.indexOf(u'(');
  if (Open < 0)
    return QString();
  const qsizetype Close = Line.indexOf(u')', Open + 1);
  if (Close < 0)
    return QString();
  return Line.mid(Open + 1, Close - Open - 1);
}

} // namespace

namespace qnh_macos {

bool IsNetworkActive()
{
  // An interface that is down prints "status: inactive", which this pattern does not match.
  return !TrimBlanks(Shell(QStringLiteral("ifconfig | grep -m 1 \"status: active\"")).Output).isEmpty();
}

bool Ping(const QString& Host, int Count, int Timeout)
{
  // Each option and its value travel as one argument, such as "-c 3". In the macOS ping, -t limits
  // the whole run in seconds; it is not the time to live.
  const ProcessResult R = Processes().Run(
      QStringLiteral("/sbin/ping"), {QStringLiteral("-c ") + QString::number(Count),
                                     QStringLiteral("-t ") + QString::number(Timeout), QStringLiteral("-q"), Host});
  return PingAnswered(R.Output);
}

bool PingBroadcastAddress()
{
  const QString Out = Shell(QStringLiteral("ifconfig | grep broadcast")).Output;
  const qsizetype At = Out.indexOf(QLatin1String("broadcast"));
  if (At < 0)
    return false;
  const QString Rest = TrimBlanks(Out.mid(At + 10));
  if (Rest.isEmpty())
    return false;
  for (const QString& Line : Lines(Rest))
    if (qnh_macos::Ping(Line, 1, 1))
      return true;
  return false;
}

void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing)
{
  // The zero address stands for "not found" and survives each early return below.
  MAC = QString::fromLatin1(ZeroMACAddress);
  // The ping makes the system look up the hardware address. Its result is ignored, since a host
  // may ignore pings and still have an ARP entry.
  if (!SkipPing)
    qnh_macos::Ping(IP, 1, 1);
  const QString Out = Processes().Run(QStringLiteral("/usr/sbin/arp"), {QStringLiteral("-a")}).Output;
  // Only the entry of exactly this address: 192.168.1.10 is no answer for 192.168.1.1.
  QStringList Kept;
  for (const QString& Line : Lines(Out))
    if (!IP.isEmpty() && InParentheses(Line) == IP && !Line.contains(QLatin1String("(incomplete)")))
      Kept << Line;
  const QString Answer = Kept.join(u'\n');
  if (Answer.isEmpty() || Answer.contains(QLatin1String("--")))
    return;
  const qsizetype At = Answer.indexOf(QLatin1String(") at "));
  if (At < 0)
    return;
  const qsizetype On = Answer.indexOf(QLatin1String(" on "), At + 5);
  if (On < 0 || On <= At + 5)
    return;
  QStringList Parts;
  QString Normal;
  NormalizeMAC(Normal, Answer.mid(At + 5, On - At - 5).toUpper(), Parts);
  if (!Normal.isEmpty())
    MAC = Normal;
}

void GetARPAddressList(QString& Addresses, bool OnlyResolved)
{
  Addresses.clear();
  // Neighbours that answer the broadcast get into the ARP cache before it is listed.
  qnh_macos::PingBroadcastAddress();
  const QString Out = Processes().Run(QStringLiteral("/usr/sbin/arp"), {QStringLiteral("-an")}).Output.toUpper();
  QStringList List;
  for (const QString& Line : Lines(Out)) {
    if (OnlyResolved && Line.contains(u'?'))
      continue;
    // Skips permanent and unanswered entries, the broadcast hardware address and link-local
    // 169.254 addresses. The patterns are in capitals because the output was converted to capitals
    // above.
    if (Line.contains(QLatin1String(" PERMANENT ")) || Line.contains(QLatin1String("(INCOMPLETE)")) ||
        Line.contains(QLatin1String("FF:FF:FF:FF:FF:FF")) || Line.contains(QLatin1String("(169.254")))
      continue;
    const QString Address = InParentheses(Line);
    if (!Address.isEmpty())
      List << Address;
  }
  if (List.isEmpty())
    return;
  SortIPList(List);
  for (const QString& A : List)
    Addresses += A + u'\n';
}

void GetDefaultGatewayParts(QString& IP, QStringList& Parts)
{
  // With -n route prints the gateway as a number, not a host name, so there is an IPv4 address to
  // extract.
  ExtractIPv4(IP, Shell(QStringLiteral("route -n get default | grep gateway")).Output, Parts, false);
}

void GetDefaultGateway(QString& IP)
{
  QStringList Parts;
  qnh_macos::GetDefaultGatewayParts(IP, Parts);
}

// Joins two reports by device name: networksetup lists the services, and scutil tells which
// devices have an IPv4 address. A service counts as online only when its device has one.
void GetNetworkServiceList(QString& ServiceText)
{
  ServiceText.clear();
  const ProcessResult Order =
      Processes().Run(QStringLiteral("/usr/sbin/networksetup"), {QStringLiteral("-listnetworkserviceorder")});
  if (!Order.Success() || Order.Output.isEmpty())
    return;

  // device=address lines from the IPv4 part of scutil's report.
  QStringList AddressList;
  const QString Nwi = Processes().Run(QStringLiteral("/usr/sbin/scutil"), {QStringLiteral("--nwi")}).Output;
  const qsizetype V6 = Nwi.indexOf(QLatin1String("IPv6 network"));
  // Cutting at the IPv6 heading also keeps "::" inside IPv6 addresses away from the replacement
  // below. Without that heading the address list stays empty and each service is shown as offline.
  if (V6 >= 0) {
    QStringList L = Lines(Nwi.left(V6));
    while (!L.isEmpty() && !L.first().contains(QLatin1String("flags")))
      L.removeFirst();
    // The REACH summary contains "flags" as well and would upset the pairing below.
    L.removeIf([](const QString& Line) {
      return Line.isEmpty() || Line.contains(QLatin1String("REACH")) || Line.contains(QLatin1String("reach"));
    });
    QString Joined = L.join(u'\n');
    // Each step joins a "flags" with the next "address" after it, so the text shrinks every
    // time; an "address" before any "flags" is left as it stands.
    for (;;) {
      const qsizetype Flags = Joined.indexOf(QLatin1String("flags"));
      const qsizetype Address = Flags < 0 ? -1 : Joined.indexOf(QLatin1String("address"), Flags + 5);
      if (Address < 0)
        break;
      Joined = Joined.left(Flags) + Joined.mid(Address + 7 + 1);
    }
    Joined.remove(u' ');
    Joined.replace(QLatin1String("::"), QLatin1String("="));
    AddressList = Lines(Joined);
  }
  const QString AddressText = AddressList.join(u'\n');

  QStringList Services;
  for (QString Line : Lines(Order.Output)) {
    if (!Line.contains(QLatin1String("(Hardware Port:")))
      continue;
    const qsizetype D = Line.indexOf(QLatin1String(", Device: "));
    QString Device = D >= 0 ? Line.mid(D + 10) : QString();
    // Drops the closing parenthesis of the line; an empty text stays empty.
    Device.chop(1);
    QString Address = QStringLiteral("N/A");
    // The "=" ends the name, so en1 does not match the line of en10.
    const QString Key = Device + u'=';
    for (const QString& A : AddressList)
      if (A.contains(Key)) {
        Address = A.mid(A.indexOf(u'=') + 1);
        break;
      }
    // A service without a device has the bare key "=", which would match any address line, hence
    // the check for an empty name.
    if (!Device.isEmpty() && AddressText.contains(Key))
      Line += QStringLiteral(", IP: ") + Address + QStringLiteral(", Status: ONLINE");
    else
      Line += QStringLiteral(", IP: N/A, Status: OFFLINE");
    Services << Line;
  }
  QString Text;
  for (const QString& S : Services)
    Text += S + u'\n';
  // One left-to-right pass; at each place the first pattern that matches wins.
  for (qsizetype i = 0; i < Text.size();) {
    if (Text.mid(i, 2) == QLatin1String(", ")) {
      ServiceText += u'\n';
      i += 2;
    } else if (Text.at(i) == u'(' || Text.at(i) == u')') {
      ++i;
    } else if (Text.mid(i, 13) == QLatin1String("Hardware Port")) {
      ServiceText += QLatin1String("Name");
      i += 13;
    } else {
      ServiceText += Text.at(i++);
    }
  }
}

void GetWiFiSSID(QString& SSID)
{
  SSID = wifi_nowificonnection();
  const ProcessResult R = Processes().Run(AirportTool, {QStringLiteral("-I")});
  if (!R.Success() || R.Output.isEmpty())
    return;
  QStringList Kept;
  for (const QString& Line : Lines(R.Output))
    if (Line.contains(QLatin1String(" SSID:")))
      Kept << Line;
  const QString Text = Kept.join(u'\n');
  const qsizetype At = Text.indexOf(QLatin1String("SSID:"));
  if (!Text.contains(QLatin1String(" SSID:")) || At < 0)
    return;
  SSID = TrimBlanks(Text.mid(At + 6));
}

void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails)
{
  Text = wifi_nowifi();
  const ProcessResult R = Processes().Run(AirportTool, {QStringLiteral("-s")});
  if (!R.Success() || TrimBlanks(R.Output).isEmpty())
    return;
  QStringList L = Lines(R.Output);
  // Column starts from the header; a missing column leaves the list empty.
  const QString Header = L.takeFirst();
  const qsizetype B = Header.indexOf(QLatin1String(" BSSID "));
  const qsizetype Rs = Header.indexOf(QLatin1String(" RSSI "));
  const qsizetype C = Header.indexOf(QLatin1String(" CHANNEL "));
  const qsizetype S = Header.indexOf(QLatin1String(" SECURITY "));
  // The order check matters because a negative length would make mid take the rest of the line.
  if (B < 0 || Rs < 0 || C < 0 || S < 0 || C < Rs)
    return;
  QStringList Items;
  for (const QString& Line : L) {
    if (TrimBlanks(Line).isEmpty())
      continue;
    // Cutting by column instead of at blanks keeps network names that contain blanks whole.
    const QString SSID = TrimBlanks(Line.left(B));
    if (!WithDetails) {
      Items << SSID;
      continue;
    }
    const QString Security = Line.mid(S);
    // "WPA" also covers WPA2 and WPA3.
    const bool Secure = Security.contains(QLatin1String("WEP")) || Security.contains(QLatin1String("WPA"));
    Items << u'[' + SSID + QStringLiteral("],[") + TrimBlanks(Line.mid(Rs, C - Rs)) + QStringLiteral("],[") +
                 TrimBlanks(Line.mid(C, 7)) + QStringLiteral("],[") + (Secure ? wifi_issecure() : wifi_isnotsecure()) +
                 u']';
  }
  if (!Items.isEmpty())
    Text = SortedListText(Items, UniqueOnly && !WithDetails);
}

} // namespace qnh_macos
