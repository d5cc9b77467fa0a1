/*
 * Pins the plain-text dump of share records, for one record and for the whole list. The tests fill
 * records from ShareTemplate, dump them into a QString and compare either the complete text or
 * selected lines, so labels, column widths and blank lines are part of what is checked. The list
 * tests build their expectation from single dumps, which leaves the spacing between entries and
 * the filters to verify. ShareTemplate and the list are global state, hence the reset before each
 * test.
 */
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "platform/Clock.h"

namespace {

struct vlk_networkshares_Dump : ::testing::Test
{
  TemporaryHome Home;
  void SetUp() override
  {
    ShareList().Clear();
    SetDefaultShareTemplate();
  }
  void TearDown() override { ShareList().Clear(); }
};

// Call this only after SetUp, since fields not set here come from ShareTemplate; the expected
// MountDelay of 30 seconds and WOLPort 9 are such defaults.
TNetworkShare Full()
{
  TNetworkShare S = ShareTemplate;
  S.ShareGUID = "{12345678-ABCD-4EF0-8123-456789ABCDEF}";
  S.Enabled = true;
  // The accented letter is one character but two UTF-8 bytes, so the underline length in
  // FullRecord tells the two ways of counting apart.
  S.MenuTitle = QStringLiteral("Caf\u00e9 NAS");
  S.AutoMenuTitle = {atServername, atWakeOnLAN};
  S.ShareType = stWebDav;
  S.URL = "dav.example";
  S.RemotePath = "/files";
  S.Port = 8443;
  S.MountStyle = msCommandline;
  S.UseCustomPath = true;
  S.CustomMountPath = "/mnt/dav";
  S.CustomIsMountPoint = true;
  S.MountReadOnly = true;
  S.UseLogin = true;
  S.Username = "alice";
  S.Password = "s3cret";
  S.UseFallbackServer = true;
  S.AutoMountOptions = {amOnNetworkChange};
  S.AutoMountGateway = true;
  S.AutoMountGatewayIP = "192.168.0.1";
  S.AutoMountGatewayMAC = "AA:BB:CC:DD:EE:FF";
  S.MountAttempts = 3;
  // Only the time of day reaches the dump, as 09:05:07 with leading zeros; the date is dropped.
  S.LastMountAttempt = DateTimeToDays(QDateTime(QDate(2026, 3, 17), QTime(9, 5, 7)));
  S.UseAutoRunScript = true;
  S.AutoRunScript = "echo hi";
  S.Mounted = true;
  S.MountedPath = "/mnt/dav/files";
  S.PID = 321;
  // Set so that the exact comparison in FullRecord fails if notes ever enter the dump.
  S.Notes = "never dumped";
  return S;
}

} // namespace

