/*
 * Reads, checks and rewrites IPv4 and MAC address texts, sends Wake-on-LAN packets, and answers
 * network queries by handing them to the qnh_linux functions. Two styles of reading sit side by
 * side: the validators go through ParseNetworkAddress and refuse what does not fit, while
 * ExtractIPv4 and NormalizeMAC fill gaps and give a usable text for most input. SortIPList runs
 * ExtractIPv4 twice, first for padded sort keys and then for plain texts. WakeOnLAN chains
 * MACBytes and MagicPacket before it opens a socket. Results mostly come back through reference
 * parameters, so it matters which of them are changed on failure.
 */
#include "support/qnh_NetworkTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/linux/qnh_NetworkTools_linux.h"

using namespace qnh_NetworkToolsDetail;

namespace {

// The English text is also the lookup key within this context, so rewording a message detaches it
// from its translations. The lookup runs on each call, so a translator installed later still takes
// effect.
QString Tr(const char* Text)
{
  return QCoreApplication::translate("qnh_networktools", Text);
}

// Reads Text as a decimal or hexadecimal number in 0..Largest; a digit run too long for
// any field fails here instead of overflowing.
bool ReadNumber(const QString& Text, int Base, qint64 Largest, qint64& Value)
{
  // An empty part, such as the second one in "1..2.3", is refused here rather than read as zero.
  if (Text.isEmpty() || Text.size() > 16)
    return false;
  bool Ok = false;
  const qint64 V = Text.toLongLong(&Ok, Base);
  if (!Ok || V < 0 || V > Largest)
    return false;
  // Value is written only on success; on failure the caller's variable keeps its old content.
  Value = V;
  return true;
}

} // namespace

// --- texts ---

QString validatehint_ipv4()
{
  return Tr("An IP address must consist of 4 numbers, from 0 to 255, separated by periods");
}
QString validatehint_ipv4_isreserverd()
{
  return Tr("The address entered is reserved for default route and cannot be used as an IP address for a network "
            "device");
}
QString validatehint_ipv4_broadcastaddress()
{
  return Tr("The address entered is the limited broadcast address and cannot be used as an IP address for a network "
            "device");
}
QString validatehint_ipv4_firstcannotbezero()
{
  return Tr("The first number of the IP address cannot be zero");
}
QString validatehint_ipv4_firstnumberlimitation()
{
  return Tr("The first number of the IP address cannot be in the 240...255 range");
}
QString validatehint_macaddress()
{
  return Tr("A MAC address consist of 6 hexadecimal numbers from 00 to FF, separated by colons");
}
QString validatehint_macaddress_isreserved()
{
  return Tr("The entered MAC address is reserved for unmappable devices and cannot be used");
}
QString validatehint_macaddress_isbroadcast()
{
  return Tr("The address entered is a broadcast address and cannot be used as a MAC address for a network device");
}
QString wifi_issecure()
{
  return Tr("SECURE");
}
QString wifi_isnotsecure()
{
  return Tr("OPEN");
}
QString wifi_nowifi()
{
  return Tr("(no WiFi networks found)");
}
QString wifi_nowificonnection()
{
  return Tr("(no WiFi connection)");
}

// --- helpers ---

QString qnh_NetworkToolsDetail::TrimBlanks(const QString& Text)
{
  // First and Last bound a half-open range. For a text of blanks alone they meet, and the result
  // is empty.
  qsizetype First = 0;
  qsizetype Last = Text.size();
  while (First < Last && Text.at(First).unicode() <= 0x20)
    ++First;
  while (Last > First && Text.at(Last - 1).unicode() <= 0x20)
    --Last;
  return Text.mid(First, Last - First);
}

