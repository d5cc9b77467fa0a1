/*
 * Pins down the settings format of the share list: which keys are written, how values are spelled,
 * and what loading makes of missing, odd or damaged input. Open puts an IniFile built from text
 * into the global ConfigIni, and LoadSharesFromIni then fills ShareTemplate first and ShareList
 * after it, since records fall back to the template. SaveSharesToIni goes the other way, and
 * SaveAndLoad joins both through the written text. Unusual supplies a record with telling values,
 * while two comparison helpers separate the stored fields from the run-time ones. List, template
 * and ConfigIni are shared by all tests and reset by the fixture.
 */
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

#include "TestEnvironment.h"
#include "core/vlk_ConfigIni.h"
#include "core/vlk_PassPhrase.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"
#include "fakes/FakeMainFormHooks.h"
#include "fakes/RecordingLogSink.h"
#include "support/qnh_Encryption.h"

namespace {

struct vlk_networkshares_Ini : ::testing::Test
{
  TemporaryHome Home;
  RecordingLogSink Log;
  FakeMainFormHooks Hooks;

  void SetUp() override
  {
    ShareList().Clear();
    // Tests overwrite the global template, and loading replaces it too, so each one has to start
    // from the built-in defaults.
    SetDefaultShareTemplate();
  }
  void TearDown() override
  {
    ConfigIni.reset();
    ShareList().Clear();
  }
  static void Open(const QString& Text) { ConfigIni = std::make_unique<IniFile>(IniFile::FromText(Text)); }
  // Saves the list and the template, then reads them back from the text written.
  static void SaveAndLoad()
  {
    // Saving into an empty file means that no key from an earlier text can stand in for one that
    // was not written.
    Open(QString());
    SaveSharesToIni();
    const QString Text = ConfigIni->Text();
    Open(Text);
    LoadSharesFromIni();
  }
};

// A record in which every field differs from the template's defaults.
TNetworkShare Unusual()
{
  // A new stored field needs a value here, a line in ExpectStoredFieldsEqual and a key in
  // WrittenKeysAndValues. Without the first two, a round trip that loses it would go unnoticed.
  TNetworkShare S;
  S.ShareGUID = QStringLiteral("{12345678-ABCD-4EF0-8123-456789ABCDEF}");
  S.Enabled = true;
  // The title holds characters with a meaning in ini files (equals sign, brackets, semicolon,
  // hash) and a letter outside ASCII. Cutting the value at any of them would show up in the round
  // trip.
  S.MenuTitle = QStringLiteral("T\u00eftel = [x]; #1");
  S.AutoMenuTitle = {atServerpath, atWakeOnLAN};
  S.SeparatorLine = false;
  S.SeparatorIsSubMenu = true;
  S.HideDesktopIcon = true;
  S.ShareType = stSSHFS;
  S.RevealOnMount = true;
  S.URL = QStringLiteral("host.example");
  S.ServerAliases = QStringLiteral("[a][b]");
  S.RemotePath = QStringLiteral("/home/me");
  S.Port = 2222;
  S.MountStyle = msCommandline;
  S.UseCustomPath = true;
  S.CustomMountPath = QStringLiteral("/mnt/x y");
  S.CustomIsMountPoint = true;
  S.MountReadOnly = true;
  S.Domain = QStringLiteral("DOM");
  S.CMDOptions = QStringLiteral("-o reconnect");
  S.WebDavUseSSL = false;
  S.UseLogin = true;
  S.Username = QStringLiteral("me\u00df");
  // Blank, quote, equals sign, dollar signs and a non-ASCII letter all have to survive enciphering
  // as well as the ini layout.
  S.Password = QStringLiteral("pa$$ \"w\u00f6rd=x");
  S.UseFallbackServer = true;
  S.FallbackServerGUID = QStringLiteral("{FFFFFFFF-0000-4000-8000-000000000000}");
  S.AutoMountOptions = {amAtStartup, amOnServerAppear};
  S.AutoMountGateway = true;
  S.AutoMountGatewayMAC = QStringLiteral("01:02:03:04:05:06");
  S.AutoMountGatewayIP = QStringLiteral("10.0.0.1");
  S.AllowForcedUnMount = true;
  S.UseMountDelay = true;
  S.MountDelay = 7;
  S.UseAutoRunScript = true;
  S.AutoRunScript = QStringLiteral("open -a X");
  S.UseScriptBefore = true;
  S.ScriptBeforeMount = QStringLiteral("echo 1");
  S.PingBeforeMount = false;
  S.WakeOnLAN = true;
  S.WOLMac = QStringLiteral("0A:0B:0C:0D:0E:0F");
  S.WOLBroadcast = QStringLiteral("10.0.0.255");
  S.WOLDelay = 3;
  S.WOLPort = 7;
  S.MountAttempts = 4;
  // The empty line gives two line breaks in a row, which must not be merged into one when notes
  // are put on a single ini line.
  S.Notes = QStringLiteral("line 1\nline 2\n\nline 4");
  // Run-time state, never stored.
  S.AutoMountForceStop = true;
  S.WasMounted = true;
  S.Mounted = true;
  S.MountedPath = QStringLiteral("/Volumes/x");
  S.MountedBeforeSleep = true;
  S.MountAttemptsLeft = 2;
  S.LastMountAttempt = 46000.5;
  S.PID = 4242;
  return S;
}

void ExpectStoredFieldsEqual(const TNetworkShare& A, const TNetworkShare& B)
{
// The field name is turned into text as well, so a failure says which field differs. Only fields
// that are written to the file belong in the list below.
#define SAME(F) EXPECT_EQ(A.F, B.F) << #F
  SAME(ShareGUID);
  SAME(Enabled);
  SAME(MenuTitle);
  SAME(AutoMenuTitle);
  SAME(SeparatorLine);
  SAME(SeparatorIsSubMenu);
  SAME(HideDesktopIcon);
  SAME(ShareType);
  SAME(RevealOnMount);
  SAME(URL);
  SAME(ServerAliases);
  SAME(RemotePath);
  SAME(Port);
  SAME(MountStyle);
  SAME(UseCustomPath);
  SAME(CustomMountPath);
  SAME(CustomIsMountPoint);
  SAME(MountReadOnly);
  SAME(Domain);
  SAME(CMDOptions);
  SAME(WebDavUseSSL);
  SAME(UseLogin);
  SAME(Username);
  SAME(Password);
  SAME(UseFallbackServer);
  SAME(FallbackServerGUID);
  SAME(AutoMountOptions);
  SAME(AutoMountGateway);
  SAME(AutoMountGatewayMAC);
  SAME(AutoMountGatewayIP);
  SAME(AllowForcedUnMount);
  SAME(UseMountDelay);
  SAME(MountDelay);
  SAME(UseAutoRunScript);
  SAME(AutoRunScript);
  SAME(UseScriptBefore);
  SAME(ScriptBeforeMount);
  SAME(PingBeforeMount);
  SAME(WakeOnLAN);
  SAME(WOLMac);
  SAME(WOLBroadcast);
  SAME(WOLDelay);
  SAME(WOLPort);
  SAME(MountAttempts);
  SAME(Notes);
#undef SAME
}

// Run-time state splits in two after a load. The first four fields must be cleared whatever the
// template holds, while the last four are taken over from the template passed in.
void ExpectRunTimeFieldsOf(const TNetworkShare& S, const TNetworkShare& Template)
{
  EXPECT_FALSE(S.AutoMountForceStop);
  EXPECT_FALSE(S.Mounted);
  EXPECT_TRUE(S.MountedPath.isEmpty());
  EXPECT_FALSE(S.MountedBeforeSleep);
  EXPECT_EQ(S.WasMounted, Template.WasMounted);
  EXPECT_EQ(S.MountAttemptsLeft, Template.MountAttemptsLeft);
  EXPECT_EQ(S.LastMountAttempt, Template.LastMountAttempt);
  EXPECT_EQ(S.PID, Template.PID);
}

} // namespace

