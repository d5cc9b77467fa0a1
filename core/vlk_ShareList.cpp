#include "core/vlk_ShareList.h"

TShareList::TShareList(QObject* Parent) : QAbstractListModel(Parent) {}

qint32 TShareList::Add(const TNetworkShare& NewShare)
{
  Insert(Count(), NewShare);
  return Count() - 1;
}

void TShareList::Insert(qint32 Index, const TNetworkShare& NewShare)
{
  Index = qBound(0, Index, Count());
  beginInsertRows(QModelIndex(), Index, Index);
  FShares.insert(Index, NewShare);
  endInsertRows();
}

void TShareList::Remove(qint32 Index)
{
  if (!IsValidIndex(Index))
    return;
  beginRemoveRows(QModelIndex(), Index, Index);
  FShares.removeAt(Index);
  endRemoveRows();
}

void TShareList::Clear()
{
  beginResetModel();
  FShares.clear();
  ++FGeneration;
  endResetModel();
}

void TShareList::Move(qint32 From, qint32 To)
{
  if (!IsValidIndex(From) || !IsValidIndex(To) || From == To)
    return;
  // Qt's destination is the row before which the moved row lands, counted before the move.
  const int Destination = To > From ? To + 1 : To;
  beginMoveRows(QModelIndex(), From, From, QModelIndex(), Destination);
  FShares.move(From, To);
  endMoveRows();
}

void TShareList::SetShare(qint32 Index, const TNetworkShare& NewShare)
{
  if (!IsValidIndex(Index))
    return;
  FShares[Index] = NewShare;
  Changed(Index);
}

void TShareList::Changed(qint32 Index)
{
  if (!IsValidIndex(Index))
    return;
  const QModelIndex I = index(Index);
  emit dataChanged(I, I);
}

int TShareList::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Count(); }

QVariant TShareList::data(const QModelIndex& Index, int Role) const
{
  if (!Index.isValid() || !IsValidIndex(Index.row()))
    return {};
  const TNetworkShare& S = FShares[Index.row()];
  switch (Role) {
  case Qt::DisplayRole:
    return S.MenuTitle;
  case ShareGUIDRole:
    return S.ShareGUID;
  case ShareTypeRole:
    return int(ValidShareType(S.ShareType));
  case EnabledRole:
    return S.Enabled;
  case MountedRole:
    return S.Mounted;
  default:
    return {};
  }
}

TShareList& ShareList()
{
  static TShareList List;
  return List;
}