// Stricter than NormalizeMAC: nothing is padded, cut or skipped, so "0:1B:63:84:45:E6" fails on
// its one-digit group. Bytes is left untouched when the result is false.
bool qnh_NetworkToolsDetail::MACBytes(const QString& Text, unsigned char Bytes[6])
{
  QString T = TrimBlanks(Text).toUpper();
  T.replace(u'-', u':').replace(u'_', u':').replace(u'.', u':');
  // isDigit also accepts digits of other scripts, so the 0x80 limit keeps only ASCII ones.
  for (const QChar C : T)
    if (!(C.isDigit() && C.unicode() < 0x80) && !(C >= u'A' && C <= u'F') && C != u':')
      return false;
  QStringList Pairs;
  const QStringList Groups = T.split(u':');
  if (Groups.size() == 1 && T.size() == 12) {
    for (int i = 0; i < 6; ++i)
      Pairs << T.mid(2 * i, 2);
  } else if (Groups.size() == 3 &&
             std::all_of(Groups.begin(), Groups.end(), [](const QString& G) { return G.size() == 4; })) {
    // "001B.6384.45E6" yields the pairs 00, 1B, 63, 84, 45, E6.
    for (const QString& G : Groups)
      Pairs << G.left(2) << G.mid(2);
  } else if (Groups.size() == 6 &&
             std::all_of(Groups.begin(), Groups.end(), [](const QString& G) { return G.size() == 2; })) {
    Pairs = Groups;
  } else {
    return false;
  }
  // The checks above leave exactly six pairs of hex digits, so the conversion needs no error flag.
  for (int i = 0; i < 6; ++i)
    Bytes[i] = static_cast<unsigned char>(Pairs[i].toUInt(nullptr, 16));
  return true;
}

bool qnh_NetworkToolsDetail::PingAnswered(const QString& Output)
{
  // Lower case lets one spelling of each phrase match. Both "100.0%" and "100%" are listed because
  // neither contains the other.
  const QString Out = Output.toLower();
  for (const char* Lost : {"100.0% packet loss", "100% packet loss", "100% loss", "unknown host", "cannot resolve"})
    if (Out.contains(QLatin1String(Lost)))
      return false;
  return !TrimBlanks(Out).isEmpty();
}

QString qnh_NetworkToolsDetail::SortedListText(QStringList Items, bool IgnoreDuplicates)
{
  // Entries equal but for case are ordered by exact comparison. This brings exact duplicates
  // together, which std::unique needs: "b", "B", "b" becomes "B", "b", "b" and then "B", "b".
  std::stable_sort(Items.begin(), Items.end(), [](const QString& A, const QString& B) {
    const int C = A.compare(B, Qt::CaseInsensitive);
    return C != 0 ? C < 0 : A < B;
  });
  if (IgnoreDuplicates)
    Items.erase(std::unique(Items.begin(), Items.end()), Items.end());
  QString Text;
  for (const QString& I : Items)
    Text += I + u'\n';
  return Text;
}

QByteArray qnh_NetworkToolsDetail::MagicPacket(const unsigned char Bytes[6])
{
  // Six 0xFF bytes, then the address sixteen times: 6 + 16 * 6 = 102 bytes.
  QByteArray Packet(6, char(0xFF));
  for (int i = 0; i < 16; ++i)
    Packet.append(reinterpret_cast<const char*>(Bytes), 6);
  return Packet;
}

// --- address parsing and validation ---