TEST_F(vlk_networkshares_Ini, HandWrittenFileLandsInEveryField)
{
  Open(ReadFixture(QStringLiteral("settings/shares.ini")));
  LoadSharesFromIni();
  ASSERT_EQ(ShareList().Count(), 3); // the file counts 4: the sections there are read

  // The template: missing keys keep the built-in defaults, option sets included.
  const TNetworkShare& T = ShareTemplate;
  EXPECT_TRUE(T.Enabled);
  EXPECT_EQ(T.MenuTitle, "New share");
  EXPECT_EQ(T.AutoMenuTitle, (TAutoMenuTitleOptions{atServername, atServerpath, atWakeOnLAN}));
  EXPECT_EQ(T.ShareType, stAFP);
  EXPECT_EQ(T.MountStyle, msCommandline);
  EXPECT_EQ(T.CustomMountPath, "/srv/mounts");
  EXPECT_TRUE(T.WebDavUseSSL);
  EXPECT_TRUE(T.PingBeforeMount);
  EXPECT_EQ(T.MountDelay, 30);
  EXPECT_EQ(T.MountAttempts, 3);
  EXPECT_EQ(T.WOLPort, 7);
  EXPECT_EQ(T.WOLBroadcast, "255.255.255.255");
  // This is a run-time field without a key in the file, so the value comes from the built-in
  // defaults.
  EXPECT_EQ(T.MountAttemptsLeft, -1);

  const TNetworkShare& S = ShareList().Share(0);
  EXPECT_EQ(S.ShareGUID, "{1A2B3C4D-0000-4000-8000-00000000ABCD}");
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.MenuTitle, "Media on NAS");
  EXPECT_FALSE(S.SeparatorLine);
  EXPECT_TRUE(S.SeparatorIsSubMenu);
  EXPECT_TRUE(S.HideDesktopIcon);
  EXPECT_EQ(S.AutoMenuTitle, (TAutoMenuTitleOptions{atServerpath, atShareType}));
  EXPECT_EQ(S.ShareType, stSMB);
  EXPECT_TRUE(S.RevealOnMount);
  EXPECT_EQ(S.URL, "nas.local");
  EXPECT_EQ(S.ServerAliases, "[nas][nas.fritz.box]");
  EXPECT_EQ(S.RemotePath, "/Media/Movies");
  EXPECT_EQ(S.Port, 445);
  EXPECT_EQ(S.MountStyle, msSystemDefault);
  EXPECT_EQ(S.CustomMountPath, "/Users/me/Mounts");
  EXPECT_TRUE(S.UseCustomPath);
  EXPECT_TRUE(S.CustomIsMountPoint);
  EXPECT_TRUE(S.MountReadOnly);
  EXPECT_EQ(S.Domain, "WORKGROUP");
  EXPECT_EQ(S.CMDOptions, "nobrowse");
  EXPECT_FALSE(S.WebDavUseSSL);
  EXPECT_TRUE(S.UseLogin);
  EXPECT_EQ(S.Username, "alice");
  EXPECT_EQ(S.Password, QStringLiteral("s3cr3t p\u00e4sswort"));
  EXPECT_TRUE(S.UseFallbackServer);
  EXPECT_EQ(S.FallbackServerGUID, "{99999999-0000-4000-8000-000000000001}");
  EXPECT_EQ(S.AutoMountOptions, (TAutoMountOptions{amAtStartup, amOnServerAppear}));
  EXPECT_TRUE(S.AutoMountGateway);
  EXPECT_EQ(S.AutoMountGatewayMAC, "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(S.AutoMountGatewayIP, "192.168.1.1");
  EXPECT_EQ(S.MountAttempts, 5);
  EXPECT_TRUE(S.UseMountDelay);
  EXPECT_EQ(S.MountDelay, 12);
  EXPECT_TRUE(S.AllowForcedUnMount);
  EXPECT_TRUE(S.UseAutoRunScript);
  EXPECT_EQ(S.AutoRunScript, "echo mounted");
  EXPECT_TRUE(S.UseScriptBefore);
  EXPECT_EQ(S.ScriptBeforeMount, "echo before");
  EXPECT_FALSE(S.PingBeforeMount);
  EXPECT_TRUE(S.WakeOnLAN);
  EXPECT_EQ(S.WOLMac, "00:11:22:33:44:55");
  EXPECT_EQ(S.WOLBroadcast, "192.168.1.255");
  EXPECT_EQ(S.WOLDelay, 20);
  EXPECT_EQ(S.WOLPort, 9);
  EXPECT_EQ(S.Notes, "first line\nsecond line");
  ExpectRunTimeFieldsOf(S, T);

  const TNetworkShare& Separator = ShareList().Share(1);
  EXPECT_EQ(Separator.ShareType, stSeparator);
  EXPECT_FALSE(Separator.Enabled);
  // A separator's title stands between 7 line characters in front and 51 behind, so \"Office\"
  // gives 7 + 6 + 51 = 64 characters.
  EXPECT_EQ(ShareNodeText(Separator), QString(7, QChar(0x2500)) + "Office" + QString(51, QChar(0x2500)));

  // Unreadable values fall back to the template; an upper-case NFS type ignores UseLogin.
  const TNetworkShare& Nfs = ShareList().Share(2);
  EXPECT_EQ(Nfs.ShareType, stNFS);
  EXPECT_FALSE(Nfs.UseLogin);
  EXPECT_EQ(Nfs.Username, "plainuser");
  EXPECT_EQ(Nfs.Password, "");
  EXPECT_EQ(Nfs.MountStyle, msCommandline);
  EXPECT_EQ(Nfs.RemotePath, "/");
  EXPECT_EQ(Nfs.Port, 0);
  EXPECT_TRUE(Nfs.Enabled);
  EXPECT_FALSE(Nfs.AutoMountGateway);
  EXPECT_EQ(Nfs.AutoMenuTitle, T.AutoMenuTitle);
  EXPECT_EQ(Nfs.CMDOptions, "-o soft");
  EXPECT_EQ(Nfs.Notes, "template note");

  // The whole log is compared, so an extra line fails the test too. The order shows the template
  // being loaded before any share, which the fallback of missing keys depends on.
  EXPECT_EQ(Log.Texts(), (QStringList{
                             "  - Clearing shares list",
                             "  - Loading Share Template",
                             "- ERROR: ShareCount 4 does not fit the share sections in the file, reading the 3 there",
                             "  - 3 Network Share Definition(s) found on disk",
                             "  - Loading Network Share 1 \"Media on NAS\"",
                             "  - Loading Network Share 2 \"Office\"",
                             "  - Loading Network Share 3 \"Backup\"",
                             "- Loading Shares completed",
                         }));
  for (const auto& E : Log.Entries)
    EXPECT_FALSE(E.BlankLineBefore);
  // Each hook runs once per load, and the appear list is brought up to date before the form is
  // told that the shares are there.
  EXPECT_EQ(Hooks.Calls, (QStringList{"UpdateMountOnAppearList", "SharesLoaded"}));
}

