/*
 * Reports the program's own version and bundle, and describes the system it runs on. The version
 * texts start from GetAppDetails, which reads the version resource afresh on each call, and the
 * bundle routines start from ApplicationFolder. GetOSDetails fills the shared Cache on its first
 * call and answers from it afterwards; the version check and the description text go through it.
 * For the system's name, the installed name comes first, then the release tables, then the family
 * name with the numbers.
 */
#include "support/qnh_VersionInfo.h"

#include <QFile>
#include <QStringList>

#include "platform/Clock.h"
#include "platform/ProcessRunner.h"
#include "platform/SystemInformation.h"

namespace {

// Valid only while Filled is true. GetOSDetails fills it and FreeOSDetailsCache empties it.
TOSDetails Cache;

// The build's processor: an architecture constant, not the operating system.
#if defined(__x86_64__)
const QString BuildCPUName = QStringLiteral("Intel x86-64");
const QString BuildArchitecture = QStringLiteral("x86_64");
const std::uint16_t BuildBits = 64;
#elif defined(__aarch64__)
const QString BuildCPUName = QStringLiteral("ARM");
// The empty text makes GetAppDetails leave Architecture and Bits at their defaults.
const QString BuildArchitecture;
const std::uint16_t BuildBits = 0;
#else
const QString BuildCPUName;
const QString BuildArchitecture;
const std::uint16_t BuildBits = 0;
#endif
const QString BuildBitText = QStringLiteral("64 bits");

// The position in the list is the minor version: 10.15 takes entry 15, "macOS Catalina". An entry
// added or removed in the middle would shift all the names after it.
const QStringList ReleaseNames10 = {
    "Mac OS X Cheetah",   "Mac OS X Puma",     "Mac OS X Jaguar",       "Mac OS X Panther",
    "Mac OS X Tiger",     "Mac OS X Leopard",  "Mac OS X Snow Leopard", "OS X Lion",
    "OS X Mountain Lion", "OS X Mavericks",    "OS X Yosemite",         "OS X El Capitan",
    "macOS Sierra",       "macOS High Sierra", "macOS Mojave",          "macOS Catalina"};
const QStringList ReleaseNames11 = {"macOS Big Sur"};
const QStringList ReleaseNames12 = {"macOS Monterey"};
const QStringList ReleaseNames13 = {"macOS Ventura"};

// Asks the system by running a command. Output that is not a whole number, empty output included,
// gives -1, the same value that TOSDetails starts with.
std::int32_t AskOSBits()
{
  const ProcessResult R = Processes().Run(QStringLiteral("getconf"), {QStringLiteral("LONG_BIT")}, 10000);
  bool OK = false;
  const int Bits = R.Output.trimmed().toInt(&OK);
  return OK ? Bits : -1;
}

// Step 2 and 3 of the name: tables where they apply, else the family and the numbers.
QString NameFromNumbers(std::int32_t Major, std::int32_t Minor)
{
  SystemInformation& Sys = SystemInfo();
  // An empty name from the tables is not an error: it falls through to the family name and
  // numbers, so the result always carries some description.
  if (Sys.UsesMacReleaseNames()) {
    const QString Name = MacOSReleaseName(Major, Minor);
    if (!Name.isEmpty())
      return Name;
  }
  return Sys.OSFamilyName() + u' ' + QString::number(Major) + u'.' + QString::number(Minor);
}

// The name without asking for the details, so that filling the cache never comes back here.
QString OSNameFor(std::int32_t Major, std::int32_t Minor)
{
  const QString Installed = SystemInfo().InstalledOSName().trimmed();
  if (!Installed.isEmpty())
    return Installed;
  return NameFromNumbers(Major, Minor);
}

} // namespace

QString MacOSReleaseName(std::int32_t Major, std::int32_t Minor)
{
  const QStringList* Table = Major == 10   ? &ReleaseNames10
                             : Major == 11 ? &ReleaseNames11
                             : Major == 12 ? &ReleaseNames12
                             : Major == 13 ? &ReleaseNames13
                                           : nullptr;
  // The range check comes before at(), which must not be called with an index outside the list.
  // Major 11 with minor 2 is past its one-entry table and gives an empty name.
  if (!Table || Minor < 0 || Minor >= Table->size())
    return QString();
  return Table->at(Minor);
}

