/*
 * Registers itself as the system information port for its lifetime and answers each query from a
 * public field, so a test changes the reported system by assigning to the field before the code
 * under test asks. The fields have no lock, so set them while no other thread is reading. The
 * uptime query is the one that alters its field.
 */
#pragma once
// A system that says what the test tells it; each uptime read is one second later.

#include "platform/SystemInformation.h"

class FakeSystemInformation : public SystemInformation
{
public:
  FakeSystemInformation() { SetSystemInformation(this); }
  ~FakeSystemInformation() override { SetSystemInformation(nullptr); }
  std::int32_t ProcessorCount() override { return Processors; }
  std::uint64_t PhysicalMemory() override { return Memory; }
  // The step comes before the return: with the initial 1000 the first read gives 1001 and the
  // second 1002, so two reads in a row differ.
  double SystemUptime() override { return Uptime += 1; }
  QString OSVersionString() override { return VersionString; }
  void OSVersion(std::int32_t& Ma, std::int32_t& Mi, std::int32_t& Pa) override
  {
    Ma = Major;
    Mi = Minor;
    Pa = Patch;
  }
  QString HostName() override { return Host; }
  QString UserName() override { return User; }
  QString FullUserName() override { return FullUser; }
  QString InstalledOSName() override { return Installed; }
  bool UsesMacReleaseNames() override { return MacNames; }
  QString OSFamilyName() override { return Family; }
  QString WidgetSetName() override { return WidgetSet; }
  QString ExecutablePath() override { return Executable; }
  TVersionResource VersionResource() override { return Resource; }

  std::int32_t Processors = 8;
  // 16 times 1024 cubed, in bytes.
  std::uint64_t Memory = 17179869184ull; // 16 GiB
  double Uptime = 1000;
  QString VersionString = "Kernel 6.1.0-18-amd64";
  std::int32_t Major = 6, Minor = 1, Patch = 0;
  QString Host = "workstation", User = "ann", FullUser = "Ann Example";
  QString Installed;
  bool MacNames = false;
  QString Family = "Linux";
  QString WidgetSet = "xcb";
  QString Executable = "/opt/velkaro/bin/velkaro";
  TVersionResource Resource;
};
