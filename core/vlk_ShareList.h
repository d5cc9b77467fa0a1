#pragma once
// The share list: every share definition in tree order (tree order is menu order).
// Changed only in the GUI thread; worker threads get copies of single records.

#include <QAbstractListModel>
#include <QList>

#include "core/vlk_networkshares.h"

class TShareList : public QAbstractListModel
{
  Q_OBJECT
public:
  enum Roles { ShareGUIDRole = Qt::UserRole + 1, ShareTypeRole, EnabledRole, MountedRole };

  explicit TShareList(QObject* Parent = nullptr);

  qint32 Count() const { return qint32(FShares.size()); }
  // Index must be in range.
  const TNetworkShare& Share(qint32 Index) const { return FShares[Index]; }
  TNetworkShare& Share(qint32 Index) { return FShares[Index]; }
  bool IsValidIndex(qint32 Index) const { return Index >= 0 && Index < Count(); }
  const QList<TNetworkShare>& Shares() const { return FShares; }

  // Appends Share and returns its index.
  qint32 Add(const TNetworkShare& NewShare);
  void Insert(qint32 Index, const TNetworkShare& NewShare);
  void Remove(qint32 Index);
  void Clear();
  // Moves the share at From so that it ends up at index To.
  void Move(qint32 From, qint32 To);
  // Replaces the record at Index and tells the views.
  void SetShare(qint32 Index, const TNetworkShare& NewShare);
  // Tells the views that the record at Index was changed in place.
  void Changed(qint32 Index);

  // Counts every clear or reload of the list, so that a caller who waited can tell
  // whether the records it knew are still the same ones.
  quint64 Generation() const { return FGeneration; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;

private:
  QList<TNetworkShare> FShares;
  quint64 FGeneration = 0;
};

// The program's one share list.
TShareList& ShareList();
