/*
 * Checks the address helpers with tables of input and expected result, and the Wake-on-LAN sender
 * with a real UDP socket on the loopback address. Output variables often start with leftover text
 * such as "stale", so that a helper which forgets to write its result is noticed. The socket tests
 * take a free port from UdpReceiver, hand it to WakeOnLAN and then look at what arrived. The
 * Dropbox test writes its info file into a temporary home folder before each lookup.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "support/qnh_NetworkTools.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& S, std::ostream* Os)
{
  *Os << '"' << S.toStdString() << '"';
}

namespace {

struct ExtractCase
{
  const char* Text;
  bool ZeroPad;
  const char* IP;
};

TEST(qnh_NetworkTools_ExtractIPv4, Table)
{
  // An empty group counts as 0, so "1..2.3" becomes 1.0.2.3. Three or five groups, a number above
  // 255 or one too long for an integer give the zero address. Text after a complete address is
  // ignored if it does not continue the dotted form. The last row asks for padding, yet the
  // fallback stays 0.0.0.0.
  const ExtractCase Cases[] = {
      {"    gateway: 192.168.1.1\n", false, "192.168.1.1"},
      {"1..2.3", false, "1.0.2.3"},
      {"192.168.1", false, "0.0.0.0"},
      {"192.168.1.256", false, "0.0.0.0"},
      {"1.2.3.4.5", false, "0.0.0.0"},
      {"10.0.0.1/24", false, "10.0.0.1"},
      {"1.2.3.4 and 5", false, "1.2.3.4"},
      {"192.168.1.5", true, "192.168.001.005"},
      {"010.000.000.001", false, "10.0.0.1"},
      {"", false, "0.0.0.0"},
      {"1.2.3.99999999999999999999999999", false, "0.0.0.0"},
      {"99999999999999999999.1.1.1", true, "0.0.0.0"},
  };
  for (const ExtractCase& C : Cases) {
    QString IP;
    QStringList Parts;
    ExtractIPv4(IP, QString::fromUtf8(C.Text), Parts, C.ZeroPad);
    EXPECT_EQ(IP, QString::fromUtf8(C.IP)) << C.Text;
    // Parts carries the same form as the text, padding included.
    EXPECT_EQ(Parts.join(u'.'), IP) << C.Text;
  }
  QString IP;
  QStringList Parts;
  ExtractIPv4(IP, "192.168.1.5", Parts, true);
  EXPECT_EQ(Parts, (QStringList{"192", "168", "001", "005"}));
}

TEST(qnh_NetworkTools_NormalizeMAC, Table)
{
  // Missing groups are filled with zeros on the left: "1:2:3" becomes 00:00:00:01:02:03. Single
  // digits get a leading zero, and an overlong group keeps its first two digits, so "aaa" becomes
  // AA. Seven groups are too many and empty the result.
  const std::pair<const char*, const char*> Cases[] = {
      {"aa-bb-cc-dd-ee-ff", "AA:BB:CC:DD:EE:FF"},
      {"0:1b:63:84:45:e6", "00:1B:63:84:45:E6"},
      {"1:2:3", "00:00:00:01:02:03"},
      {"", "00:00:00:00:00:00"},
      {"001b638445e6", "00:1B:63:84:45:E6"},
      {"001b.6384.45e6", "00:1B:63:84:45:E6"},
      {" aa_bb_cc_dd_ee_ff ", "AA:BB:CC:DD:EE:FF"},
      {"aaa:b:c:d:e:f", "AA:0B:0C:0D:0E:0F"},
      {"1:2:3:4:5:6:7", ""},
  };
  for (const auto& [Text, Expected] : Cases) {
    QString MAC = "unchanged";
    QStringList Parts;
    NormalizeMAC(MAC, QString::fromUtf8(Text), Parts);
    EXPECT_EQ(MAC, QString::fromUtf8(Expected)) << Text;
  }
  QString MAC;
  QStringList Parts;
  NormalizeMAC(MAC, "1:2:3:4:5:6:7", Parts);
  // Although the MAC comes out empty, the parts hold the groups as they were split, without
  // padding.
  EXPECT_EQ(Parts, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST(qnh_NetworkTools_SortIPList, NumericOrderWithoutDuplicates)
{
  QStringList List{"10.0.0.10", "10.0.0.2", "10.0.0.2", "x", "010.000.000.002", "9.255.255.255"};
  SortIPList(List);
  EXPECT_EQ(List, (QStringList{"0.0.0.0", "9.255.255.255", "10.0.0.2", "10.0.0.10"}));
}

struct ParseCase
{
  const char* Text;
  TNetworkAddressType Kind;
  bool Valid;
};

TEST(qnh_NetworkTools_ParseNetworkAddress, Table)
{
  // Stricter than ExtractIPv4: the number of groups must fit the kind exactly, and the short form
  // "::" is refused. MAC and IPv6 groups are hexadecimal, so 100 is 256 and exceeds a byte, and
  // 10000 is 65536 and exceeds 16 bits. White space around the text is accepted. A group with too
  // many digits fails even if its value, here 4, would fit.
  const ParseCase Cases[] = {
      {"00-1b-63-84-45-e6", atMAC, true},
      {"001b.6384.45e6", atMAC, false},
      {"00:1b:63:84:45:e6:77", atMAC, false},
      {"00:1b:63:84:45:100", atMAC, false},
      {"fe80::1", atIP6, false},
      {"0:0:0:0:0:0:0:1", atIP6, true},
      {"ffff:0:0:0:0:0:0:10000", atIP6, false},
      {"192.168.1.1", atIP4, true},
      {"192.168.1.", atIP4, false},
      {" 10.0.0.255\t", atIP4, true},
      {"1.2.3.256", atIP4, false},
      {"1.2.3.4.5", atIP4, false},
      {"1.2.3.0000000000004", atIP4, false},
  };
  for (const ParseCase& C : Cases) {
    TNetworkNumbers N;
    EXPECT_EQ(ParseNetworkAddress(C.Text, C.Kind, N), C.Valid) << C.Text;
  }
  TNetworkNumbers N;
  ASSERT_TRUE(ParseNetworkAddress("00-1b-63-84-45-e6", atMAC, N));
  EXPECT_EQ(N, (TNetworkNumbers{0, 0x1b, 0x63, 0x84, 0x45, 0xe6}));
  // A bad part stops the reading; the parts before it stay read.
  EXPECT_FALSE(ParseNetworkAddress("10.20.300.4", atIP4, N));
  // N held six MAC numbers before this call; it now has four, with zeros from the bad part 300
  // onwards.
  EXPECT_EQ(N, (TNetworkNumbers{10, 20, 0, 0}));
}

struct ValidateCase
{
  const char* Text;
  bool AllowSpecial;
  bool ZeroPad;
  bool Valid;
  const char* Result; // the rewritten text, or the expected hint
};

TEST(qnh_NetworkTools_Validate, IPv4Table)
{
  const ValidateCase Cases[] = {
      {"0.0.0.0", false, false, false, "reserved for default route"},
      {"0.0.0.0", false, true, false, "reserved for default route"},
      {"255.255.255.255", false, false, false, "limited broadcast"},
      {"0.1.2.3", false, false, false, "cannot be zero"},
      {"240.0.0.1", false, false, false, "240...255"},
      {"0.0.0.0", true, false, true, "0.0.0.0"},
      {"255.255.255.255", true, false, true, "255.255.255.255"},
      {"0.1.2.3", true, false, true, "0.1.2.3"},
      {"240.0.0.1", true, false, true, "240.0.0.1"},
      {"10.0.0.1", false, true, true, "010.000.000.001"},
      {"010.000.000.001", false, false, true, "10.0.0.1"},
      {"", false, false, false, "4 numbers"},
      {"10.0.0", false, false, false, "4 numbers"},
  };
  for (const ValidateCase& C : Cases) {
    QString IP = C.Text;
    QString Hint = "stale";
    EXPECT_EQ(ValidateIPv4(IP, Hint, C.AllowSpecial, C.ZeroPad), C.Valid) << C.Text;
    if (C.Valid) {
      EXPECT_EQ(IP, C.Result) << C.Text;
      // Success must also clear a hint left from an earlier check.
      EXPECT_TRUE(Hint.isEmpty()) << C.Text;
    } else {
      // Rejected input stays as it was typed, so the caller still has the text to correct.
      EXPECT_EQ(IP, C.Text) << C.Text;
      EXPECT_TRUE(Hint.contains(C.Result)) << C.Text << " " << qPrintable(Hint);
    }
  }
}

TEST(qnh_NetworkTools_Validate, MACTable)
{
  // Without ZeroPad a valid MAC loses its leading zeros: 0a becomes A. Both the all-zero and the
  // broadcast address are refused unless special ones are allowed.
  const ValidateCase Cases[] = {
      {"00:00:00:00:00:00", false, false, false, "reserved for unmappable"},
      {"00:00:00:00:00:00", false, true, false, "reserved for unmappable"},
      {"ff-ff-ff-ff-ff-ff", false, false, false, "broadcast address"},
      {"0a:0b:0c:0d:0e:0f", false, false, true, "A:B:C:D:E:F"},
      {"0a:0b:0c:0d:0e:0f", false, true, true, "0A:0B:0C:0D:0E:0F"},
      {"00:00:00:00:00:00", true, true, true, "00:00:00:00:00:00"},
      {"00:11:22", false, false, false, "6 hexadecimal numbers"},
  };
  for (const ValidateCase& C : Cases) {
    QString MAC = C.Text;
    QString Hint;
    EXPECT_EQ(ValidateMAC(MAC, Hint, C.AllowSpecial, C.ZeroPad), C.Valid) << C.Text;
    if (C.Valid)
      EXPECT_EQ(MAC, C.Result) << C.Text;
    else {
      EXPECT_EQ(MAC, C.Text) << C.Text;
      EXPECT_TRUE(Hint.contains(C.Result)) << C.Text << " " << qPrintable(Hint);
    }
  }
}

TEST(qnh_NetworkTools_WakeOnLAN, MACReading)
{
  // Five notations, with colons, hyphens, underscores, dots or no separator, must lead to the same
  // six bytes.
  const std::pair<const char*, const char*> Good[] = {
      {"00:11:22:33:44:55", "001122334455"}, {"00-11-22-33-44-55", "001122334455"},
      {"00_11_22_33_44_55", "001122334455"}, {"0011.2233.4455", "001122334455"},
      {"001122334455", "001122334455"},
  };
  for (const auto& [Text, Hex] : Good) {
    unsigned char B[6] = {};
    ASSERT_TRUE(qnh_NetworkToolsDetail::MACBytes(Text, B)) << Text;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(B), 6).toHex(), QByteArray(Hex)) << Text;
  }
  // Nothing is filled in here: "0:1b:63:84:45:e6", which NormalizeMAC completes, is refused, as
  // are spaces between the groups.
  for (const char* Bad : {"00:11:22", "", "00:11:22:33:44:5G", "00:11:22:33:44:55:66", "0011223344", "00::22:33:44:55",
                          "00 11 22 33 44 55", "0:1b:63:84:45:e6", "00:11:22:33:44:5", "00-11-2-33-44-55"}) {
    unsigned char B[6] = {};
    EXPECT_FALSE(qnh_NetworkToolsDetail::MACBytes(Bad, B)) << Bad;
  }
}

// A UDP receiver on a free loopback port.
class UdpReceiver
{
public:
  // The port in A is zero, which lets the system choose a free one; getsockname then reads back
  // which it was. The receive timeout of two seconds keeps a missing packet from blocking the test
  // run.
  UdpReceiver()
  {
    FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&A), sizeof(A));
    socklen_t L = sizeof(A);
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&A), &L);
    FPort = ntohs(A.sin_port);
    timeval T{2, 0};
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &T, sizeof(T));
  }
  // Closing the socket also gives the port back to the system.
  ~UdpReceiver() { ::close(FSocket); }
  int Port() const { return FPort; }
  // Returns an empty array on a timeout or error, so a missing packet shows up as a wrong size in
  // the caller.
  QByteArray Receive()
  {
    char Buf[512];
    const ssize_t N = ::recv(FSocket, Buf, sizeof(Buf), 0);
    return N < 0 ? QByteArray() : QByteArray(Buf, int(N));
  }
  // Does not wait. A packet that is there gets taken out of the queue by the check.
  bool NothingWaiting()
  {
    char Buf[512];
    return ::recv(FSocket, Buf, sizeof(Buf), MSG_DONTWAIT) < 0;
  }

private:
  int FSocket = -1;
  int FPort = 0;
};

TEST(qnh_NetworkTools_WakeOnLAN, SendsOneMagicPacketToLoopback)
{
  UdpReceiver Receiver;
  ASSERT_TRUE(WakeOnLAN("00-11-22-33-44-55", "127.0.0.1", Receiver.Port()));
  const QByteArray Packet = Receiver.Receive();
  // 102 bytes are 6 bytes of 0xFF and 16 copies of the 6-byte MAC. The loop below reads the copies
  // at offsets 6, 12 and so on up to 96.
  ASSERT_EQ(Packet.size(), 102);
  EXPECT_EQ(Packet.left(6), QByteArray(6, char(0xFF)));
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Packet.mid(6 + 6 * i, 6).toHex(), QByteArray("001122334455")) << i;
  // Receive has taken the first packet, so one waiting now would be a second.
  EXPECT_TRUE(Receiver.NothingWaiting());
}

TEST(qnh_NetworkTools_WakeOnLAN, BadInputSendsNothing)
{
  UdpReceiver Receiver;
  EXPECT_FALSE(WakeOnLAN("00:11:22", "127.0.0.1", Receiver.Port()));
  // Every group has exactly two digits.
  EXPECT_FALSE(WakeOnLAN("0:11:22:33:44:55", "127.0.0.1", Receiver.Port()));
  EXPECT_FALSE(WakeOnLAN("00:11:22:33:44:55", "not-an-address", Receiver.Port()));
  EXPECT_FALSE(WakeOnLAN("00:11:22:33:44:55", "127.0.0", Receiver.Port()));
  // Port 0 cannot be sent to: three failed sends give False.
  EXPECT_FALSE(WakeOnLAN("00:11:22:33:44:55", "127.0.0.1", 0));
  // The receiver was open during the calls above, so one look at the end covers those that used
  // its port.
  EXPECT_TRUE(Receiver.NothingWaiting());
}

TEST(qnh_NetworkTools_StripServiceSuffixes, Table)
{
  // A removed piece is "._" with the lower-case letters after it. Capitals do not match, so
  // "._SMB" stays, and a digit ends the piece: "a._b1" loses "._b" and keeps the 1.
  const std::pair<const char*, const char*> Cases[] = {
      {"MyNAS._smb._tcp.local", "MyNAS.local"},
      {"MyNAS.local", "MyNAS.local"},
      {"MyNAS._SMB._tcp.local", "MyNAS._SMB.local"},
      {"a._b1", "a1"},
      {"", ""},
  };
  for (const auto& [Text, Expected] : Cases) {
    QString Name = "stale";
    StripServiceSuffixes(Name, Text);
    EXPECT_EQ(Name, Expected) << Text;
  }
}

TEST(qnh_NetworkTools_WiFiSignalQuality, Table)
{
  // The values fit a straight line from -110 (0) to -55 (full), rounded down and limited at both
  // ends: -83 is 27 steps up, and 27 * 100 / 55 gives 49.
  const std::pair<int, int> Cases[] = {{-120, 0}, {-110, 0}, {-109, 1}, {-83, 49}, {-55, 100}, {-40, 100}};
  for (const auto& [RSSI, Quality] : Cases)
    EXPECT_EQ(WiFiSignalQuality(RSSI, 100), Quality) << RSSI;
  // The second argument is the top of the scale: 27 * 5 / 55 gives 2.
  EXPECT_EQ(WiFiSignalQuality(-83, 5), 2);
}

TEST(qnh_NetworkTools_GetDropboxFolder, InfoFileVariants)
{
  // The personal path goes first; the business one is used if it is absent or empty. A slash is
  // appended to the folder found. Cut-off JSON or an array at the top level gives an empty text.
  const std::pair<const char*, const char*> Cases[] = {
      {R"J({"personal": {"path": "/home/u/Dropbox", "host": 1}, "business": {"path": "/home/u/Work"}})J",
       "/home/u/Dropbox/"},
      {R"J({"business": {"path": "/home/u/Dropbox (Firma)"}})J", "/home/u/Dropbox (Firma)/"},
      {R"J({"personal": {"path": ""}, "business": {"path": "/b"}})J", "/b/"},
      {R"J({"personal": {"host": 5}})J", ""},
      {R"J({"personal": {"path": "/home/u/Dr)J", ""},
      {R"J(["personal"])J", ""},
  };
  for (const auto& [Json, Expected] : Cases) {
    TemporaryHome Home;
    ASSERT_TRUE(QDir().mkpath(Home.Path() + "/.dropbox"));
    QFile F(Home.Path() + "/.dropbox/info.json");
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Json);
    // Closing writes out the buffered text before the helper opens the file.
    F.close();
    QString Folder = "stale";
    GetDropboxFolder(Folder);
    EXPECT_EQ(Folder, Expected) << Json;
  }
  // A new home without an info file must also empty the variable.
  TemporaryHome Home;
  QString Folder = "stale";
  GetDropboxFolder(Folder);
  EXPECT_EQ(Folder, "");
}

} // namespace
