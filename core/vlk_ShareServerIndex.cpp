#include "core/vlk_ShareServerIndex.h"

#include <QHashFunctions>
#include <algorithm>

#include "core/vlk_ShareList.h"

quint32 TShareServerIndex::URLKey(QStringView URL)
{
  return quint32(qHash(URL, 0));
}

quint32 TShareServerIndex::AliasKey(QStringView LowerAlias)
{
  // Another seed, so that an alias and a URL of the same text are different keys.
  return quint32(qHash(LowerAlias, 1));
}

size_t TShareServerIndex::MostKeys(const TNetworkShare& S)
{
  return Indexed(S.ShareType) ? 1 + size_t(S.ServerAliases.count(u'[')) : 0;
}

TShareServerIndex::TSeen TShareServerIndex::SeenOf(const TNetworkShare& S)
{
  if (!Indexed(S.ShareType))
    return TSeen();
  return {S.URL.constData(), S.ServerAliases.constData(), qint32(S.URL.size()), qint32(S.ServerAliases.size())};
}

bool TShareServerIndex::Same(const TSeen& A, const TSeen& B)
{
  // The keys do not depend on which of the indexed kinds a share is.
  return A.URLSize == B.URLSize &&
         (A.URLSize < 0 || (A.URL == B.URL && A.Aliases == B.Aliases && A.AliasesSize == B.AliasesSize));
}

void TShareServerIndex::Follow(const TShareList& List)
{
  const qint32 Count = List.Count();
  if (FSeen.size() != size_t(Count)) {
    Rebuild(List);
    return;
  }
  for (qint32 Row = 0; Row < Count; ++Row) {
    const TNetworkShare& S = List.Share(Row);
    const TSeen Now = SeenOf(S);
    if (Same(Now, FSeen[size_t(Row)]))
      continue;
    // The row's earlier keys stay: they only add a row that the match turns down. Once
    // they are as many as the rest, or the slots would fill up, everything is indexed anew.
    if (10 * (FUsedSlots + MostKeys(S)) > 7 * FSlots.size()) {
      Rebuild(List);
      return;
    }
    FStaleKeys += size_t(FKeysOfRow[size_t(Row)]);
    FSeen[size_t(Row)] = Now;
    FKeysOfRow[size_t(Row)] = AddRow(Row, S);
    if (2 * FStaleKeys > FKeys) {
      Rebuild(List);
      return;
    }
  }
}

void TShareServerIndex::Rebuild(const TShareList& List)
{
  const qint32 Count = List.Count();
  FSeen.assign(size_t(Count), TSeen());
  FURLs.assign(size_t(Count), QString());
  FAliases.assign(size_t(Count), QString());
  FKeysOfRow.assign(size_t(Count), 0);
  FNodes.clear();
  FKeys = FStaleKeys = FUsedSlots = 0;
  size_t Keys = 0;
  for (qint32 Row = 0; Row < Count; ++Row)
    Keys += MostKeys(List.Share(Row));
  // At most half the slots taken, so that a probe ends soon.
  size_t Slots = 16;
  while (Slots < 2 * Keys)
    Slots *= 2;
  FSlots.assign(Slots, TSlot());
  for (qint32 Row = 0; Row < Count; ++Row) {
    const TNetworkShare& S = List.Share(Row);
    FSeen[size_t(Row)] = SeenOf(S);
    FKeysOfRow[size_t(Row)] = AddRow(Row, S);
  }
}

qint32 TShareServerIndex::AddRow(qint32 Row, const TNetworkShare& S)
{
  // Only these kinds ever match a mounted volume or a session. Holding the texts keeps
  // them as they were seen.
  FURLs[size_t(Row)].clear();
  FAliases[size_t(Row)].clear();
  if (!Indexed(S.ShareType))
    return 0;
  FURLs[size_t(Row)] = S.URL;
  FAliases[size_t(Row)] = S.ServerAliases;
  qint32 Added = Add(URLKey(S.URL), Row) ? 1 : 0;
  // Every "[" starts a possible alias up to the next "]": an alias "[x]" without inner
  // brackets is always one of them.
  if (!S.ServerAliases.isEmpty()) {
    const QString Lower = S.ServerAliases.toLower();
    for (qsizetype Open = Lower.indexOf(u'['); Open >= 0; Open = Lower.indexOf(u'[', Open + 1)) {
      const qsizetype Close = Lower.indexOf(u']', Open + 1);
      if (Close < 0)
        break;
      if (Add(AliasKey(QStringView(Lower).mid(Open + 1, Close - Open - 1)), Row))
        ++Added;
    }
  }
  FKeys += size_t(Added);
  return Added;
}

bool TShareServerIndex::Add(quint32 Key, qint32 Row)
{
  const size_t Mask = FSlots.size() - 1;
  size_t At = Key & Mask;
  while (FSlots[At].Row >= 0 && FSlots[At].Key != Key)
    At = (At + 1) & Mask;
  TSlot& S = FSlots[At];
  if (S.Row == Row)
    return false; // the same alias twice in one share
  if (S.Row >= 0) {
    FNodes.push_back({S.Row, S.Next});
    S.Next = qint32(FNodes.size()) - 1;
  } else {
    ++FUsedSlots;
  }
  S.Key = Key;
  S.Row = Row;
  return true;
}

void TShareServerIndex::Collect(quint32 Key, QList<qint32>& Rows) const
{
  if (FSlots.empty())
    return;
  const size_t Mask = FSlots.size() - 1;
  size_t At = Key & Mask;
  while (FSlots[At].Row >= 0 && FSlots[At].Key != Key)
    At = (At + 1) & Mask;
  const TSlot& S = FSlots[At];
  if (S.Row < 0)
    return;
  Rows << S.Row;
  for (qint32 Node = S.Next; Node >= 0; Node = FNodes[size_t(Node)].Next)
    Rows << FNodes[size_t(Node)].Row;
}

bool TShareServerIndex::Indexable(const QString& Server)
{
  return !Server.contains(u'[') && !Server.contains(u']');
}

QList<qint32> TShareServerIndex::Candidates(const QString& Server) const
{
  QList<qint32> Rows;
  Collect(URLKey(Server), Rows);
  Collect(AliasKey(Server.toLower()), Rows);
  // Chains run from the last row added, and a row may come under both keys.
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  return Rows;
}
