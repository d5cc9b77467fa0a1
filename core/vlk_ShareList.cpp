#include "core/vlk_ShareList.h"

#include <QMimeData>
#include <algorithm>
#include <numeric>

const QString TShareList::RowMimeType = QStringLiteral("application/x-velkaro-share-row");

TShareList::TShareList(QObject* Parent) : QAbstractListModel(Parent)
{
}

// Inserts at Count(), the one position that can keep a valid GUID index alive.
qint32 TShareList::Add(const TNetworkShare& NewShare)
{
  Insert(Count(), NewShare);
  return Count() - 1;
}

void TShareList::Insert(qint32 Index, const TNetworkShare& NewShare)
{
  // Out-of-range positions are moved to the nearest end: in a list of 3 records, 9 becomes 3 and
  // -2 becomes 0. Qt must be told the final row, so this comes first.
  Index = qBound(0, Index, Count());
  // Has to be worked out before the insert, since Count() grows with it.
  const bool Appended = Index == Count();
  beginInsertRows(QModelIndex(), Index, Index);
  FShares.insert(Index, NewShare);
  // Appending (as a load does, share by share) keeps the index; anything else shifts rows.
  if (Appended && FGUIDIndexValid) {
    if (!FGUIDIndex.contains(NewShare.ShareGUID)) // an earlier row with the same GUID stays first
      FGUIDIndex.insert(NewShare.ShareGUID, Index);
    // Gets an entry for a duplicate GUID too, because this list is read by row number.
    FIndexedGUIDs << NewShare.ShareGUID;
  } else {
    DropGUIDIndex();
  }
  endInsertRows();
}

void TShareList::Remove(qint32 Index)
{
  if (!IsValidIndex(Index))
    return;
  // Qt needs this call while the row still exists. The rows behind it then move up by one, which
  // is why the GUID index cannot be kept.
  beginRemoveRows(QModelIndex(), Index, Index);
  FShares.removeAt(Index);
  DropGUIDIndex();
  endRemoveRows();
}

void TShareList::Clear()
{
  beginResetModel();
  FShares.clear();
  // Sets FGUIDIndexValid to false, so it has to come before the line that sets it to true.
  DropGUIDIndex();
  FGUIDIndexValid = true; // empty and exact, so a load that follows keeps it by appending
  ++FGeneration;
  endResetModel();
}

// Moving row 1 to 3 passes 4 to Qt as the destination, while moving row 3 to 1 passes 1. Equal
// positions are turned away first because Qt does not accept a move of a row onto itself.
void TShareList::Move(qint32 From, qint32 To)
{
  if (!IsValidIndex(From) || !IsValidIndex(To) || From == To)
    return;
  // Qt's destination is the row before which the moved row lands, counted before the move.
  const int Destination = To > From ? To + 1 : To;
  beginMoveRows(QModelIndex(), From, From, QModelIndex(), Destination);
  FShares.move(From, To);
  DropGUIDIndex();
  endMoveRows();
}

void TShareList::SetShare(qint32 Index, const TNetworkShare& NewShare)
{
  if (!IsValidIndex(Index))
    return;
  FShares[Index] = NewShare;
  // No row shifts here, so the index is kept for now and survives if the new record has the same
  // GUID.
  NoteChangedRow(Index);
  Changed(Index);
}

void TShareList::StartMountCount(std::vector<qint32>* WereMounted)
{
  for (qint32 Row = 0; Row < FShares.size(); ++Row) {
    TNetworkShare& S = FShares[Row];
    if (S.Mounted && WereMounted != nullptr)
      WereMounted->push_back(Row);
    S.WasMounted = S.Mounted;
    S.Mounted = false;
  }
}

// The non-const Share() calls this before its caller has written anything, so the row can only be
// noted here and compared later.
void TShareList::NoteChangedRow(qint32 Index)
{
  if (!FGUIDIndexValid || FAllRowsChanged)
    return;
  // More writes than rows between two look-ups: checking every row once is cheaper.
  if (FChangedRows.size() >= size_t(FShares.size())) {
    // In a list of 5 rows, the sixth noted write switches to this flag, so the list of noted rows
    // cannot grow without limit.
    FAllRowsChanged = true;
    FChangedRows.clear();
  } else {
    FChangedRows.push_back(Index);
  }
}