bool ParseNetworkAddress(const QString& Text, TNetworkAddressType Kind, TNetworkNumbers& Numbers)
{
  // Only ASCII letters are raised to upper case. Separators are unified per kind: a MAC may use
  // "-" or ".", but "_" is not converted here, unlike in MACBytes and NormalizeMAC.
  QString T;
  for (const QChar C : TrimBlanks(Text))
    T += (C >= u'a' && C <= u'z') ? QChar(C.unicode() - 32) : C;
  if (Kind == atIP6)
    T.replace(u'-', u':');
  else if (Kind == atMAC)
    T.replace(u'-', u':').replace(u'.', u':');

  const bool Hex = Kind != atIP4;
  QString Filtered;
  for (const QChar C : T) {
    const bool Digit = C >= u'0' && C <= u'9';
    const bool Allowed = Hex ? (Digit || C == u'-' || C == u':' || (C >= u'A' && C <= u'F')) : (Digit || C == u'.');
    if (Allowed)
      Filtered += C;
  }
  const QChar Separator = Hex ? u':' : u'.';
  const QStringList PartTexts = Filtered.split(Separator);
  // The lengths follow from digits plus separators: IPv4 from 4 + 3 to 12 + 3, IPv6 from 8 + 7 to
  // 32 + 7, MAC from 6 + 5 to 12 + 5. All eight IPv6 parts must be written out, as "::" leaves an
  // empty part that ReadNumber refuses.
  int MinLen = 7, MaxLen = 15, PartCount = 4, Largest = 255;
  if (Kind == atIP6) {
    MinLen = 15, MaxLen = 39, PartCount = 8, Largest = 65535;
  } else if (Kind == atMAC) {
    MinLen = 11, MaxLen = 17, PartCount = 6, Largest = 255;
  }
  if (Filtered.size() < MinLen || Filtered.size() > MaxLen || PartTexts.size() != PartCount)
    return false;
  // From here on Numbers is overwritten, so a part that fails below leaves it partly filled.
  // Callers must use it only after a true result.
  Numbers = TNetworkNumbers(PartCount, 0);
  for (int i = 0; i < PartCount; ++i) {
    qint64 V = 0;
    if (!ReadNumber(PartTexts[i], Hex ? 16 : 10, Largest, V))
      return false;
    Numbers[i] = static_cast<qint32>(V);
  }
  return true;
}

bool ValidateIPv4(QString& IP, QString& Hint, bool AllowSpecial, bool ZeroPad)
{
  TNetworkNumbers N;
  if (IP.isEmpty() || !ParseNetworkAddress(IP, atIP4, N)) {
    Hint = validatehint_ipv4();
    return false;
  }
  QStringList Parts;
  for (const qint32 V : N)
    Parts << (ZeroPad ? QString::asprintf("%.3d", V) : QString::number(V));
  Hint.clear();
  if (!AllowSpecial) {
    if (N == TNetworkNumbers{0, 0, 0, 0})
      Hint = validatehint_ipv4_isreserverd();
    else if (N == TNetworkNumbers{255, 255, 255, 255})
      Hint = validatehint_ipv4_broadcastaddress();
    else if (N[0] == 0)
      Hint = validatehint_ipv4_firstcannotbezero();
    else if (N[0] >= 240)
      Hint = validatehint_ipv4_firstnumberlimitation();
  }
  if (!Hint.isEmpty())
    return false;
  IP = Parts.join(u'.');
  return true;
}

bool ValidateMAC(QString& MAC, QString& Hint, bool AllowSpecial, bool ZeroPad)
{
  TNetworkNumbers N;
  if (MAC.isEmpty() || !ParseNetworkAddress(MAC, atMAC, N)) {
    Hint = validatehint_macaddress();
    return false;
  }
  QStringList Parts;
  // "0:1b:63:84:45:e6" becomes "00:1B:63:84:45:E6" with ZeroPad and "0:1B:63:84:45:E6" without.
  for (const qint32 V : N)
    Parts << (ZeroPad ? QString::asprintf("%.2X", V) : QString::asprintf("%X", V));
  Hint.clear();
  if (!AllowSpecial) {
    if (std::all_of(N.begin(), N.end(), [](qint32 V) { return V == 0; }))
      Hint = validatehint_macaddress_isreserved();
    else if (std::all_of(N.begin(), N.end(), [](qint32 V) { return V == 255; }))
      Hint = validatehint_macaddress_isbroadcast();
  }
  if (!Hint.isEmpty())
    return false;
  MAC = Parts.join(u':');
  return true;
}