TEST_F(vlk_networkshares_Ini, WriteThenReadGivesBackEveryStoredField)
{
  const TNetworkShare Original = Unusual();
  ShareList().Add(Original);
  TNetworkShare Second = Unusual();
  // A second record with the GUID of the first would be given a new one on loading, and the
  // comparison with Second would fail.
  Second.ShareGUID = QStringLiteral("{22222222-ABCD-4EF0-8123-456789ABCDEF}");
  Second.ShareType = stNFS;
  // Loading turns UseLogin off for NFS whatever the file says, so a true here could not come back.
  Second.UseLogin = false;
  Second.Username.clear();
  Second.Password.clear();
  ShareList().Add(Second);
  ShareTemplate = Unusual();
  // An empty option set has to be written as explicit values. If the keys were left out, loading
  // would fall back to the built-in set of three options.
  ShareTemplate.AutoMenuTitle.Clear();
  ShareTemplate.ShareGUID = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
  // Loading overwrites ShareTemplate, so the expected state must be copied before SaveAndLoad.
  const TNetworkShare SavedTemplate = ShareTemplate;

  SaveAndLoad();

  ASSERT_EQ(ShareList().Count(), 2);
  ExpectStoredFieldsEqual(ShareList().Share(0), Original);
  ExpectStoredFieldsEqual(ShareList().Share(1), Second);
  ExpectStoredFieldsEqual(ShareTemplate, SavedTemplate);
  // The template's run-time fields come from the built-in defaults, the records' from the template.
  TNetworkShare Defaults = ShareTemplate;
  SetDefaultShareTemplate();
  ExpectRunTimeFieldsOf(Defaults, ShareTemplate);
  ExpectRunTimeFieldsOf(ShareList().Share(0), Defaults);
}