void TShareList::DropGUIDIndex()
{
  FGUIDIndexValid = false;
  FGUIDIndex.clear();
  FIndexedGUIDs.clear();
  FChangedRows.clear();
  FAllRowsChanged = false;
}

// Works in two steps: the noted rows are compared with the GUIDs they were indexed under, and one
// difference is enough to rebuild everything from the records. It is const because only the
// mutable look-up fields change.
void TShareList::CheckGUIDIndex() const
{
  if (FGUIDIndexValid) {
    // Mostly the very text that was indexed: same data, no compare needed.
    const auto Moved = [this](qint32 Row) {
      const QString& Now = FShares[Row].ShareGUID;
      const QString& Then = FIndexedGUIDs[Row];
      // FIndexedGUIDs shares the text with the record, so editing the record's GUID detaches it to
      // new data; an unchanged pointer means an unchanged GUID.
      return Now.constData() != Then.constData() && Now != Then;
    };
    if (FAllRowsChanged) {
      for (qint32 Row = 0; Row < FShares.size() && FGUIDIndexValid; ++Row)
        FGUIDIndexValid = !Moved(Row);
    } else {
      // Share() notes its index unchecked and rows may have been added since, hence the range
      // test. A row may also be noted several times.
      for (const qint32 Row : FChangedRows)
        if (Row >= 0 && Row < FShares.size() && Moved(Row)) {
          FGUIDIndexValid = false;
          break;
        }
    }
    FChangedRows.clear();
    FAllRowsChanged = false;
  }
  if (FGUIDIndexValid)
    return;
  FGUIDIndex.clear();
  FGUIDIndex.reserve(FShares.size());
  FIndexedGUIDs.clear();
  FIndexedGUIDs.reserve(FShares.size());
  for (qint32 Row = 0; Row < FShares.size(); ++Row) {
    const QString& GUID = FShares[Row].ShareGUID;
    // The first row wins: if rows 2 and 5 have the same GUID, the hash gives 2.
    if (!FGUIDIndex.contains(GUID))
      FGUIDIndex.insert(GUID, Row);
    FIndexedGUIDs << GUID;
  }
  FChangedRows.clear();
  FAllRowsChanged = false;
  FGUIDIndexValid = true;
}

qint32 TShareList::IndexOfGUID(const QString& GUID) const
{
  CheckGUIDIndex();
  const qint32 Row = FGUIDIndex.value(GUID, -1);
  if (Row >= 0 && FShares[Row].ShareGUID == GUID)
    return Row;
  // A reference handed out before the last check may have been written since, so the
  // rows confirm a miss (a plain compare, far cheaper than a rebuild) and correct a
  // stale hit: the answer is always the scan's.
  if (Row < 0 &&
      std::none_of(FShares.cbegin(), FShares.cend(), [&GUID](const TNetworkShare& S) { return S.ShareGUID == GUID; }))
    return -1;
  // Clearing the flag forces a full rebuild; the noted rows alone would not show a write made
  // through an old reference.
  FGUIDIndexValid = false;
  CheckGUIDIndex();
  return FGUIDIndex.value(GUID, -1);
}

// Only informs the views. The GUID index learns of a write through Share() or SetShare().
void TShareList::Changed(qint32 Index)
{
  if (!IsValidIndex(Index))
    return;
  const QModelIndex I = index(Index);
  emit dataChanged(I, I);
}

// The model is flat, so a valid parent, which is itself a record, has no children.
int TShareList::rowCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : Count();
}