void ExtractIPv4(QString& IP, const QString& Text, QStringList& Parts, bool ZeroPad)
{
  // Each part starts as "0" and digits are appended, so "10" is collected as "010" and still reads
  // as 10, while a part without digits counts as 0.
  Parts = QStringList(4, QStringLiteral("0"));
  int Dots = 0;
  bool LastPartBegun = false;
  for (const QChar C : Text) {
    if (C >= u'0' && C <= u'9') {
      // Further dots keep raising Dots, so this guard keeps the index within the four parts. Such
      // a text is rejected afterwards because Dots is no longer 3.
      if (Dots < 4)
        Parts[Dots] += C;
      if (Dots == 3)
        LastPartBegun = true;
    } else if (C == u'.') {
      ++Dots;
    } else if (LastPartBegun) {
      // "10.0.0.1/24" is 10.0.0.1: the address ends with its last digit.
      break;
    }
  }
  bool Valid = Dots == 3;
  if (Valid) {
    for (QString& P : Parts) {
      qint64 V = 0;
      if (!ReadNumber(P, 10, 255, V)) {
        Valid = false;
        break;
      }
      P = ZeroPad ? QString::asprintf("%.3d", int(V)) : QString::number(V);
    }
  }
  if (!Valid)
    Parts = QStringList(4, QStringLiteral("0"));
  IP = Parts.join(u'.');
}