void GetAppDetails(TAppDetails& Details)
{
  // Starts from an empty record, so nothing from an earlier use of Details remains when the
  // strings could not be read.
  Details = TAppDetails();
  const TVersionResource R = SystemInfo().VersionResource();
  if (R.StringsRead) {
    Details.ProductName = R.Strings.value(QStringLiteral("ProductName"));
    Details.LegalCopyright = R.Strings.value(QStringLiteral("LegalCopyright"));
    Details.LegalTrademarks = R.Strings.value(QStringLiteral("LegalTrademarks"));
    Details.Comments = R.Strings.value(QStringLiteral("Comments"));
    Details.CompanyName = R.Strings.value(QStringLiteral("CompanyName"));
    Details.FileDescription = R.Strings.value(QStringLiteral("FileDescription"));
    Details.ProductVersion = R.Strings.value(QStringLiteral("ProductVersion"));
  }
  // The numbers are taken over even when the strings were not read, so AppVersionText does not
  // depend on StringsRead.
  Details.VersionMajor = R.Major;
  Details.VersionMinor = R.Minor;
  Details.VersionRelease = R.Release;
  Details.VersionBuild = R.Build;
  if (!BuildArchitecture.isEmpty()) {
    Details.Architecture = BuildArchitecture;
    Details.Bits = BuildBits;
  }
}

void AppVersionText(QString& Text, bool WithBuild)
{
  TAppDetails D;
  GetAppDetails(D);
  Text = QStringLiteral("%1.%2.%3").arg(D.VersionMajor).arg(D.VersionMinor).arg(D.VersionRelease);
  if (WithBuild)
    Text += QStringLiteral(" (Build %1)").arg(D.VersionBuild);
}

void AboutLine(QString& Text, std::int32_t StartYear, const QString& Suffix, bool WithCopyright, bool WithBuild)
{
  TAppDetails D;
  GetAppDetails(D);
  // Both forms end in a space, because the version is joined on without a separator.
  const QString Name = D.ProductName.isEmpty() ? QStringLiteral("No Productname ") : D.ProductName + u' ';
  const QString Version =
      WithBuild ? QStringLiteral("v%1.%2.%3 build %4")
                      .arg(D.VersionMajor)
                      .arg(D.VersionMinor)
                      .arg(D.VersionRelease)
                      .arg(D.VersionBuild)
                : QStringLiteral("v%1.%2.%3").arg(D.VersionMajor).arg(D.VersionMinor).arg(D.VersionRelease);
  const QString SuffixPart = Suffix.isEmpty() ? QString() : QStringLiteral(" - ") + Suffix;
  Text = Name + Version + SuffixPart;
  if (!WithCopyright)
    return;
  const QString Year = SystemClock().LocalNow().toString(QStringLiteral("yyyy"));
  // With a start year of 2020 and a clock in 2024 this gives "2020-2024"; when both are the same
  // year it is written once.
  const QString Years = Year == QString::number(StartYear) ? Year : QString::number(StartYear) + u'-' + Year;
  Text += QStringLiteral(" - \u00a9") + Years;
  if (!D.LegalCopyright.isEmpty())
    Text += u' ' + D.LegalCopyright;
}

void ApplicationFolder(QString& Folder)
{
  const QString Exe = SystemInfo().ExecutablePath();
  // The + 1 keeps the final slash. In a path without any slash lastIndexOf gives -1, so the folder
  // becomes empty and the next step turns it into "/".
  Folder = Exe.left(Exe.lastIndexOf(u'/') + 1);
  if (!Folder.endsWith(u'/'))
    Folder += u'/';
}

void BundleIdentifier(QString& Id)
{
  // Cleared first, so that every early return below leaves an empty identifier.
  Id.clear();
  QString Folder;
  ApplicationFolder(Folder);
  const qsizetype At = Folder.indexOf(QStringLiteral("/MacOS"));
  if (At < 0)
    return; // not inside an application bundle: there is no Info.plist
  // At points to the slash before "MacOS" and At + 1 keeps it:
  // "/Applications/X.app/Contents/MacOS/" leads to "/Applications/X.app/Contents/Info.plist".
  QFile Plist(Folder.left(At + 1) + QStringLiteral("Info.plist"));
  if (!Plist.open(QIODevice::ReadOnly))
    return;
  QString Text = QString::fromUtf8(Plist.readAll());
  const QString Key = QStringLiteral("<key>CFBundleIdentifier</key>");
  qsizetype P = Text.indexOf(Key);
  if (P < 0)
    return;
  // Drops everything up to the end of the key, so that the next "<string>" found is the one after
  // this key and not the value of an earlier one.
  Text = Text.mid(P + Key.size());
  P = Text.indexOf(QStringLiteral("<string>"));
  if (P < 0)
    return;
  // 8 is the length of "<string>".
  Text = Text.mid(P + 8);
  P = Text.indexOf(QStringLiteral("</string>"));
  if (P >= 0)
    Text.truncate(P);
  Id = Text.trimmed();
}