TEST_F(vlk_networkshares_Ini, WrittenKeysAndValues)
{
  ShareList().Add(Unusual());
  Open(QString());
  SaveSharesToIni();
  const IniFile& Ini = *ConfigIni;
  EXPECT_EQ(Ini.Sections(), (QStringList{"ShareTemplate", "Info", "Share1"}));
  EXPECT_EQ(Ini.ReadString("Info", "ShareCount", ""), "1");
  // The list is compared with its order, and it is the same for the template and for shares.
  // Option sets take one key per option. Settings files already on disk use these names, so
  // renaming a key makes its old value look missing.
  const QStringList Keys{"ShareGUID",
                         "Enabled",
                         "MenuTitle",
                         "SeparatorLine",
                         "SeparatorIsSubMenu",
                         "HideDesktopIcon",
                         "AutoMenuTitle_Servername",
                         "AutoMenuTitle_Serverpath",
                         "AutoMenuTitle_ShareType",
                         "AutoMenuTitle_WakeOnLAN",
                         "ShareType",
                         "RevealOnMount",
                         "URL",
                         "ServerAliases",
                         "RemotePath",
                         "Port",
                         "MountStyle",
                         "CustomMountPath",
                         "UseCustomPath",
                         "CustomIsMountPoint",
                         "MountReadOnly",
                         "Domain",
                         "CMDOptions",
                         "WebDavUseSSL",
                         "UseLogin",
                         "Username",
                         "Password",
                         "UseFallbackServer",
                         "FallbackServerGUID",
                         "AutoMountOptions_AtStartup",
                         "AutoMountOptions_OnNetworkChange",
                         "AutoMountOptions_OnServerAppear",
                         "AutoMountGateway",
                         "AutoMountGatewayMAC",
                         "AutoMountGatewayIP",
                         "MountAttempts",
                         "UseMountDelay",
                         "MountDelay",
                         "AllowForcedUnMount",
                         "UseAutoRunScript",
                         "AutoRunScript",
                         "UseScriptBefore",
                         "ScriptBeforeMount",
                         "PingBeforeMount",
                         "WakeOnLAN",
                         "WOLMac",
                         "WOLBroadcast",
                         "WOLDelay",
                         "WOLPort",
                         "Notes"};
  EXPECT_EQ(Ini.SectionKeys("Share1"), Keys);
  EXPECT_EQ(Ini.SectionKeys("ShareTemplate"), Keys);
  // The share type is stored under its full enum name, but the mount style without its prefix.
  EXPECT_EQ(Ini.ReadString("Share1", "ShareType", ""), "stSSHFS");
  EXPECT_EQ(Ini.ReadString("Share1", "MountStyle", ""), "Commandline");
  EXPECT_EQ(Ini.ReadString("Share1", "Enabled", ""), "Yes");
  EXPECT_EQ(Ini.ReadString("Share1", "SeparatorLine", ""), "No");
  EXPECT_EQ(Ini.ReadString("Share1", "Notes", ""), "line 1<--CR-->line 2<--CR--><--CR-->line 4");
  EXPECT_EQ(Ini.ReadString("ShareTemplate", "MountStyle", ""), "SystemDefault");
  // Credentials are stored enciphered only; an empty one is enciphered too.
  const QString StoredPassword = Ini.ReadString("Share1", "Password", "");
  // The password is checked by deciphering the stored text, and the searches below then make sure
  // that neither credential appears readable anywhere in the file.
  EXPECT_EQ(DecryptFromBase64(ProgramPassPhrase(), StoredPassword, true), Unusual().Password);
  EXPECT_FALSE(Ini.Text().contains(Unusual().Password));
  EXPECT_FALSE(Ini.Text().contains(QStringLiteral("me\u00df")));
  // Twelve base64 characters carry 7 to 9 bytes, so an empty user name is not stored as an empty
  // value.
  EXPECT_EQ(Ini.ReadString("ShareTemplate", "Username", "").size(), 12);
  EXPECT_EQ(Log.Texts(), (QStringList{"  - Saving Share Template", "  - 1 Network Share Definition(s) in system",
                                      QStringLiteral("  - Saving Network Share 1 \"T\u00eftel = [x]; #1\""),
                                      "- Saving Shares completed"}));
}

