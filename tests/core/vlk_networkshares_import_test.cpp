/*
 * Checks how share lists in the v3 layout become records in the current ShareList. Each import
 * puts an IniFile into the global ConfigIni, calls ImportV3Shares, which reads it and fills the
 * list, and then releases the file. Keys missing from a share section are filled from
 * ShareTemplate, so several tests change the template first. List, template, preferences and
 * ConfigIni outlive a single test, which is why the fixture resets them around each one.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "core/vlk_preferences.h"
#include "fakes/FakeMainFormHooks.h"
#include "fakes/RecordingLogSink.h"

namespace {

struct vlk_networkshares_ImportV3 : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeMainFormHooks Hooks;

  // The template and the preferences are reset here and not in TearDown, so a test may leave them
  // changed.
  void SetUp() override
  {
    ShareList().Clear();
    SetDefaultShareTemplate();
    SetPreferenceDefaults();
  }
  // An ASSERT that fails leaves the test early, so the settings file and the list are released
  // here and not at the end of the test bodies.
  void TearDown() override
  {
    ConfigIni.reset();
    ShareList().Clear();
  }
  static void ImportFile(const QString& FileName)
  {
    ConfigIni = std::make_unique<IniFile>(FileName);
    ImportV3Shares();
    ConfigIni.reset();
  }
  static void ImportText(const QString& Text)
  {
    ConfigIni = std::make_unique<IniFile>(IniFile::FromText(Text));
    ImportV3Shares();
    ConfigIni.reset();
  }
  // The preferences go first, because the share import relies on the share defaults they set.
  // ImportFile then replaces the preferences file in ConfigIni with the share file.
  static void ImportOldStyle()
  {
    ConfigIni = std::make_unique<IniFile>(FixturePath("v3/old-style/Velkaro.ini"));
    ImportV3Preferences();
    ImportFile(FixturePath("v3/old-style/NetworkShares.ini"));
  }
};

} // namespace

TEST_F(vlk_networkshares_ImportV3, OldStyleFiles)
{
  ShareTemplate.Username = "template-user";
  ShareTemplate.Notes = "template notes";
  // This record must be gone after the import: the expected count of 3 covers the file's shares
  // only.
  ShareList().Add(ShareTemplate);
  Log.Clear();
  ImportOldStyle();
  ASSERT_EQ(ShareList().Count(), 3); // the file counts 4: the sections there are read

  const TNetworkShare& S = ShareList().Share(0);
  EXPECT_EQ(S.ShareGUID, "{0F0F0F0F-1111-4222-8333-444444444444}");
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.MenuTitle, "Old NAS");
  EXPECT_EQ(S.AutoMenuTitle, TAutoMenuTitleOptions{atServerpath});
  EXPECT_EQ(S.ShareType, stSMB);
  EXPECT_TRUE(S.RevealOnMount);
  EXPECT_EQ(S.URL, "oldnas.local");
  EXPECT_EQ(S.ServerAliases, "[oldnas]");
  // The import keeps the path as the old file has it, without a leading slash. The slash is added
  // when the list is saved.
  EXPECT_EQ(S.RemotePath, "Public");
  EXPECT_EQ(S.Port, 139);
  EXPECT_EQ(S.MountStyle, msCommandline);
  EXPECT_EQ(S.CustomMountPath, "/Users/old/SMB");
  EXPECT_TRUE(S.UseCustomPath);
  EXPECT_TRUE(S.CustomIsMountPoint);
  EXPECT_EQ(S.Domain, "HOME");
  EXPECT_TRUE(S.MountReadOnly);
  EXPECT_EQ(S.CMDOptions, ShareTemplate.CMDOptions);
  EXPECT_FALSE(S.WebDavUseSSL);
  EXPECT_TRUE(S.UseLogin);
  // The file's own name wins over \"template-user\", while the next share, which has no name of
  // its own, takes the template's.
  EXPECT_EQ(S.Username, "old-bob");
  EXPECT_EQ(S.Password, "typed-in-clear");
  EXPECT_TRUE(S.UseFallbackServer);
  EXPECT_EQ(S.FallbackServerGUID, "{0F0F0F0F-1111-4222-8333-555555555555}");
  EXPECT_EQ(S.AutoMountOptions, (TAutoMountOptions{amAtStartup, amOnNetworkChange}));
  EXPECT_FALSE(S.AutoMountGateway);
  EXPECT_EQ(S.AutoMountGatewayMAC, "00:00:00:00:00:00");
  EXPECT_EQ(S.AutoMountGatewayIP, "0.0.0.0");
  EXPECT_TRUE(S.UseAutoRunScript);
  EXPECT_EQ(S.AutoRunScript, "say mounted");
  EXPECT_FALSE(S.UseScriptBefore);
  EXPECT_EQ(S.ScriptBeforeMount, "say before");
  EXPECT_FALSE(S.PingBeforeMount);
  EXPECT_TRUE(S.WakeOnLAN);
  EXPECT_EQ(S.WOLMac, "00:1A:2B:3C:4D:5E");
  EXPECT_EQ(S.WOLBroadcast, "255.255.255.255");
  EXPECT_EQ(S.WOLDelay, 15);
  EXPECT_EQ(S.WOLPort, 7);
  EXPECT_EQ(S.Notes, "template notes");
  EXPECT_FALSE(S.Mounted);

  // The share defaults of the old preferences are what missing keys fall back to.
  const TNetworkShare& Nfs = ShareList().Share(1);
  EXPECT_EQ(Nfs.ShareType, stNFS);
  EXPECT_EQ(Nfs.CMDOptions, "resvport");
  EXPECT_TRUE(Nfs.UseLogin);
  EXPECT_EQ(Nfs.Username, "template-user");
  EXPECT_EQ(Nfs.RemotePath, "/export");
  EXPECT_EQ(Nfs.MenuTitle, "Exports");
  EXPECT_FALSE(Nfs.PingBeforeMount);
  EXPECT_TRUE(Nfs.Enabled);
  EXPECT_EQ(Nfs.MountStyle, msCommandline); // UseVolumes missing, template path set

  const TNetworkShare& Sshfs = ShareList().Share(2);
  EXPECT_EQ(Sshfs.ShareType, stSSHFS);
  EXPECT_EQ(Sshfs.CMDOptions, "-o reconnect");
  EXPECT_EQ(Sshfs.WOLBroadcast, "10.0.0.255");

  // The preferences import logs first, so the comparison starts at the line with which the share
  // import begins.
  const QStringList ShareLines = Log.Texts().mid(Log.Texts().indexOf("- Clearing current list"));
  EXPECT_EQ(ShareLines, (QStringList{"- Clearing current list", "  - Setting Default Share Template",
                                     "  - Trying to import 3 share definition(s)", "  - Importing share 1 : Old NAS",
                                     "  - Importing share 2 : Exports", "  - Importing share 3 : Home over SSH",
                                     "Import completed"}));
  EXPECT_EQ(Hooks.Calls.last(), "SharesImported");
}

TEST_F(vlk_networkshares_ImportV3, GUIDsOnRepeatedImports)
{
  ImportOldStyle();
  // The first share has a GUID in the file and keeps it over both imports. The second has none and
  // is given a new one each time, so nothing may rely on it until the list has been saved.
  const QString Stored = ShareList().Share(0).ShareGUID, Fresh = ShareList().Share(1).ShareGUID;
  ImportOldStyle();
  EXPECT_EQ(ShareList().Share(0).ShareGUID, Stored);
  EXPECT_NE(ShareList().Share(1).ShareGUID, Fresh);
}

TEST_F(vlk_networkshares_ImportV3, RepeatedGUIDsInTheOldFileAreReplaced)
{
  const QString A = QStringLiteral("{AAAAAAAA-0000-4000-8000-00000000000A}");
  ImportText(QStringLiteral("[Info]\nShareCount=3\n[Share_1]\nMenuName=one\nShareGUID=") + A +
             QStringLiteral("\n[Share_2]\nMenuName=two\nShareGUID=") + A +
             QStringLiteral("\n[Share_3]\nMenuName=three\nShareGUID={00000000-0000-0000-0000-000000000000}\n"));
  ASSERT_EQ(ShareList().Count(), 3);
  EXPECT_EQ(ShareList().Share(0).ShareGUID, A);
  // The lookup returning i shows that the GUIDs are distinct: had the second share kept A, the
  // search for it would end at index 0 and not 1. The all-zero GUID of the third counts as having
  // none.
  for (qint32 i = 0; i < 3; ++i)
    EXPECT_EQ(FindShareIndexByGUID(ShareList().Share(i).ShareGUID), i);
  EXPECT_NE(ShareList().Share(2).ShareGUID, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
}

TEST_F(vlk_networkshares_ImportV3, MountStyleDefaultFollowsTemplatePath)
{
  for (const bool PathSet : {true, false}) {
    // With \"/somewhere\" in the template, a share without mount keys gets msCommandline and a
    // custom path. With an empty path it gets msSystemDefault and none.
    ShareTemplate.CustomMountPath = PathSet ? "/somewhere" : "";
    ImportText("[Info]\nShareCount=1\n[Share_1]\nMenuName=x\n");
    ASSERT_EQ(ShareList().Count(), 1);
    EXPECT_EQ(ShareList().Share(0).MountStyle, PathSet ? msCommandline : msSystemDefault);
    EXPECT_EQ(ShareList().Share(0).UseCustomPath, PathSet);
  }
}

TEST_F(vlk_networkshares_ImportV3, ImportedPathGainsItsSlashOnTheNextSave)
{
  ImportOldStyle();
  ConfigIni = std::make_unique<IniFile>(IniFile::FromText(QString()));
  SaveSharesToIni();
  const QString Text = ConfigIni->Text();
  // Reopening from the text makes the load see only what was really written. \"Public\" is saved
  // as \"/Public\" and read back that way.
  ConfigIni = std::make_unique<IniFile>(IniFile::FromText(Text));
  LoadSharesFromIni();
  EXPECT_EQ(ShareList().Share(0).RemotePath, "/Public");
  EXPECT_EQ(ShareList().Share(0).Username, "old-bob");
}

TEST_F(vlk_networkshares_ImportV3, NothingToImportLeavesTheList)
{
  TNetworkShare Kept = ShareTemplate;
  Kept.MenuTitle = "kept";
  struct Case
  {
    const char* Name;
    QString File;
    QString Text;
    QString LogLine;
  };
  // The first line is only the start of the message, which goes on after the bracket, hence the
  // startsWith below.
  const Case Cases[] = {
      {"missing file", Home.Path() + "/nope/NetworkShares.ini", {}, "- ERROR: cannot read the old share definitions ("},
      {"no count", {}, "[Info]\n", "  - No Shares listed in config"},
      {"zero count", {}, "[Info]\nShareCount=0\n", "  - No Shares listed in config"},
  };
  for (const Case& C : Cases) {
    ShareList().Clear();
    ShareList().Add(Kept);
    Log.Clear();
    if (C.File.isEmpty())
      ImportText(C.Text);
    else
      ImportFile(C.File);
    ASSERT_EQ(ShareList().Count(), 1) << C.Name;
    EXPECT_EQ(ShareList().Share(0).MenuTitle, "kept") << C.Name;
    // A single log line also shows that the import stopped before its \"Clearing current list\"
    // step, so the kept record was never at risk.
    ASSERT_EQ(Log.Texts().size(), 1) << C.Name;
    EXPECT_TRUE(Log.Texts()[0].startsWith(C.LogLine)) << C.Name;
  }
}

TEST_F(vlk_networkshares_ImportV3, OutOfRangeValues)
{
  // Unknown and empty types both become stUndefined and do not take the template's type, whereas
  // \"12x\" is no number and gives way to the template's port.
  ImportText("[Info]\nShareCount=99999\n[Share_1]\nShareType=stBogus\nPort=12x\n[Share_2]\nShareType=\n");
  ASSERT_EQ(ShareList().Count(), 2);
  EXPECT_EQ(ShareList().Share(0).ShareType, stUndefined);
  EXPECT_EQ(ShareList().Share(0).Port, ShareTemplate.Port);
  EXPECT_EQ(ShareList().Share(1).ShareType, stUndefined);
  EXPECT_TRUE(Log.Texts().contains(
      "- ERROR: ShareCount 99999 does not fit the share sections in the file, reading the 2 there"));

  // A count below the sections there reads them all too, a count of none included.
  for (const char* Count : {"1", "0"}) {
    Log.Clear();
    ImportText(
        QStringLiteral("[Info]\nShareCount=%1\n[Share_1]\nMenuName=one\n[Share_3]\nMenuName=three\n").arg(Count));
    ASSERT_EQ(ShareList().Count(), 2) << Count;
    EXPECT_EQ(ShareList().Share(1).MenuTitle, "three") << Count;
    EXPECT_TRUE(Log.Texts().contains(QStringLiteral("- ERROR: ShareCount %1 does not fit the share sections in the "
                                                    "file, reading the 2 there")
                                         .arg(Count)))
        << Count;
  }
}
