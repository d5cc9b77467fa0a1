/*
 * Checks the texts and system details that the version functions build, mostly with clock, process
 * runner and system information replaced by fakes. A fixture describes a known system; the tests
 * then change fields of the fake and call functions that write their result into a reference
 * parameter. System details are kept in a cache that outlives a call, so a changed fake may go
 * unseen until FreeOSDetailsCache has run. The closing test works without fakes and compares the
 * real sources with what Qt, the C library and the build report.
 */
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeProcessRunner.h"
#include "fakes/FakeSystemInformation.h"
#include "support/qnh_VersionInfo.h"

namespace {

// A fake system with the given os-release file, getconf answering 64, and an empty cache.
class qnh_VersionInfo_Base : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Details gathered by an earlier test would otherwise answer in place of this fake.
    FreeOSDetailsCache();
    Runner.When("getconf", {"LONG_BIT"}, "64\n");
    // The expected name goes through the real parser, so a parsing fault also shows in the tests
    // that compare system names.
    Sys.Installed = ParseOSRelease(ReadFixture("linux/os-release").toUtf8()).PrettyName;
    Sys.Resource.Major = 4;
    Sys.Resource.Minor = 0;
    Sys.Resource.Release = 1;
    Sys.Resource.Build = 23;
    Sys.Resource.StringsRead = true;
    Sys.Resource.Strings = {{"ProductName", "Velkaro"}, {"LegalCopyright", "Quenhart"}};
  }
  // Leaves no fake details behind for tests that ask the real system.
  void TearDown() override { FreeOSDetailsCache(); }
  FakeProcessRunner Runner;
  FakeSystemInformation Sys;
};

using qnh_VersionInfo_App = qnh_VersionInfo_Base;
using qnh_VersionInfo_OS = qnh_VersionInfo_Base;

} // namespace

