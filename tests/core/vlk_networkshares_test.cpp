/*
 * Tests the parts of the share code that need no settings file: automatic menu titles, type names,
 * the built-in template, GUIDs and the share list. The title and name tests work on local records.
 * The GUID and list tests share the global ShareList(), so their fixture empties it before and
 * after a test. The list is checked both through its own methods and as a Qt item model, with its
 * roles and its reset signal.
 */
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/vlk_ShareList.h"
#include "core/vlk_networkshares.h"

namespace {

// Sets the fields that the title tests vary. The menu title starts as "Typed", which tells a title
// that was left alone from one that was built.
TNetworkShare Share(TNetworkShareType Type, const QString& URL, const QString& Path, TAutoMenuTitleOptions Options,
                    bool WOL = false, const QString& Title = QStringLiteral("Typed"))
{
  TNetworkShare S;
  S.ShareType = Type;
  S.URL = URL;
  S.RemotePath = Path;
  S.AutoMenuTitle = Options;
  S.WakeOnLAN = WOL;
  S.MenuTitle = Title;
  return S;
}

struct vlk_networkshares_List : ::testing::Test
{
  void SetUp() override { ShareList().Clear(); }
  void TearDown() override { ShareList().Clear(); }
};

} // namespace

TEST(vlk_networkshares_AutoMenuTitle, ExamplesAndEdgeCases)
{
  const TAutoMenuTitleOptions All{atServername, atServerpath, atShareType, atWakeOnLAN};
  struct Case
  {
    TNetworkShare S;
    QString Expected;
  };
  // The parts come in a fixed order whatever the order of the options: type, last path part,
  // server, wake sign. The server gets brackets only when a path part stands before it. A path
  // ending in a slash has an empty last part and gives "root". SSH and WOL shares leave the path
  // out. When no part results, the typed title is used.
  const Case Cases[] = {
    {Share(stSMB, "nas.local", "/Media/Movies", All, true), QStringLiteral("SMB Movies (nas.local)  \u23FB")},
    {Share(stSMB, "nas.local", "/Media/Movies", {atServername}), "nas.local"},
    {Share(stSMB, "", "/x", {atShareType, atServername}), "SMB undefined server"},
    {Share(stSMB, "nas", "/", {atServerpath}), "root"},
    {Share(stNFS, "nas", "/export/", {atServerpath, atServername}), "root (nas)"},
    {Share(stAFP, "smb://a/b\\server", "C:\\dir\\sub", {atServerpath, atServername}), "sub (server)"},
    {Share(stSSH, "host", "/home", {atServerpath, atServername}), "host"},
    {Share(stWOL, "host", "/home", {atServerpath, atServername, atShareType}), "WOL host"},
    {Share(stSeparator, "", "/home", {atServerpath}), "Typed"},
    {Share(stSMB, "nas", "/x", {atWakeOnLAN}, false), "Typed"},
    {Share(stSMB, "nas", "/x", {atWakeOnLAN}, true), QStringLiteral("\u23FB")},
    {Share(stSMB, "nas", "/x", {}, true), "Typed"},
    {Share(TNetworkShareType(99), "nas", "/x", {atShareType}), "Undefined"},
  };
  for (const Case& C : Cases) {
    // A copy, since the second call writes the title into the record. With false the title is only
    // returned and the record stays as it is.
    TNetworkShare S = C.S;
    QString Title;
    BuildAutoMenuTitle(Title, S, false);
    EXPECT_EQ(Title, C.Expected) << qPrintable(C.Expected);
    EXPECT_EQ(S.MenuTitle, "Typed");
    BuildAutoMenuTitle(Title, S, true);
    EXPECT_EQ(S.MenuTitle, C.S.AutoMenuTitle.IsEmpty() ? QString("Typed") : C.Expected);
  }
}

TEST(vlk_networkshares_Names, TablesAndIdentifiers)
{
  EXPECT_EQ(ShareTypeShortNames[stWebDav], "WebDAV");
  EXPECT_EQ(ShareTypeLongNames[stSeparator], "Menu Group or Separator");
  EXPECT_EQ(ShareTypeLongNames[stFTP], "FTP Read Only Share (File Transfer Protocol)");
  EXPECT_EQ(ShareTypeShortName(-1), "Undefined");
  EXPECT_EQ(ShareTypeLongName(11), "Undefined");
  // A type name must lead back to its type in any letter case.
  for (int T = stSMB; T <= stSeparator; ++T) {
    QString Name;
    ShareTypeToName(Name, TNetworkShareType(T));
    EXPECT_EQ(ShareTypeFromName(Name), T);
    EXPECT_EQ(ShareTypeFromName(Name.toLower()), T);
    EXPECT_EQ(ShareTypeFromName(Name.toUpper()), T);
  }
  QString Name;
  ShareTypeToName(Name, stWebDav);
  EXPECT_EQ(Name, "stWebDav");
  // No match gives -1. The whole identifier has to match: the short name "SMB" fails, and so does
  // a trailing blank.
  EXPECT_EQ(ShareTypeFromName(""), -1);
  EXPECT_EQ(ShareTypeFromName("SMB"), -1);
  EXPECT_EQ(ShareTypeFromName("stSMB "), -1);

  TNetworkShare S;
  S.MenuTitle = "NAS";
  S.ShareType = stSMB;
  QString Caption;
  ShareCaptionWithType(Caption, S);
  EXPECT_EQ(Caption, "NAS  [SMB]");
}

