#pragma once
// What the system tells about itself and about the running program: processors,
// memory, uptime, version, host and user, the GUI platform layer, the executable,
// and the program's own version resource.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>

struct TVersionResource
{
  std::uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
  bool StringsRead = false;       // the string values could be read
  QMap<QString, QString> Strings; // "ProductName", "LegalCopyright", ...
};

class SystemInformation
{
public:
  virtual ~SystemInformation() = default;
  virtual std::int32_t ProcessorCount() = 0;
  virtual std::uint64_t PhysicalMemory() = 0; // bytes
  virtual double SystemUptime() = 0;          // seconds since the system started
  virtual QString OSVersionString() = 0;      // the system's own description of its version
  virtual void OSVersion(std::int32_t& Major, std::int32_t& Minor, std::int32_t& Patch) = 0;
  virtual QString HostName() = 0;
  virtual QString UserName() = 0;
  virtual QString FullUserName() = 0;
  // The installed system's own marketing name; empty when the system does not say.
  virtual QString InstalledOSName() = 0;
  // Whether the marketing names of macOS releases apply to OSVersion's numbers.
  virtual bool UsesMacReleaseNames() = 0;
  // The family name put before plain version numbers ("macOS", "Linux").
  virtual QString OSFamilyName() = 0;
  // The GUI platform layer's name ("xcb", "wayland", "offscreen", "cocoa").
  virtual QString WidgetSetName() = 0;
  virtual QString ExecutablePath() = 0;
  virtual TVersionResource VersionResource() = 0;
};

SystemInformation& SystemInfo();
// Installs Info (not owned); nullptr restores the system one.
void SetSystemInformation(SystemInformation* Info);

// The fields of an os-release file (KEY=value lines, shell-style quoting).
struct OSRelease
{
  QString Name;
  QString PrettyName;
  QString VersionID;
};
OSRelease ParseOSRelease(const QByteArray& Text);