TEST(qnh_VersionInfo_OSRelease, FixtureAndQuoting)
{
  const OSRelease R = ParseOSRelease(ReadFixture("linux/os-release").toUtf8());
  EXPECT_EQ(R.PrettyName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(R.Name, "Debian GNU/Linux");
  EXPECT_EQ(R.VersionID, "12");
  // One text with the awkward forms together: a comment, an empty line, single quotes, escaped
  // quotes and an escaped dollar inside double quotes, a bare value, and a line without an equals
  // sign that must not disturb the rest.
  const OSRelease Q = ParseOSRelease("# comment\n\nNAME='Single Quoted'\nPRETTY_NAME=\"Say \\\"hi\\\" \\$5\"\n"
                                     "VERSION_ID=2024.1\nBROKEN\n");
  EXPECT_EQ(Q.Name, "Single Quoted");
  EXPECT_EQ(Q.PrettyName, "Say \"hi\" $5");
  EXPECT_EQ(Q.VersionID, "2024.1");
}

TEST_F(qnh_VersionInfo_App, VersionTextsAndAboutLine)
{
  QString T;
  AppVersionText(T, false);
  EXPECT_EQ(T, "4.0.1");
  AppVersionText(T, true);
  EXPECT_EQ(T, "4.0.1 (Build 23)");

  // Fixes the current year at 2026. A start year equal to it gives a single year, while 2015 gives
  // the range 2015-2026.
  FakeClock Clock(QDateTime(QDate(2026, 3, 17), QTime(9, 5)));
  struct Case
  {
    int StartYear;
    QString Suffix;
    bool Copyright, Build;
    QString Expected;
  } Cases[] = {
      {2026, "", true, false, "Velkaro v4.0.1 - \u00a92026 Quenhart"},
      {2015, "beta", true, true, "Velkaro v4.0.1 build 23 - beta - \u00a92015-2026 Quenhart"},
      {2015, "", false, true, "Velkaro v4.0.1 build 23"},
  };
  for (const Case& C : Cases) {
    AboutLine(T, C.StartYear, C.Suffix, C.Copyright, C.Build);
    EXPECT_EQ(T, C.Expected);
  }
  // The missing product name is replaced by a fixed text, while a missing owner simply drops out
  // together with the space before it.
  Sys.Resource.StringsRead = false; // a resource without strings: no product, no owner
  AboutLine(T, 2026, "", true, false);
  EXPECT_EQ(T, "No Productname v4.0.1 - \u00a92026");

  // The version numbers do not depend on the strings: build 23 is still there while the product
  // name stays empty.
  TAppDetails D;
  GetAppDetails(D);
  EXPECT_EQ(D.VersionBuild, 23);
  EXPECT_TRUE(D.ProductName.isEmpty());
}

TEST_F(qnh_VersionInfo_App, FoldersAndBundle)
{
  TemporaryHome Home;
  struct Case
  {
    QString Executable, Folder, Bundle;
  } Cases[] = {
      {"/opt/velkaro/bin/velkaro", "/opt/velkaro/bin/", "/opt/velkaro/bin/"},
      {"/Applications/Velkaro.app/Contents/MacOS/Velkaro", "/Applications/Velkaro.app/Contents/MacOS/",
       "/Applications/"},
      {"/Apps/Velkaro.APP/Contents/MacOS/Velkaro", "/Apps/Velkaro.APP/Contents/MacOS/", "/Apps/"},
  };
  // The bundle path is the folder that holds the .app folder, whatever the case of that suffix. An
  // executable outside a bundle gets its own folder for both answers. The paths end with a slash.
  for (const Case& C : Cases) {
    Sys.Executable = C.Executable;
    QString F, B, Id;
    ApplicationFolder(F);
    BundlePath(B);
    BundleIdentifier(Id);
    EXPECT_EQ(F, C.Folder);
    EXPECT_EQ(B, C.Bundle);
    EXPECT_EQ(Id, ""); // no Info.plist at these places
  }
  const QString Contents = Home.Path() + "/Velkaro.app/Contents";
  // The executable itself is not created: its path is enough to find Info.plist one folder above
  // MacOS.
  QDir().mkpath(Contents + "/MacOS");
  QFile Plist(Contents + "/Info.plist");
  ASSERT_TRUE(Plist.open(QIODevice::WriteOnly));
  // The identifier stands on a line of its own with blanks around it, and another key with its own
  // string comes first. The right string must be picked and trimmed.
  Plist.write("<dict>\n<key>CFBundleName</key><string>Velkaro</string>\n<key>CFBundleIdentifier</key>\n"
              "  <string>\n  com.Quenhart.Velkaro4 </string>\n</dict>\n");
  // Closing writes out the buffered text, which has to be on disk before BundleIdentifier reads
  // the file.
  Plist.close();
  Sys.Executable = Contents + "/MacOS/Velkaro";
  QString Id;
  BundleIdentifier(Id);
  EXPECT_EQ(Id, "com.Quenhart.Velkaro4");
}

TEST_F(qnh_VersionInfo_OS, DetailsAreGatheredOnceOnlyUptimeMoves)
{
  TOSDetails A, B;
  GetOSDetails(A);
  EXPECT_TRUE(A.Filled);
  EXPECT_EQ(A.ProcessorCount, 8);
  EXPECT_DOUBLE_EQ(A.PhysicalMemoryGB, 16.0);
  EXPECT_EQ(A.OSBits, 64);
  EXPECT_EQ(A.OSName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(A.WidgetSet, "XCB widgetset");
  EXPECT_EQ(A.FullUserName, "Ann Example");

  // Changed after the first gathering, so the second call must still give 8 processors and the old
  // host name.
  Sys.Processors = 2;
  Sys.Host = "changed";
  GetOSDetails(B);
  EXPECT_EQ(B.ProcessorCount, 8);
  EXPECT_EQ(B.HostName, "workstation");
  // Uptime is read anew for a filled cache. The strict comparison needs a later reading to be
  // larger than the one before.
  EXPECT_GT(B.SystemUptime, A.SystemUptime);
  EXPECT_EQ(GetOSBits(), 64);
  // Two GetOSDetails calls and one GetOSBits call share a single run, because the bits are part of
  // what is kept.
  EXPECT_EQ(Runner.Calls().size(), 1); // getconf ran once
}

TEST_F(qnh_VersionInfo_OS, NameFromTheSystemTheTablesOrTheNumbers)
{
  QString N;
  GetOSName(N, 10, 14);
  EXPECT_EQ(N, "Debian GNU/Linux 12 (bookworm)"); // the installed system's name wins

  // Without an installed name the choice falls to the macOS tables, which MacNames switches on.
  Sys.Installed.clear();
  Sys.MacNames = true;
  Sys.Family = "macOS";
  struct Case
  {
    int Major, Minor;
    QString Name;
  } Mac[] = {
      {10, 14, "macOS Mojave"}, {10, 15, "macOS Catalina"}, {10, 16, "macOS 10.16"}, {11, 0, "macOS Big Sur"},
      {11, 4, "macOS 11.4"},    {13, 0, "macOS Ventura"},   {14, 1, "macOS 14.1"},   {10, 0, "Mac OS X Cheetah"},
  };
  // A version missing from the tables gets the family name and its numbers: 11.0 is Big Sur, but
  // 11.4 becomes "macOS 11.4".
  for (const Case& C : Mac) {
    GetOSName(N, C.Major, C.Minor);
    EXPECT_EQ(N, C.Name);
  }
  // Linux numbers never get macOS names.
  Sys.MacNames = false;
  Sys.Family = "Linux";
  GetOSName(N, 12, 0);
  EXPECT_EQ(N, "Linux 12.0");
  GetOSName(N, 0, 0); // the running system's numbers
  EXPECT_EQ(N, "Linux 6.1");
}

// Major 0 asks GetOSName for the running system's numbers, and here that system reports 0 itself.
// Filling the details needs the name as well, so going back to the details for the numbers would
// go round in circles. The numbers must be taken as they are, giving 0.7.
TEST_F(qnh_VersionInfo_OS, MajorZeroDoesNotRecurseWhileFilling)
{
  Sys.Installed.clear();
  Sys.Major = 0;
  Sys.Minor = 7;
  TOSDetails D;
  GetOSDetails(D);
  EXPECT_EQ(D.OSName, "Linux 0.7");
  QString N;
  GetOSName(N, 0, 0);
  EXPECT_EQ(N, "Linux 0.7");
}

TEST_F(qnh_VersionInfo_OS, VersionComparison)
{
  Sys.Major = 12;
  Sys.Minor = 0;
  Sys.Patch = 1;
  struct Case
  {
    int Major, Minor, Patch;
    bool AtLeast;
  } Cases[] = {{12, 0, 0, true}, {12, 0, 1, true},  {12, 0, 2, false},
               {11, 6, 8, true}, {12, 1, 0, false}, {13, 0, 0, false}};
  // The parts are compared in order, and a later one counts when those before it are equal.
  // Against 12.0.1, version 11.6.8 is reached although its minor and patch are larger, while
  // 12.1.0 is not.
  for (const Case& C : Cases)
    EXPECT_EQ(IsOSVersionAtLeast(C.Major, C.Minor, C.Patch), C.AtLeast) << C.Major << "." << C.Minor << "." << C.Patch;
  // Emptied so that the new numbers below are used and not details kept from the loop.
  FreeOSDetailsCache();
  Sys.Major = 11, Sys.Minor = 6, Sys.Patch = 8;
  EXPECT_FALSE(IsOSVersionAtLeast(12, 0, 0));
}

TEST_F(qnh_VersionInfo_OS, DescriptionTexts)
{
  QString CPU;
  // The text depends on the processor the program is built for, so the expectations reuse the
  // function's own answer; the literal wording is checked for x86-64.
  CPUDescription(CPU, true);
  QString T;
  // The first two flags together add the system name and the kernel, the third adds the processor,
  // the fourth puts line breaks in place of commas, and the fifth adds the widget set.
  OSDescriptionText(T, false, false, true, false, true);
  EXPECT_EQ(T, CPU + ", XCB widgetset");
  OSDescriptionText(T, true, true, false, false, false);
  EXPECT_EQ(T, "Debian GNU/Linux 12 (bookworm), Kernel 6.1.0-18-amd64");
  OSDescriptionText(T, true, true, true, true, false);
  EXPECT_EQ(T, "Debian GNU/Linux 12 (bookworm)\nKernel 6.1.0-18-amd64\n" + CPU);
  // With no part chosen the earlier text must be cleared and no separator left over.
  OSDescriptionText(T, false, false, false, false, false);
  EXPECT_EQ(T, "");
#if defined(__x86_64__)
  EXPECT_EQ(CPU, "Intel x86-64 (64 bits) application");
  CPUDescription(CPU, false);
  EXPECT_EQ(CPU, "Intel x86-64 application");
#endif
}

TEST(qnh_VersionInfo_System, LinuxSourcesAnswer)
{
  SystemInformation& S = SystemInfo();
  EXPECT_GT(S.ProcessorCount(), 0);
  EXPECT_GT(S.PhysicalMemory(), 0u);
  const double Up = S.SystemUptime();
  EXPECT_GT(Up, 0);
  // Two readings in direct succession must differ, so a source that counts whole seconds would
  // fail here.
  EXPECT_GT(S.SystemUptime(), Up);
  EXPECT_EQ(S.HostName(), QSysInfo::machineHostName());
  EXPECT_EQ(S.UserName(), QString::fromUtf8(getpwuid(geteuid())->pw_name));
  EXPECT_TRUE(S.OSVersionString().startsWith("Kernel " + QSysInfo::kernelVersion().section('.', 0, 0)));
  std::int32_t Ma, Mi, Pa;
  S.OSVersion(Ma, Mi, Pa);
  // Compares the part before the first dot, which is the major number of the kernel release.
  EXPECT_EQ(QString::number(Ma), QSysInfo::kernelVersion().section('.', 0, 0));
  // Holds when the tests run on Qt's offscreen platform; another platform plugin gives another
  // name.
  EXPECT_EQ(S.WidgetSetName(), "offscreen");
  const TVersionResource R = S.VersionResource();
  // The version resource must agree with the version and build number that the build passes in as
  // macros.
  EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(R.Major).arg(R.Minor).arg(R.Release), VELKARO_VERSION);
  EXPECT_EQ(QString::number(R.Build), VELKARO_BUILD);
  if (QFile::exists("/etc/os-release")) {
    EXPECT_FALSE(S.InstalledOSName().isEmpty());
  }
  FreeOSDetailsCache();
  // A long has the width of the user space on Linux, 64 bits or 32, and getconf must say the same.
  // The cache was emptied above so that it is really asked.
  EXPECT_EQ(GetOSBits(), int(sizeof(long) * 8)); // the real getconf
}