TEST_F(vlk_networkshares_Dump, FullRecord)
{
  QString Text;
  ShareAsText(Text, true, Full());
  // The underline has 25 dashes: 14 for the words and the space before the title, and 11 for the
  // quoted title, whose 8 characters take 9 bytes plus two quotes. Labels are padded to 20 columns
  // before the colon. An empty text appears in one of two ways, blank as for Domain or N/A as for
  // FallbackServerGUID, even though UseFallbackServer is on.
  const QString Expected = QStringLiteral("NETWORK SHARE \"Caf\u00e9 NAS\"\n"
                                          "-------------------------\n"
                                          "ShareGUID           : {12345678-ABCD-4EF0-8123-456789ABCDEF}\n"
                                          "Enabled             : TRUE\n"
                                          "AutoMenuTitle       : Server name : TRUE\n"
                                          "                      Server Path : FALSE\n"
                                          "                      Share Type  : FALSE\n"
                                          "                      Wake on LAN : TRUE\n"
                                          "\n"
                                          "ShareType           : WebDav\n"
                                          "RevealOnMount       : FALSE\n"
                                          "\n"
                                          "URL                 : dav.example\n"
                                          "ServerAliases       : \n"
                                          "RemotePath          : /files\n"
                                          "Port                : 8443\n"
                                          "\n"
                                          "MountStyle          : Commandline\n"
                                          "UseCustomPath       : Yes\n"
                                          "CustomMountPath     : /mnt/dav\n"
                                          "CustomIsMountPoint  : Yes\n"
                                          "MountReadOnly       : Read Only\n"
                                          "\n"
                                          "Domain              : \n"
                                          "CMDOptions          : \n"
                                          "WebDavUseSSL        : TRUE\n"
                                          "\n"
                                          "UseLogin            : TRUE\n"
                                          "Username            : alice\n"
                                          "Password            : s3cret\n"
                                          "\n"
                                          "UseFallbackServer   : Yes\n"
                                          "FallbackServerGUID  : N/A\n"
                                          "\n"
                                          "AutoMountOptions    : At App Startup     : FALSE\n"
                                          "                      On Network Change  : TRUE\n"
                                          "                      On Server Appeared : FALSE\n"
                                          "AutoMountGateway    : TRUE\n"
                                          "AutoMountGatewayIP  : 192.168.0.1\n"
                                          "AutoMountGatewayMAC : AA:BB:CC:DD:EE:FF\n"
                                          "\n"
                                          "MountAttempts       : 3\n"
                                          "MountAttemptsLeft   : -1\n"
                                          "LastMountAttempt    : 09:05:07\n"
                                          "\n"
                                          "AutoMountForceStop  : FALSE\n"
                                          "UseMountDelay       : No\n"
                                          "MountDelay          : 30 seconds\n"
                                          "AllowForcedUnMount  : No\n"
                                          "UseAutoRunScript    : Yes\n"
                                          "AutoRunScript       : echo hi\n"
                                          "UseScriptBefore     : No\n"
                                          "ScriptBeforeMount   : N/A\n"
                                          "PingBeforeMount     : TRUE\n"
                                          "\n"
                                          "WakeOnLAN           : FALSE\n"
                                          "WOLMac              : 00:00:00:00:00:00\n"
                                          "WOLBroadcast        : 255.255.255.255\n"
                                          "WOLDelay            : 10 seconds\n"
                                          "WOLPort             : 9\n"
                                          "\n"
                                          "Mounted             : TRUE\n"
                                          "WasMounted          : FALSE\n"
                                          "MountedPath         : /mnt/dav/files\n"
                                          "MountedBeforeSleep  : FALSE\n"
                                          "PID (SSH)           : 321\n");
  EXPECT_EQ(Text, Expected);

  // Masked credentials; the template's defaults for the optional lines.
  ShareAsText(Text, false, Full());
  // Both values become eight stars whatever their length: alice has five letters, s3cret has six
  // characters.
  EXPECT_TRUE(Text.contains("\nUsername            : ********\nPassword            : ********\n"));
  TNetworkShare Plain = ShareTemplate;
  Plain.MenuTitle.clear();
  // An empty password stays blank under masking, so a masked dump still tells whether one is set.
  Plain.Password.clear();
  Plain.Username = "bob";
  ShareAsText(Text, false, Plain);
  // Without a title the quotes go too, leaving the base of 14 dashes. Matching at the start also
  // shows that the text of the previous dump is replaced, not appended to.
  EXPECT_TRUE(Text.startsWith("NETWORK SHARE \n--------------\n"));
  EXPECT_TRUE(Text.contains("\nUsername            : ********\nPassword            : \n"));
  // The line feeds at both ends make each entry match a whole line, not a part of a longer one.
  for (const char* Line :
       {"\nAutoMenuTitle       : Server name : TRUE\n", "\nAutoMountOptions    : NONE\n",
        "\nCustomMountPath     : N/A\n", "\nCustomIsMountPoint  : No\n", "\nMountReadOnly       : Read/Write\n",
        "\nAutoMountGatewayIP  : N/A\n", "\nAutoMountGatewayMAC : N/A\n", "\nLastMountAttempt    : 00:00:00\n",
        "\nShareType           : Undefined\n", "\nMountStyle          : SystemDefault\n",
        "\nPID (SSH)           : N/A\n"})
    EXPECT_TRUE(Text.contains(QLatin1String(Line))) << Line;
  // With no title parts chosen, the four-line AutoMenuTitle block shrinks to a single FALSE.
  Plain.AutoMenuTitle.Clear();
  Plain.UseCustomPath = false;
  // The flag is on, yet the dump must say No, because the custom path it belongs to is off and
  // empty.
  Plain.CustomIsMountPoint = true;
  Plain.CustomMountPath.clear();
  ShareAsText(Text, true, Plain);
  EXPECT_TRUE(Text.contains("\nAutoMenuTitle       : FALSE\n\n"));
  EXPECT_TRUE(Text.contains("\nCustomIsMountPoint  : No\n"));
}

