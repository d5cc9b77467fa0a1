#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "core/vlk_ShareList.h"
#include "core/vlk_ShareServerIndex.h"

namespace {

// The rule the status handling applies to one share.
bool Names(const TNetworkShare& S, const QString& Server)
{
  return S.ShareType >= stSMB && S.ShareType <= stSSH &&
         (S.URL == Server || S.ServerAliases.toLower().contains(u'[' + Server.toLower() + u']'));
}

QList<qint32> RowsNaming(const TShareList& L, const QString& Server)
{
  QList<qint32> Rows;
  for (qint32 i = 0; i < L.Count(); ++i)
    if (Names(L.Share(i), Server))
      Rows << i;
  return Rows;
}

TNetworkShare At(const QString& URL, const QString& Aliases)
{
  TNetworkShare S;
  S.URL = URL;
  S.ServerAliases = Aliases;
  return S;
}

} // namespace

TEST(vlk_ShareServerIndex, CandidatesAreTheSharesNamingTheServer)
{
  TShareList L;
  L.Add(At("nas.local", "[nas.local][nas][192.168.1.5]"));
  L.Add(At("NAS.local", ""));
  L.Add(At("192.168.1.5", "[MyNAS.local][mynas]"));
  L.Add(At("other", "[nas]"));
  L.Add(At("", ""));
  L.Add(At("x", "[[nas.local]"));        // a stray bracket before a well-formed alias
  L.Add(At("y", "[unclosed"));           // nothing after the last "[" ends an alias
  L.Add(At("z", "[a][b][a]"));           // the same alias twice lists the row once
  L.Add(At("nas.local", "[NAS.LOCAL]")); // found both ways, listed once
  const TShareServerIndex Index(L);
  const struct
  {
    const char* Server;
    QList<qint32> Rows;
  } Cases[] = {
      {"nas.local", {0, 5, 8}},
      {"NAS.local", {0, 1, 5, 8}}, // the URL exactly, the aliases in any letter case
      {"nas", {0, 3}},
      {"192.168.1.5", {0, 2}},
      {"mynas.local", {2}},
      {"a", {7}},
      {"", {4}},
      {"unclosed", {}},
      {"missing", {}},
  };
  for (const auto& C : Cases) {
    const QString Server = QString::fromUtf8(C.Server);
    ASSERT_TRUE(TShareServerIndex::Indexable(Server));
    EXPECT_EQ(RowsNaming(L, Server), C.Rows) << C.Server; // the table itself follows the rule
    EXPECT_EQ(Index.Candidates(Server), C.Rows) << C.Server;
  }
  EXPECT_FALSE(TShareServerIndex::Indexable("[nas]"));
  EXPECT_FALSE(TShareServerIndex::Indexable("a]b"));
}

// Kept from report to report, the index follows every change of the list: of a URL, of
// the aliases, of the kind, of the rows, and a write through a reference taken before
// the index last followed the list.
TEST(vlk_ShareServerIndex, FollowsTheListsChanges)
{
  TShareList L;
  L.Add(At("nas", "[nas.local]"));
  L.Add(At("NAS", ""));
  L.Add(At("backup", "[vault][nas]"));
  L.Add(At("nas", "[nas.local]"));
  TNetworkShare& Early = L.Share(3);
  TShareServerIndex Index(L);
  const QStringList Servers = {"nas", "NAS", "nas.local", "backup", "vault", "media", "cloud"};
  // The rows a share was indexed by before it changed may still come: every row that
  // names the server must, ascending and once.
  const auto Check = [&](const char* Step) {
    Index.Follow(L);
    for (const QString& Server : Servers) {
      const QList<qint32> Found = Index.Candidates(Server);
      EXPECT_TRUE(std::adjacent_find(Found.cbegin(), Found.cend(), std::greater_equal<qint32>()) == Found.cend())
          << Step << ": " << qPrintable(Server);
      QList<qint32> Naming;
      for (const qint32 Row : Found)
        if (Row >= 0 && Row < L.Count() && Names(L.Share(Row), Server))
          Naming << Row;
      EXPECT_EQ(Naming, RowsNaming(L, Server)) << Step << ": " << qPrintable(Server);
    }
  };
  Check("as built");
  const struct
  {
    const char* Step;
    std::function<void()> Change;
  } Steps[] = {
      {"a URL changes", [&] { L.Share(1).URL = QStringLiteral("media"); }},
      {"the same URL again, from another text", [&] { L.Share(1).URL = QString::fromUtf8("media"); }},
      {"aliases change", [&] { L.Share(2).ServerAliases = QStringLiteral("[cloud]"); }},
      {"through an early reference", [&] { Early.ServerAliases = QStringLiteral("[vault]"); }},
      {"a share stops mounting", [&] { L.Share(0).ShareType = stWOL; }},
      {"another kind that mounts", [&] { L.Share(2).ShareType = stSSH; }},
      {"it mounts again", [&] { L.Share(0).ShareType = stNFS; }},
      {"a row in front", [&] { L.Insert(0, At("cloud", "[media]")); }},
      {"two rows change places", [&] { L.Move(0, 3); }},
      {"a copy of a share changes places",
       [&] {
         const TNetworkShare Copy = L.Share(2);
         L.Add(Copy);
         Index.Follow(L);
         L.Move(4, 2);
       }},
      {"a share gets more aliases than the index has room for",
       [&] {
         QString Many;
         for (int i = 0; i < 40; ++i)
           Many += QStringLiteral("[alias%1]").arg(i);
         L.Share(2).ServerAliases = Many + QStringLiteral("[cloud]");
       }},
      {"a row goes", [&] { L.Remove(1); }},
      {"the list is loaded anew",
       [&] {
         L.Clear();
         L.Add(At("vault", "[backup]"));
       }},
  };
  for (const auto& S : Steps) {
    S.Change();
    Check(S.Step);
  }
  // What a share was indexed by before does not pile up.
  for (int i = 0; i < 50; ++i) {
    L.Share(0).ServerAliases = QStringLiteral("[old%1]").arg(i);
    Index.Follow(L);
  }
  EXPECT_TRUE(Index.Candidates("old0").isEmpty());
  EXPECT_EQ(Index.Candidates("old49"), QList<qint32>{0});
}