TEST_F(vlk_networkshares_Ini, RemotePathAndNotesForms)
{
  struct Case
  {
    QString InMemory, Written, ReadBack;
  };
  // Saving takes one slash off the end and makes sure that what remains, if anything, starts with
  // one. So \"share/\" becomes \"/share\" and \"//\" becomes \"/\", while \"/\" shrinks to nothing
  // and stays empty when read back.
  const Case Cases[] = {
      {"share/", "/share", "/share"}, {"/", "", ""}, {"//", "/", "/"}, {"a/b", "/a/b", "/a/b"},
      {"/a/b/", "/a/b", "/a/b"},      {"", "", ""},
  };
  for (const Case& C : Cases) {
    ShareList().Clear();
    TNetworkShare S = ShareTemplate;
    S.RemotePath = C.InMemory;
    ShareList().Add(S);
    Open(QString());
    SaveShareToIni("Share1", ShareList().Share(0));
    // The default \"?\" tells a key that is missing from one that is stored with an empty value.
    EXPECT_EQ(ConfigIni->ReadString("Share1", "RemotePath", "?"), C.Written) << qPrintable(C.InMemory);
    // The slashes are changed in the written text only, and saving leaves the record in memory as
    // it was.
    EXPECT_EQ(ShareList().Share(0).RemotePath, C.InMemory);
    TNetworkShare Back;
    LoadShareFromIni("Share1", Back);
    EXPECT_EQ(Back.RemotePath, C.ReadBack) << qPrintable(C.InMemory);
  }
  // A typed "<--CR-->" turns into a line break on the next load.
  Open("[Share1]\nNotes=one<--CR-->two<--CR-->\nRemotePath=x/\n");
  TNetworkShare Back;
  LoadShareFromIni("Share1", Back);
  EXPECT_EQ(Back.Notes, "one\ntwo\n");
  // Reading adds the leading slash but keeps the one at the end, which only saving removes.
  EXPECT_EQ(Back.RemotePath, "/x/");
}