void NormalizeMAC(QString& MAC, const QString& Text, QStringList& Parts)
{
  // MAC is cleared before Text is read, so the two must not be the same object.
  MAC.clear();
  Parts = QStringList(6, QString());
  QString T = TrimBlanks(Text).toUpper();
  T.replace(u'-', u':').replace(u'_', u':').replace(u'.', u':');
  QString Kept;
  for (const QChar C : T)
    if ((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || C == u':')
      Kept += C;
  QStringList Split = Kept.split(u':');
  if (Split.size() == 1 && Kept.size() == 12) {
    // Twelve digits in a row are six pairs.
    Split.clear();
    for (int i = 0; i < 6; ++i)
      Split << Kept.mid(2 * i, 2);
  } else if (Split.size() == 3 &&
             std::all_of(Split.begin(), Split.end(), [](const QString& G) { return G.size() == 4; })) {
    // The dotted form 001b.6384.45e6 is three groups of two pairs.
    QStringList Pairs;
    for (const QString& G : Split)
      Pairs << G.left(2) << G.mid(2);
    Split = Pairs;
  }
  // Too many parts to choose from: the caller gets them unpadded in Parts, with MAC empty as the
  // sign of failure.
  if (Split.size() > 6) {
    Parts = Split;
    return;
  }
  // Missing parts are added in front, so "1:2:3" becomes 00:00:00:01:02:03 and an empty text
  // becomes the all-zero address.
  while (Split.size() < 6)
    Split.prepend(QStringLiteral("00"));
  for (QString& P : Split) {
    if (P.isEmpty())
      P = QStringLiteral("00");
    else if (P.size() == 1)
      P.prepend(u'0');
    else if (P.size() > 2)
      P.truncate(2);
  }
  Parts = Split;
  MAC = Split.join(u':');
}

void SortIPList(QStringList& List)
{
  // Zero-padded parts make text order numeric order, and two spellings of one address meet.
  QStringList Padded;
  QStringList Parts;
  QString IP;
  for (const QString& Line : List) {
    ExtractIPv4(IP, Line, Parts, true);
    Padded << IP;
  }
  std::sort(Padded.begin(), Padded.end());
  Padded.erase(std::unique(Padded.begin(), Padded.end()), Padded.end());
  List.clear();
  for (const QString& P : Padded) {
    ExtractIPv4(IP, P, Parts, false);
    List << IP;
  }
}

// --- reachability, ARP and gateway ---

bool IsNetworkActive()
{
  return qnh_linux::IsNetworkActive();
}
bool Ping(const QString& Host, int Count, int Timeout)
{
  return qnh_linux::Ping(Host, Count, Timeout);
}
bool PingBroadcastAddress()
{
  return qnh_linux::PingBroadcastAddress();
}
void GetMACAddress(QString& MAC, const QString& IP, bool SkipPing)
{
  qnh_linux::GetMACAddress(MAC, IP, SkipPing);
}
void GetARPAddressList(QString& Addresses, bool OnlyResolved)
{
  qnh_linux::GetARPAddressList(Addresses, OnlyResolved);
}
void GetDefaultGateway(QString& IP)
{
  qnh_linux::GetDefaultGateway(IP);
}
void GetDefaultGatewayParts(QString& IP, QStringList& Parts)
{
  qnh_linux::GetDefaultGatewayParts(IP, Parts);
}

bool WakeOnLAN(const QString& MAC, const QString& BroadcastIP, int Port)
{
  unsigned char Bytes[6];
  if (!MACBytes(MAC, Bytes))
    return false;
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(static_cast<uint16_t>(Port & 0xFFFF));
  // inet_pton wants a plain dotted IPv4 address; host names fail here, before a socket exists that
  // would need closing.
  if (inet_pton(AF_INET, TrimBlanks(BroadcastIP).toLatin1().constData(), &To.sin_addr) != 1)
    return false;
  const QByteArray Packet = MagicPacket(Bytes);
  const int Socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (Socket < 0)
    return false;
  const int On = 1;
  // Without SO_BROADCAST the system refuses to send to a broadcast address.
  if (::setsockopt(Socket, SOL_SOCKET, SO_BROADCAST, &On, sizeof(On)) != 0) {
    ::close(Socket);
    return false;
  }
  bool Sent = false;
  // Stops at the first complete send, after three tries at most. True means the packet was handed
  // to the network, not that a device woke up.
  for (int Try = 0; Try < 3 && !Sent; ++Try)
    Sent = ::sendto(Socket, Packet.constData(), size_t(Packet.size()), 0, reinterpret_cast<const sockaddr*>(&To),
                    sizeof(To)) == Packet.size();
  ::close(Socket);
  return Sent;
}

// --- network services, Wi-Fi, Dropbox folder and service names ---

void GetNetworkServiceList(QString& ServiceText)
{
  qnh_linux::GetNetworkServiceList(ServiceText);
}
void GetWiFiSSID(QString& SSID)
{
  qnh_linux::GetWiFiSSID(SSID);
}
void ListWiFiNetworks(QString& Text, bool UniqueOnly, bool WithDetails)
{
  qnh_linux::ListWiFiNetworks(Text, UniqueOnly, WithDetails);
}

int WiFiSignalQuality(int RSSI, int Scale)
{
  if (RSSI <= -110)
    return 0;
  if (RSSI >= -55)
    return Scale;
  // Linear between the two limits and cut to a whole number: RSSI -80 with Scale 100 gives 30 *
  // 100 / 55 = 54.
  return static_cast<int>((double(RSSI) + 110.0) * double(Scale) / 55.0);
}

void GetDropboxFolder(QString& Folder)
{
  Folder.clear();
  QFile F(QDir::homePath() + QStringLiteral("/.dropbox/info.json"));
  if (!F.exists() || !F.open(QIODevice::ReadOnly))
    return;
  const QJsonDocument Doc = QJsonDocument::fromJson(F.readAll());
  if (!Doc.isObject())
    return;
  // A missing account or path passes through as an empty object or undefined value and ends as an
  // empty text, which makes the business account the fallback.
  auto PathOf = [&](const char* Account) {
    const QJsonValue V = Doc.object().value(QLatin1String(Account)).toObject().value(QLatin1String("path"));
    if (V.isString())
      return V.toString();
    if (V.isDouble())
      return QString::number(V.toDouble());
    if (V.isBool())
      return QString::fromLatin1(V.toBool() ? "true" : "false");
    return QString();
  };
  Folder = PathOf("personal");
  if (Folder.isEmpty())
    Folder = PathOf("business");
  // The slash is added only to a path that was found, so an empty Folder still means none.
  if (!Folder.isEmpty())
    Folder += u'/';
}

void StripServiceSuffixes(QString& Name, const QString& Text)
{
  // One pattern object per thread: the status thread strips names while others may too.
  thread_local const QRegularExpression Label(QStringLiteral("\\._[a-z]+"));
  // Every matching label is removed, wherever it stands: "Printer._ipp._tcp.local" becomes
  // "Printer.local".
  Name = Text;
  Name.remove(Label);
}
