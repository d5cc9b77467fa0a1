#pragma once
// The shares that may belong to a mounted server, found without looking at every share:
// a share of a kind that mounts (SMB to SSH) belongs to Server when its URL is Server or
// its ServerAliases hold "[" + Server + "]" (letter case ignored for the aliases). Kept
// from one status report to the next, and brought up to the list before each.

#include <QList>
#include <QString>
#include <vector>

#include "core/vlk_networkshares.h"

class TShareList;

class TShareServerIndex
{
public:
  TShareServerIndex() = default;
  explicit TShareServerIndex(const TShareList& List) { Follow(List); }

  // Brings the index up to List. A row is indexed anew only when its kind, URL or aliases
  // are not the very ones indexed before. The index holds a reference to every text it
  // indexed, so none can change in place or give its memory to another: a row whose texts
  // have the same data as then has the same texts, known without reading them.
  void Follow(const TShareList& List);

  // False when Server holds a bracket, which the aliases cannot be split by: every share
  // must then be looked at.
  static bool Indexable(const QString& Server);
  // The rows whose URL or aliases name Server, ascending and each once; a superset of the
  // rows the rule above accepts (texts whose hashes are the same are not told apart, and
  // a row indexed anew may still come under the keys it had).
  // Server must be Indexable.
  QList<qint32> Candidates(const QString& Server) const;

private:
  // What a row was indexed by: the data and sizes of its URL and aliases, compared on
  // every follow, and the texts themselves (held, read only when the row changes).
  struct TSeen
  {
    const QChar* URL = nullptr;
    const QChar* Aliases = nullptr;
    qint32 URLSize = -1; // -1: a kind that is not indexed
    qint32 AliasesSize = 0;
  };
  // Open addressing by a key's hash. A slot holds the last row added under its key; the
  // rows added before it are a chain through one node array.
  struct TSlot
  {
    quint32 Key = 0;
    qint32 Row = -1; // -1: the slot is free
    qint32 Next = -1;
  };
  struct TNode
  {
    qint32 Row, Next;
  };
  static bool Indexed(TNetworkShareType Type) { return Type >= stSMB && Type <= stSSH; }
  static quint32 URLKey(QStringView URL);
  static quint32 AliasKey(QStringView LowerAlias);
  // The keys S is indexed by at most: its URL and every "[" of its aliases.
  static size_t MostKeys(const TNetworkShare& S);
  static TSeen SeenOf(const TNetworkShare& S);
  static bool Same(const TSeen& A, const TSeen& B);
  void Rebuild(const TShareList& List);
  // Adds the keys of S and returns how many it added.
  qint32 AddRow(qint32 Row, const TNetworkShare& S);
  bool Add(quint32 Key, qint32 Row);
  void Collect(quint32 Key, QList<qint32>& Rows) const;

  std::vector<TSeen> FSeen;
  std::vector<QString> FURLs, FAliases;
  std::vector<qint32> FKeysOfRow;
  std::vector<TSlot> FSlots;
  std::vector<TNode> FNodes;
  size_t FUsedSlots = 0;
  size_t FKeys = 0, FStaleKeys = 0; // stale: of rows indexed anew since the last rebuild
};