TEST(vlk_networkshares_Template, Defaults)
{
  SetDefaultShareTemplate();
  const TNetworkShare& T = ShareTemplate;
  EXPECT_EQ(T.ShareGUID, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(T.MenuTitle, "[undefined]");
  EXPECT_EQ(T.AutoMenuTitle, (TAutoMenuTitleOptions{atServername, atServerpath, atShareType, atWakeOnLAN}));
  // Four options take one bit each, so the full set has the mask 0xF.
  EXPECT_EQ(T.AutoMenuTitle.Mask(), 0xFu);
  EXPECT_TRUE(T.SeparatorLine);
  EXPECT_EQ(T.ShareType, stUndefined);
  EXPECT_EQ(T.CustomMountPath, QDir::homePath() + "/MountPoints");
  EXPECT_TRUE(T.WebDavUseSSL);
  EXPECT_TRUE(T.AutoMountOptions.IsEmpty());
  EXPECT_EQ(T.AutoMountGatewayMAC, "00:00:00:00:00:00");
  EXPECT_EQ(T.AutoMountGatewayIP, "0.0.0.0");
  EXPECT_EQ(T.MountDelay, 30);
  EXPECT_TRUE(T.PingBeforeMount);
  EXPECT_EQ(T.WOLBroadcast, "255.255.255.255");
  EXPECT_EQ(T.WOLDelay, 10);
  EXPECT_EQ(T.WOLPort, 9);
  EXPECT_EQ(T.MountAttempts, 1);
  EXPECT_EQ(T.MountAttemptsLeft, -1);
  EXPECT_EQ(T.PID, 0);
  EXPECT_FALSE(T.Mounted);
}

TEST_F(vlk_networkshares_List, GUIDsAndLookUp)
{
  // The form is 32 upper-case hex digits, 4 hyphens and 2 braces, 38 characters in all. Look-up
  // compares letter case too, which is why the lower-case GUID below is not found.
  const QRegularExpression Form(
    "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
  QString A, B;
  NewShareGUID(A);
  NewShareGUID(B);
  EXPECT_TRUE(Form.match(A).hasMatch()) << qPrintable(A);
  EXPECT_EQ(A.size(), 38);
  EXPECT_NE(A, B);

  EXPECT_EQ(FindShareIndexByGUID(A), -1);  // empty list
  TNetworkShare S1, S2, S3;
  S1.ShareGUID = B;
  S2.ShareGUID = A;
  S3.ShareGUID = A;  // the same identity twice: the lower index wins
  ShareList().Add(S1);
  ShareList().Add(S2);
  ShareList().Add(S3);
  EXPECT_EQ(FindShareIndexByGUID(A), 1);
  EXPECT_EQ(FindShareIndexByGUID(B), 0);
  EXPECT_EQ(FindShareIndexByGUID(A.toLower()), -1);
  EXPECT_EQ(FindShareIndexByGUID(""), -1);
}

TEST_F(vlk_networkshares_List, ListKeepsTreeOrder)
{
  TShareList& L = ShareList();
  for (const char* T : {"a", "b", "c", "d"}) {
    TNetworkShare S;
    S.MenuTitle = T;
    L.Add(S);
  }
  auto Titles = [&L] {
    QStringList T;
    for (const TNetworkShare& S : L.Shares())
      T << S.MenuTitle;
    return T;
  };
  // The second index is the place the share has after the move: moving 0 to 2 turns a, b, c, d
  // into b, c, a, d.
  L.Move(0, 2);
  EXPECT_EQ(Titles(), (QStringList{"b", "c", "a", "d"}));
  L.Move(3, 0);
  EXPECT_EQ(Titles(), (QStringList{"d", "b", "c", "a"}));
  L.Remove(1);
  // An index past the end is ignored and leaves the list unchanged.
  L.Remove(7);
  EXPECT_EQ(Titles(), (QStringList{"d", "c", "a"}));
  EXPECT_EQ(L.data(L.index(1), Qt::DisplayRole).toString(), "c");
  TNetworkShare Odd;
  // A number that is no known type is reported to the views as stUndefined.
  Odd.ShareType = TNetworkShareType(42);
  L.Add(Odd);
  EXPECT_EQ(L.data(L.index(3), TShareList::ShareTypeRole).toInt(), int(stUndefined));
  const quint64 Before = L.Generation();
  // The spy has to exist before Clear, or it would miss the signal. Clearing four shares must give
  // one reset.
  QSignalSpy Reset(&L, &QAbstractItemModel::modelReset);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(Reset.count(), 1);
  EXPECT_GT(L.Generation(), Before);
}
