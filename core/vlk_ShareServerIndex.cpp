#include "core/vlk_ShareServerIndex.h"

#include <algorithm>

#include "core/vlk_ShareList.h"

TShareServerIndex::TShareServerIndex(const TShareList& List, const QStringList* Servers)
{
  const bool Some = Servers != nullptr;
  if (Some) {
    FServers.reserve(Servers->size());
    FLowerServers.reserve(Servers->size());
    for (const QString& Server : *Servers) {
      FServers.insert(Server);
      FLowerServers.insert(Server.toLower());
    }
  } else {
    FByURL.reserve(List.Count());
    FNodes.reserve(size_t(List.Count()));
  }
  for (qint32 Row = 0; Row < List.Count(); ++Row) {
    const TNetworkShare& S = List.Share(Row);
    // Only these kinds ever match a mounted volume or a session.
    if (S.ShareType < stSMB || S.ShareType > stSSH)
      continue;
    if (!Some || FServers.contains(S.URL))
      Append(FByURL, S.URL, Row);
    if (S.ServerAliases.isEmpty())
      continue;
    // Every "[" starts a possible alias up to the next "]": an alias "[x]" without inner
    // brackets is always one of them.
    const QString Aliases = S.ServerAliases.toLower();
    for (qsizetype Open = Aliases.indexOf(u'['); Open >= 0; Open = Aliases.indexOf(u'[', Open + 1)) {
      const qsizetype Close = Aliases.indexOf(u']', Open + 1);
      if (Close < 0)
        break;
      const QString Alias = Aliases.mid(Open + 1, Close - Open - 1);
      if (!Some || FLowerServers.contains(Alias))
        Append(FByAlias, Alias, Row);
    }
  }
}

void TShareServerIndex::Append(QHash<QString, TChain>& Keys, const QString& Key, qint32 Row)
{
  TChain& C = Keys[Key];
  if (C.Last >= 0 && FNodes[size_t(C.Last)].Row == Row)
    return; // the same alias twice in one share
  FNodes.push_back({Row, -1});
  const qint32 Node = qint32(FNodes.size()) - 1;
  if (C.Last >= 0)
    FNodes[size_t(C.Last)].Next = Node;
  else
    C.First = Node;
  C.Last = Node;
}

void TShareServerIndex::Collect(const QHash<QString, TChain>& Keys, const QString& Key, QList<qint32>& Rows) const
{
  const auto Found = Keys.constFind(Key);
  if (Found == Keys.cend())
    return;
  for (qint32 Node = Found->First; Node >= 0; Node = FNodes[size_t(Node)].Next)
    Rows << FNodes[size_t(Node)].Row;
}

bool TShareServerIndex::Indexable(const QString& Server)
{
  return !Server.contains(u'[') && !Server.contains(u']');
}

QList<qint32> TShareServerIndex::Candidates(const QString& Server) const
{
  QList<qint32> ByURL, ByAlias, Rows;
  Collect(FByURL, Server, ByURL);
  Collect(FByAlias, Server.toLower(), ByAlias);
  Rows.reserve(ByURL.size() + ByAlias.size());
  std::set_union(ByURL.cbegin(), ByURL.cend(), ByAlias.cbegin(), ByAlias.cend(), std::back_inserter(Rows));
  return Rows;
}