TEST_F(vlk_networkshares_Ini, StoredTypeAndMountStyleTexts)
{
  struct Case
  {
    QString Type, Style;
    TNetworkShareType ExpectedType;
    TMounStyle ExpectedStyle;
    bool UseLogin;
  };
  // Type names match in any case, but \"SystemDefault\" must match exactly, and every other style
  // text here means Commandline. A number such as \"9\" is not taken as the position of a type.
  // Each case stores UseLogin=Yes, and only the NFS one reads it as off.
  const Case Cases[] = {
      {"STNFS", "SystemDefault", stNFS, msSystemDefault, false},
      {"stsmb", "systemdefault", stSMB, msCommandline, true},
      {"stSeparator", "Commandline", stSeparator, msCommandline, true},
      {"stNoSuchType", "", stUndefined, msCommandline, true},
      {"", "anything", stUndefined, msCommandline, true},
      {"9", " SystemDefault ", stUndefined, msSystemDefault, true}, // blanks around a value are layout
  };
  for (const Case& C : Cases) {
    Open("[S]\nShareType=" + C.Type + "\nMountStyle=" + C.Style + "\nUseLogin=Yes\n");
    TNetworkShare S;
    LoadShareFromIni("S", S);
    EXPECT_EQ(S.ShareType, C.ExpectedType) << qPrintable(C.Type);
    EXPECT_EQ(S.MountStyle, C.ExpectedStyle) << qPrintable(C.Style);
    EXPECT_EQ(S.UseLogin, C.UseLogin) << qPrintable(C.Type);
  }
}

TEST_F(vlk_networkshares_Ini, BadFilesGiveDefaultsNeverACrash)
{
  const QString Good = ReadFixture(QStringLiteral("settings/shares.ini"));
  QByteArray Binary;
  for (int i = 0; i < 4096; ++i)
    Binary.append(char((i * 7919) % 256));
  struct Case
  {
    QString Name, Text;
    qint32 Shares;
  };
  // The cut falls 16 characters after the start of the match, 11 for \"RemotePath=\" and 5 for
  // \"Media\", so later keys and sections are lost. 2147483647 is the largest 32-bit value, and
  // the lower-case \"share3\" still counts as a section. The 20-digit count fits no integer type.
  const Case Cases[] = {
      {"truncated", Good.left(Good.indexOf("RemotePath=Media") + 16), 1},
      {"binary", QString::fromLatin1(Binary), 0},
      {"negative count", "[Info]\nShareCount=-3\n[Share1]\nMenuTitle=x\n", 1},
      {"count too large", "[Info]\nShareCount=2147483647\n[Share1]\nMenuTitle=a\n[share3]\nMenuTitle=c\n", 2},
      {"count no number", "[Info]\nShareCount=99999999999999999999\n", 0},
      {"empty", "", 0},
  };
  for (const Case& C : Cases) {
    Log.Clear();
    Hooks.Calls.clear();
    Open(C.Text);
    LoadSharesFromIni();
    // The list is not cleared between the cases, so the count is right only if loading drops the
    // shares of the case before.
    EXPECT_EQ(ShareList().Count(), C.Shares) << qPrintable(C.Name);
    EXPECT_EQ(Log.Texts().last(), "- Loading Shares completed") << qPrintable(C.Name);
    EXPECT_EQ(Hooks.Calls, (QStringList{"UpdateMountOnAppearList", "SharesLoaded"}));
  }
  // The truncated file still gives the first share what it holds.
  Open(Cases[0].Text);
  LoadSharesFromIni();
  EXPECT_EQ(ShareList().Share(0).RemotePath, "/Media");
  EXPECT_EQ(ShareList().Share(0).Port, ShareTemplate.Port);
}

