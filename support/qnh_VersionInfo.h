#pragma once
// The program's version numbers and texts, and what the computer it runs on is.
// The operating-system details are gathered once and kept for the run; only the
// uptime is read again.

#include <QString>
#include <cstdint>

struct TAppDetails
{
  std::uint16_t VersionMajor = 0;
  std::uint16_t VersionMinor = 0;
  std::uint16_t VersionRelease = 0;
  std::uint16_t VersionBuild = 0;
  QString Architecture;
  std::uint16_t Bits = 0;
  QString ProductName;
  QString Comments;
  QString CompanyName;
  QString FileDescription;
  QString LegalCopyright;
  QString LegalTrademarks;
  QString ProductVersion;
};

struct TOSDetails
{
  std::int32_t ProcessorCount = 0;
  double PhysicalMemoryGB = 0;
  std::int32_t OSBits = -1;
  double SystemUptime = 0;
  QString OSVersionString;
  std::int32_t MajorVersion = 0;
  std::int32_t MinorVersion = 0;
  std::int32_t PatchVersion = 0;
  QString OSName;
  QString HostName;
  QString UserName;
  QString FullUserName;
  bool Filled = false;
  QString WidgetSet;
};

void GetAppDetails(TAppDetails& Details);
// "4.0.1", with WithBuild "4.0.1 (Build 23)".
void AppVersionText(QString& Text, bool WithBuild);
void AboutLine(QString& Text, std::int32_t StartYear, const QString& Suffix, bool WithCopyright, bool WithBuild);
// The folder of the running executable, with a final "/".
void ApplicationFolder(QString& Folder);
// The identifier in the application bundle's Info.plist; empty outside a bundle.
void BundleIdentifier(QString& Id);
// The folder that holds the application bundle, with a final "/".
void BundlePath(QString& Path);
void GetOSDetails(TOSDetails& Details);
// The system's marketing name; Major 0 asks for the running system's numbers.
void GetOSName(QString& Name, std::int32_t Major, std::int32_t Minor);
std::int32_t GetOSBits();
bool IsOSVersionAtLeast(std::int32_t Major, std::int32_t Minor, std::int32_t Patch);
void CPUDescription(QString& Text, bool WithBits);
void OSDescriptionText(QString& Text, bool WithName, bool WithVersion, bool WithCPU, bool OnSeparateLines,
                       bool WithWidgetSet);

// The marketing name of a macOS release, or empty when the tables have none.
QString MacOSReleaseName(std::int32_t Major, std::int32_t Minor);
// Forgets the gathered details, as at the end of the run; the next GetOSDetails asks again.
void FreeOSDetailsCache();