TEST_F(vlk_networkshares_Dump, Separators)
{
  TNetworkShare S = ShareTemplate;
  S.ShareType = stSeparator;
  S.MenuTitle = "Office";
  S.Enabled = true;
  QString Text;
  ShareAsText(Text, true, S);
  // The rule is 28 dashes plus the quoted title: 28 + 8 = 36 for Office. Separators show nothing
  // but their title and the Enabled line.
  EXPECT_EQ(Text, QString(36, u'-') + "\n--  ENTRY SEPARATOR \"Office\"  --\n" + QString(36, u'-') +
                      "\nEnabled             : TRUE\n");
  S.MenuTitle.clear();
  S.Enabled = false;
  ShareAsText(Text, true, S);
  EXPECT_EQ(Text,
            QString(28, u'-') + "\n--  ENTRY SEPARATOR   --\n" + QString(28, u'-') + "\nEnabled             : FALSE\n");
  S.MenuTitle = QStringLiteral("B\u00fcro"); // five bytes in UTF-8
  ShareAsText(Text, true, S);
  // Five bytes and two quotes on top of 28 give 35; counting characters would give 34.
  EXPECT_TRUE(Text.startsWith(QString(35, u'-') + u'\n'));
}

TEST_F(vlk_networkshares_Dump, ListsWithFilters)
{
  QString Text;
  ListSharesAsText(Text, true, false, false);
  EXPECT_EQ(Text, "No shared defined");

  TNetworkShare A = Full();
  TNetworkShare Sep = ShareTemplate;
  Sep.ShareType = stSeparator;
  Sep.MenuTitle = "Group";
  Sep.Enabled = true;
  // B keeps the template's disabled and unmounted state, which the filters below rely on to drop
  // it.
  TNetworkShare B = ShareTemplate;
  B.MenuTitle = "Off";
  B.Username = "carol";
  ShareList().Add(A);
  ShareList().Add(Sep);
  ShareList().Add(B);
  QString DumpA, DumpSep, DumpB, DumpBMasked;
  ShareAsText(DumpA, true, A);
  // Dumped with masking on but compared with unmasked lists below, as a separator has no
  // credentials to hide.
  ShareAsText(DumpSep, false, Sep);
  ShareAsText(DumpB, true, B);

  ListSharesAsText(Text, true, false, false);
  // Four line feeds go before a separator and two before a share. Each dump already ends in one,
  // so these show as four and two empty lines.
  EXPECT_EQ(Text, DumpA + "\n\n\n\n" + DumpSep + "\n\n" + DumpB);
  ListSharesAsText(Text, true, true, false);
  // The third argument keeps enabled entries only, so B goes while the enabled separator stays.
  EXPECT_EQ(Text, DumpA + "\n\n\n\n" + DumpSep);
  ListSharesAsText(Text, true, true, true);
  // The fourth argument keeps mounted entries only, which drops the separator as well, along with
  // the line feeds before it.
  EXPECT_EQ(Text, DumpA);
  ListSharesAsText(Text, false, false, false);
  // The name carol is masked, but B's password is empty, so from the Password line on its masked
  // and unmasked dumps are the same and the tail can be taken from DumpB.
  EXPECT_TRUE(Text.endsWith("Username            : ********\n" + DumpB.mid(DumpB.indexOf("Password"))));

  // A separator first gets no leading line feeds; nothing mounted gives an empty text.
  ShareList().Remove(0);
  ListSharesAsText(Text, true, false, false);
  EXPECT_EQ(Text, DumpSep + "\n\n" + DumpB);
  ListSharesAsText(Text, true, false, true);
  // Unlike an empty list, a list whose entries are all filtered out does not give the "No shared
  // defined" text.
  EXPECT_EQ(Text, "");
}