// The count cannot lose a definition that the file holds, nor invent one it lacks.
TEST_F(vlk_networkshares_Ini, ShareCountThatDoesNotFitTheSectionsReadsTheSectionsThere)
{
  // One arg() call fills both places in the text, because QString replaces every occurrence of the
  // lowest marker. Section 3 therefore gets the title \"s3\".
  const auto Sections = [](std::initializer_list<int> Numbers) {
    QString T;
    for (const int n : Numbers)
      T += QStringLiteral("[Share%1]\nMenuTitle=s%1\n").arg(n);
    return T;
  };
  struct Case
  {
    const char* Count; // nullptr: no ShareCount key
    QString Shares;
    QStringList Titles;
    bool Logged; // the count is logged as read
  };
  // A count fits only if the sections are numbered 1 up to that count. \"3\" with sections 4, 1
  // and 2 has the right amount but is still logged, and the shares come in number order, not file
  // order. 4294967297 is 2^32 + 1 and would pass for 1 if cut to 32 bits. A count of zero, or none
  // at all, is in order when there are no sections.
  const Case Cases[] = {
      {"3", Sections({1, 2, 3}), {"s1", "s2", "s3"}, false},
      {"2", Sections({1, 2, 3}), {"s1", "s2", "s3"}, true},
      {"1", Sections({1, 3}), {"s1", "s3"}, true},
      {"0", Sections({1}), {"s1"}, true},
      {"0", QString(), {}, false},
      {nullptr, QString(), {}, false},
      {"-2", Sections({1, 2, 3}), {"s1", "s2", "s3"}, true},
      {"5", Sections({1, 2, 4}), {"s1", "s2", "s4"}, true},
      {"3", Sections({4, 1, 2}), {"s1", "s2", "s4"}, true},
      {"4294967297", Sections({1, 2}), {"s1", "s2"}, true},
      {"twelve", Sections({2}), {"s2"}, true},
      {"", Sections({1}), {"s1"}, true},
      {nullptr, Sections({1, 2}), {"s1", "s2"}, true},
  };
  for (const Case& C : Cases) {
    const QString Info = C.Count ? QStringLiteral("[Info]\nShareCount=%1\n").arg(C.Count) : QStringLiteral("[Info]\n");
    Log.Clear();
    Open(Info + C.Shares);
    LoadSharesFromIni();
    QStringList Titles;
    for (const TNetworkShare& S : ShareList().Shares())
      Titles << S.MenuTitle;
    EXPECT_EQ(Titles, C.Titles) << (C.Count ? C.Count : "(none)");
    const QString Line =
        QStringLiteral("- ERROR: ShareCount ") + (C.Count ? C.Count : "(missing)") +
        QStringLiteral(" does not fit the share sections in the file, reading the %1 there").arg(C.Titles.size());
    // The check runs both ways: a mismatch must be logged in exactly these words, and a fitting
    // count must not be.
    EXPECT_EQ(Log.Texts().contains(Line), C.Logged) << qPrintable(Line);
  }

  // No fixed limit: a list of more than 10,000 definitions is read whole.
  QString Big = QStringLiteral("[Info]\nShareCount=10002\n");
  for (int n = 1; n <= 10002; ++n)
    Big += QStringLiteral("[Share%1]\nMenuTitle=s%1\n").arg(n);
  Open(Big);
  LoadSharesFromIni();
  ASSERT_EQ(ShareList().Count(), 10002);
  // Index 10001 holding \"s10002\" also shows that sections are sorted by number. Sorted as text,
  // \"Share9999\" would come last.
  EXPECT_EQ(ShareList().Share(10001).MenuTitle, "s10002");
}