QVariant TShareList::data(const QModelIndex& Index, int Role) const
{
  if (!Index.isValid() || !IsValidIndex(Index.row()))
    return {};
  const TNetworkShare& S = FShares[Index.row()];
  switch (Role) {
  case Qt::DisplayRole:
    return NodeText(S);
  case Qt::DecorationRole:
    // A group's index runs into the share pictures (10 is SMB switched on).
    if (ValidShareType(S.ShareType) == stSeparator)
      return FGroupPictures.value(S.Enabled ? 1 : 0);
    return NodePicture(NodeImageIndex(S, FEnabledIconOffset));
  case ImageIndexRole:
    return NodeImageIndex(S, FEnabledIconOffset);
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

Qt::ItemFlags TShareList::flags(const QModelIndex& Index) const
{
  // The empty area below the nodes takes drops too.
  if (!Index.isValid())
    return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
         Qt::ItemNeverHasChildren;
}

// Carries the first index only, as decimal text: row 4 becomes "4". The caller owns the returned
// object, and a null result means there is nothing to drag.
QMimeData* TShareList::mimeData(const QModelIndexList& Indexes) const
{
  if (Indexes.isEmpty() || !IsValidIndex(Indexes.first().row()))
    return nullptr;
  auto* Data = new QMimeData;
  Data->setData(RowMimeType, QByteArray::number(Indexes.first().row()));
  return Data;
}

// Sorts row numbers instead of records, so that the way from each old row to its new one stays
// known for the persistent indexes.
void TShareList::Sort(const std::function<int(const TNetworkShare&, const TNetworkShare&)>& Compare)
{
  if (Count() < 2)
    return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  QList<qint32> Order(Count());
  std::iota(Order.begin(), Order.end(), 0);
  std::stable_sort(Order.begin(), Order.end(), [&](qint32 A, qint32 B) { return Compare(FShares[A], FShares[B]) < 0; });
  QList<TNetworkShare> Sorted;
  Sorted.reserve(Count());
  QList<qint32> NewRowOf(Count());
  for (qint32 NewRow = 0; NewRow < Order.size(); ++NewRow) {
    Sorted << FShares[Order[NewRow]];
    // Order leads from new rows to old ones, NewRowOf the other way: Order {2, 0, 1} gives
    // NewRowOf {1, 2, 0}.
    NewRowOf[Order[NewRow]] = NewRow;
  }
  FShares = Sorted;
  DropGUIDIndex();
  // These still carry the old row numbers although FShares is already sorted; the loop below
  // translates them, which is what keeps a selection on its record.
  const QModelIndexList Old = persistentIndexList();
  QModelIndexList New;
  for (const QModelIndex& I : Old)
    New << (IsValidIndex(I.row()) ? index(NewRowOf[I.row()]) : QModelIndex());
  changePersistentIndexList(Old, New);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString TShareList::NodeText(const TNetworkShare& Share)
{
  static const QString Line51(51, QChar(0x2500));
  static const QString Line7(7, QChar(0x2500));
  // An untitled separator line is 51 line characters, a titled one is 7 of them, the title and 51
  // more. A separator without SeparatorLine is shown like any other record.
  if (Share.ShareType == stSeparator && Share.SeparatorLine)
    return Share.MenuTitle.isEmpty() ? Line51 : Line7 + Share.MenuTitle + Line51;
  return Share.Mounted ? Share.MenuTitle + QStringLiteral("   \u26A1") : Share.MenuTitle;
}

// With an offset of 10, a type of ordinal 3 has picture 3 when disabled and 13 when enabled.
qint32 TShareList::NodeImageIndex(const TNetworkShare& Share, qint32 EnabledIconOffset)
{
  return qint32(ValidShareType(Share.ShareType)) + (Share.Enabled ? EnabledIconOffset : 0);
}

void TShareList::SetNodePictures(const QList<QIcon>& Pictures, qint32 EnabledIconOffset,
                                 const QList<QIcon>& GroupPictures)
{
  FPictures = Pictures;
  FGroupPictures = GroupPictures;
  FEnabledIconOffset = EnabledIconOffset;
  if (Count() > 0)
    emit dataChanged(index(0), index(Count() - 1), {Qt::DecorationRole, ImageIndexRole});
}

QIcon TShareList::NodePicture(qint32 ImageIndex) const
{
  return (ImageIndex >= 0 && ImageIndex < FPictures.size()) ? FPictures[ImageIndex] : QIcon();
}

// The list is created on the first call, so code that runs during start-up can already use it.
TShareList& ShareList()
{
  static TShareList List;
  return List;
}
