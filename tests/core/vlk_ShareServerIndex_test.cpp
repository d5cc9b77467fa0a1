#include <QStringList>
#include <gtest/gtest.h>

#include "core/vlk_ShareList.h"
#include "core/vlk_ShareServerIndex.h"

namespace {

// The rule the status handling applies to one share.
bool Names(const TNetworkShare& S, const QString& Server)
{
  return S.URL == Server || S.ServerAliases.toLower().contains(u'[' + Server.toLower() + u']');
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
  // Indexing only the servers of a report finds the same rows for each of them.
  const QStringList Reported = {"NAS.local", "nas", "192.168.1.5", "mynas.local", "a", "", "unclosed", "missing"};
  const TShareServerIndex Some(L, &Reported);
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
    QList<qint32> Expected;
    for (qint32 i = 0; i < L.Count(); ++i)
      if (Names(L.Share(i), Server))
        Expected << i;
    EXPECT_EQ(Expected, C.Rows) << C.Server; // the table itself follows the rule
    EXPECT_EQ(Index.Candidates(Server), C.Rows) << C.Server;
    if (Reported.contains(Server))
      EXPECT_EQ(Some.Candidates(Server), C.Rows) << C.Server;
  }
  EXPECT_FALSE(TShareServerIndex::Indexable("[nas]"));
  EXPECT_FALSE(TShareServerIndex::Indexable("a]b"));
}
