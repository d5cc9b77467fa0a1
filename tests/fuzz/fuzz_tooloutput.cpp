// The parsers of tool output and system tables, macOS and Linux forms, and the address
// parsers they use. Every parser reads the same input; NUL bytes split it into the
// outputs of the tools an operation runs one after another.

#include "FuzzPorts.h"
#include "support/linux/qnh_NetworkTools_linux.h"
#include "support/macos/qnh_NetworkTools_macos.h"
#include "support/qnh_NetworkTools.h"
#include "support/qnh_URLEncoding.h"

// libFuzzer calls this once before the first input, so no parser can run before the ports are
// replaced.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  SealFuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const QByteArray Bytes = InputBytes(Data, Size);
  const QList<QString> Outputs = InputParts(Data, Size, 4);
  // The first byte also picks the exit code, so the fuzzer can reach the paths for failing tools:
  // "x..." ends with 1, all else with 0. The byte stays part of the output, and the size test
  // guards empty input.
  const int Exit = Size > 0 && Data[0] == 'x' ? 1 : 0;
  // Called before an operation to rewind to the first output; otherwise a parser would start where
  // the previous one stopped, often at the last output.
  auto Tools = [&] { SetToolOutputs(Outputs, Exit); };
  QString T;
  QStringList Parts;

  Tools();
  qnh_macos::IsNetworkActive();
  Tools();
  qnh_macos::Ping(QStringLiteral("192.168.1.1"), 1, 1);
  Tools();
  qnh_macos::PingBroadcastAddress();
  Tools();
  qnh_macos::GetMACAddress(T, QStringLiteral("192.168.1.1"), false);
  // Six pairs of digits and five separators make 6 * 2 + 5 = 17 characters.
  FuzzCheck(T.size() == 17, "a MAC address or the zero one");
  for (const bool Resolved : {false, true}) {
    Tools();
    qnh_macos::GetARPAddressList(T, Resolved);
  }
  Tools();
  qnh_macos::GetDefaultGatewayParts(T, Parts);
  FuzzCheck(Parts.size() == 4, "four parts of the gateway");
  Tools();
  qnh_macos::GetNetworkServiceList(T);
  Tools();
  qnh_macos::GetWiFiSSID(T);
  for (const bool Unique : {false, true})
    for (const bool Details : {false, true}) {
      Tools();
      qnh_macos::ListWiFiNetworks(T, Unique, Details);
    }

  // The Linux readers below take this path in place of the system's table. It holds the whole
  // input, NUL bytes included, while the tools still print the split parts.
  const QString Table = WriteFuzzFile(QStringLiteral("table"), Bytes);
  Tools();
  qnh_linux::GetMACAddress(T, QStringLiteral("10.0.0.1"), true, Table);
  Tools();
  qnh_linux::GetARPAddressList(T, false, Table);
  qnh_linux::GetDefaultGatewayParts(T, Parts, Table);
  Tools();
  qnh_linux::GetWiFiSSID(T);
  Tools();
  qnh_linux::ListWiFiNetworks(T, true, true);

  QStringList Lines = QString::fromUtf8(Bytes).split(u'\n');
  for (const QString& Line : Lines) {
    qnh_linux::SplitTerseLine(Line);
    // The flag comes from the line's length, so both values get exercised and a saved input still
    // repeats exactly.
    ExtractIPv4(T, Line, Parts, Line.size() % 2 == 0);
    QString Normal;
    NormalizeMAC(Normal, Line, Parts);
    FuzzCheck(Normal.isEmpty() || Normal.size() == 17, "a normalised MAC has six pairs");
    QString Copy = Line, Hint;
    ValidateIPv4(Copy, Hint, true, false);
    // The validators get a copy they may alter, so it is reset to let the second one see the
    // original line too.
    Copy = Line;
    ValidateMAC(Copy, Hint, false, true);
    TNetworkNumbers Numbers;
    for (const TNetworkAddressType Kind : {atIP4, atIP6, atMAC})
      ParseNetworkAddress(Line, Kind, Numbers);
    unsigned char MAC[6];
    qnh_NetworkToolsDetail::MACBytes(Line, MAC);
    StripServiceSuffixes(T, Line);
    URLDecode(T, Line);
  }
  // Last, because it works on the list itself, which the loop above still needed in input order.
  SortIPList(Lines);
  return 0;
}