// Each definition must be found by its own GUID: a wake-up remount, a fallback or a
// status match asked for one of these found the first instead.
TEST_F(vlk_networkshares_Ini, EveryShareHasAGUIDOfItsOwnAfterLoading)
{
  const QString A = QStringLiteral("{AAAAAAAA-0000-4000-8000-00000000000A}");
  const QString B = QStringLiteral("{BBBBBBBB-0000-4000-8000-00000000000B}");
  // Between them the cases cover a missing, an all-zero and an empty GUID, and three shares with
  // A, of which only the first may keep it. B sits between the repeats and must come through
  // untouched.
  const struct
  {
    const char* Title;
    QString Stored; // null: no ShareGUID key
    bool Kept;
  } Cases[] = {{"none", QString(), false},
               {"zero", QStringLiteral("{00000000-0000-0000-0000-000000000000}"), false},
               {"empty", QStringLiteral(""), false},
               {"first A", A, true},
               {"second A", A, false},
               {"B", B, true},
               {"third A", A, false}};
  QString Text = QStringLiteral("[Info]\nShareCount=7\n");
  int n = 0;
  for (const auto& C : Cases) {
    Text += QStringLiteral("[Share%1]\nMenuTitle=%2\n").arg(++n).arg(QLatin1String(C.Title));
    // The test is for null and not for empty, because the \"empty\" case has to write the key
    // without a value while \"none\" leaves it out.
    if (!C.Stored.isNull())
      Text += QStringLiteral("ShareGUID=") + C.Stored + u'\n';
  }
  Open(Text);
  LoadSharesFromIni();
  ASSERT_EQ(ShareList().Count(), 7);

  // Newly made GUIDs must have the same form as the stored ones here: braces around it and
  // upper-case hex digits.
  const QRegularExpression Form(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
  QSet<QString> Seen;
  for (qint32 i = 0; i < 7; ++i) {
    const auto& C = Cases[i];
    SCOPED_TRACE(C.Title);
    const QString GUID = ShareList().Share(i).ShareGUID;
    EXPECT_TRUE(Form.match(GUID).hasMatch()) << qPrintable(GUID);
    EXPECT_NE(GUID, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(GUID == C.Stored, C.Kept);
    EXPECT_FALSE(Seen.contains(GUID));
    Seen.insert(GUID);
    // Searching by the GUID has to lead back to the same position. With a repeat left in the list,
    // it would end at the earlier share.
    EXPECT_EQ(FindShareIndexByGUID(GUID), i);
    const QString Replaced = QStringLiteral("  - Network Share %1 \"%2\" had ").arg(i + 1).arg(QLatin1String(C.Title));
    const QStringList Lines = Log.Texts();
    // A replaced GUID is logged once, in a line that ends with the new value, and a kept one is
    // not logged at all.
    EXPECT_EQ(std::count_if(Lines.cbegin(), Lines.cend(),
                            [&](const QString& L) { return L.startsWith(Replaced) && L.endsWith(GUID); }),
              C.Kept ? 0 : 1);
  }
  EXPECT_TRUE(Log.Texts().contains(QStringLiteral("  - Network Share 5 \"second A\" had the ShareGUID ") + A +
                                   QStringLiteral(" of an earlier share, new ShareGUID ") +
                                   ShareList().Share(4).ShareGUID));
  // The template keeps its own.
  EXPECT_EQ(ShareTemplate.ShareGUID, QStringLiteral("{00000000-0000-0000-0000-000000000000}"));

  // Saved and read again, nothing changes any more.
  const QStringList Before = [] {
    QStringList G;
    for (const TNetworkShare& S : ShareList().Shares())
      G << S.ShareGUID;
    return G;
  }();
  Log.Clear();
  SaveAndLoad();
  for (qint32 i = 0; i < 7; ++i)
    EXPECT_EQ(ShareList().Share(i).ShareGUID, Before[i]);
  const QStringList After = Log.Texts();
  // With no replacement logged on the second load, the GUIDs made on the first one have reached
  // the file. References by GUID, such as a fallback server, therefore stay valid from then on.
  EXPECT_FALSE(std::any_of(After.cbegin(), After.cend(),
                           [](const QString& L) { return L.contains(QStringLiteral("new ShareGUID")); }));
}

TEST_F(vlk_networkshares_Ini, NoOpenSettingsFile)
{
  // With no IniFile in ConfigIni, saving, loading and importing must each throw std::logic_error
  // and not go through a null pointer.
  ConfigIni.reset();
  EXPECT_THROW(SaveSharesToIni(), std::logic_error);
  EXPECT_THROW(LoadSharesFromIni(), std::logic_error);
  EXPECT_THROW(ImportV3Shares(), std::logic_error);
}

TEST_F(vlk_networkshares_Ini, NodeTextAndImage)
{
  TNetworkShare S = ShareTemplate;
  S.MenuTitle = "NAS";
  S.ShareType = stAFP;
  S.Enabled = true;
  // An ordinary title gets three blanks at its end, so the text shown is longer than MenuTitle
  // itself.
  EXPECT_EQ(ShareNodeText(S), "NAS   ");
  EXPECT_EQ(ShareImageIndex(S, 22), 12);
  S.Enabled = false;
  // A disabled share gives image 1 whatever the second argument is, here 22 and 0.
  EXPECT_EQ(ShareImageIndex(S, 22), 1);
  EXPECT_EQ(ShareImageIndex(S, 0), 1);
  S.ShareType = stSeparator;
  // A title of blanks and tabs counts as none, so the 7 characters in front are dropped and a
  // plain line of 51 remains.
  S.MenuTitle = " \t ";
  EXPECT_EQ(ShareNodeText(S), QString(51, QChar(0x2500)));
}
