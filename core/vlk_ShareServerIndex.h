#pragma once
// The shares that may belong to a mounted server, found without looking at every share:
// a share of a kind that mounts (SMB to SSH) belongs to Server when its URL is Server or
// its ServerAliases hold "[" + Server + "]" (letter case ignored for the aliases). Built
// once per status report, while the list does not change.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class TShareList;

class TShareServerIndex
{
public:
  // With Servers, only those servers are indexed (ask for no other): a
  // report's few mounted servers are looked up in a small table for every share, instead
  // of every share's server going into a large one.
  explicit TShareServerIndex(const TShareList& List, const QStringList* Servers = nullptr);

  // False when Server holds a bracket, which the aliases cannot be split by: every share
  // must then be looked at.
  static bool Indexable(const QString& Server);
  // The rows whose URL or aliases name Server, ascending and each once; a superset of the
  // rows the rule above accepts. Server must be Indexable.
  QList<qint32> Candidates(const QString& Server) const;

private:
  // Rows per key as chains through one node array, so that no key needs a list of its own.
  struct TChain
  {
    qint32 First = -1, Last = -1;
  };
  struct TNode
  {
    qint32 Row, Next;
  };
  void Append(QHash<QString, TChain>& Keys, const QString& Key, qint32 Row);
  void Collect(const QHash<QString, TChain>& Keys, const QString& Key, QList<qint32>& Rows) const;

  // The servers indexed, as they are and lower-cased; empty sets when all are.
  QSet<QString> FServers, FLowerServers;
  QHash<QString, TChain> FByURL;   // exact URL
  QHash<QString, TChain> FByAlias; // lower-cased text between "[" and the next "]"
  std::vector<TNode> FNodes;
};