void BundlePath(QString& Path)
{
  QString Folder;
  ApplicationFolder(Folder);
  const qsizetype At = Folder.indexOf(QStringLiteral(".app/Contents/MacOS/"), 0, Qt::CaseInsensitive);
  // 20 is the length of the searched text, so the two must change together.
  // "/Applications/X.app/Contents/MacOS/" becomes "/Applications/X", and the last step cuts off
  // the "X" to give "/Applications/". A folder outside a bundle comes out unchanged.
  if (At >= 0)
    Folder.remove(At, 20);
  // The lower limit of 0 matters when no slash is left: left(-1) would return the whole text
  // instead of nothing.
  Path = Folder.left(std::max<qsizetype>(Folder.lastIndexOf(u'/'), 0)) + u'/';
}

// Does not fill the cache: until GetOSDetails has run, each call starts the command again.
std::int32_t GetOSBits()
{
  if (Cache.Filled)
    return Cache.OSBits;
  return AskOSBits();
}

void GetOSDetails(TOSDetails& Details)
{
  SystemInformation& Sys = SystemInfo();
  if (Cache.Filled) {
    // The uptime is the one value that keeps changing, so it is refreshed in the cache before the
    // copy is handed out.
    Cache.SystemUptime = Sys.SystemUptime();
    Details = Cache;
    return;
  }
  Details = TOSDetails();
  Details.ProcessorCount = Sys.ProcessorCount();
  // The conversion to double comes before the divisions, so fractions are kept: 17179869184 bytes
  // give 16.0, and half of that 8.0.
  Details.PhysicalMemoryGB = double(Sys.PhysicalMemory()) / 1024 / 1024 / 1024;
  Details.OSBits = AskOSBits();
  Details.SystemUptime = Sys.SystemUptime();
  Details.OSVersionString = Sys.OSVersionString();
  Sys.OSVersion(Details.MajorVersion, Details.MinorVersion, Details.PatchVersion);
  // Needs the version numbers read in the line above. It calls OSNameFor and not GetOSName, which
  // could call back into this routine while the cache is still empty.
  Details.OSName = OSNameFor(Details.MajorVersion, Details.MinorVersion);
  Details.HostName = Sys.HostName();
  Details.UserName = Sys.UserName();
  Details.FullUserName = Sys.FullUserName();
  Details.WidgetSet = Sys.WidgetSetName().toUpper() + QStringLiteral(" widgetset");
  // Set before the copy into Cache; otherwise the cache would never count as filled and everything
  // would be gathered again on each call.
  Details.Filled = true;
  Cache = Details;
}

void GetOSName(QString& Name, std::int32_t Major, std::int32_t Minor)
{
  // An installed name wins even when the caller passes version numbers; Major and Minor matter
  // only when there is none.
  const QString Installed = SystemInfo().InstalledOSName().trimmed();
  if (!Installed.isEmpty()) {
    Name = Installed;
    return;
  }
  if (Major == 0) {
    TOSDetails D;
    GetOSDetails(D);
    Major = D.MajorVersion;
    Minor = D.MinorVersion;
  }
  Name = NameFromNumbers(Major, Minor);
}

bool IsOSVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Patch)
{
  TOSDetails D;
  GetOSDetails(D);
  // Compares part by part, and a later part counts only when the earlier ones are equal. On 12.3.1
  // a request for 12.3.0 is true through the last clause, and one for 12.4.0 is false.
  return Major < D.MajorVersion || (Major == D.MajorVersion && Minor < D.MinorVersion) ||
         (Major == D.MajorVersion && Minor == D.MinorVersion && Patch <= D.PatchVersion);
}

void CPUDescription(QString& Text, bool WithBits)
{
  // A build for a processor without a name always mentions the bits, whatever WithBits says.
  if (BuildCPUName.isEmpty() && !BuildBitText.isEmpty()) {
    Text = QStringLiteral("Unknow CPU, ") + BuildBitText + QStringLiteral(" application");
    return;
  }
  Text = BuildCPUName;
  if (WithBits)
    Text += QStringLiteral(" (") + BuildBitText + u')';
  Text += QStringLiteral(" application");
}

void OSDescriptionText(QString& Text, bool WithName, bool WithVersion, bool WithCPU, bool OnSeparateLines,
                       bool WithWidgetSet)
{
  TOSDetails D;
  GetOSDetails(D);
  Text = WithName ? D.OSName : QString();
  const QString Separator = OnSeparateLines ? QStringLiteral("\n") : QStringLiteral(", ");
  // The separator is written only when there is text before it, so leaving out the name does not
  // start the result with a comma or an empty line.
  auto Append = [&](const QString& Part) {
    if (!Text.isEmpty())
      Text += Separator;
    Text += Part;
  };
  if (WithVersion)
    Append(D.OSVersionString);
  if (WithCPU) {
    QString CPU;
    CPUDescription(CPU, true);
    Append(CPU);
  }
  if (WithWidgetSet)
    Append(D.WidgetSet);
}

void FreeOSDetailsCache()
{
  // A default record has Filled set to false, which is what sends the next call back to the
  // system.
  Cache = TOSDetails();
}
