#pragma once
// The share list: every share definition in tree order (tree order is menu order).
// Changed only in the GUI thread; worker threads get copies of single records.

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <functional>
#include <vector>

#include "core/vlk_networkshares.h"

class TShareList : public QAbstractListModel
{
  Q_OBJECT
public:
  enum Roles { ShareGUIDRole = Qt::UserRole + 1, ShareTypeRole, EnabledRole, MountedRole, ImageIndexRole };

  // The mime type of a dragged node: its row as decimal text.
  static const QString RowMimeType;

  explicit TShareList(QObject* Parent = nullptr);

  qint32 Count() const { return qint32(FShares.size()); }
  // Index must be in range.
  const TNetworkShare& Share(qint32 Index) const { return FShares[Index]; }
  // The caller may change the record, its ShareGUID included: the GUID index looks at
  // the row again before its next answer.
  TNetworkShare& Share(qint32 Index)
  {
    NoteChangedRow(Index);
    return FShares[Index];
  }
  bool IsValidIndex(qint32 Index) const { return Index >= 0 && Index < Count(); }
  // The start of a status report's count: every record's WasMounted takes its Mounted,
  // which is cleared. No GUID changes, so the GUID index keeps every row. With WereMounted,
  // the rows that were mounted are added to it, in order.
  void StartMountCount(std::vector<qint32>* WereMounted = nullptr);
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

  // Index of the first record with ShareGUID GUID (compared exactly), -1 when there is
  // none. Answered from a hash that follows every change of the list.
  qint32 IndexOfGUID(const QString& GUID) const;

  // Counts every clear or reload of the list, so that a caller who waited can tell
  // whether the records it knew are still the same ones.
  quint64 Generation() const { return FGeneration; }

  // Sorts the records with a three-way comparison (negative, 0, positive); equal
  // records keep their order, and a selection stays on its record.
  void Sort(const std::function<int(const TNetworkShare&, const TNetworkShare&)>& Compare);

  // What a node of the share tree shows for a record.
  static QString NodeText(const TNetworkShare& Share);
  // Picture index: the type's ordinal, plus EnabledIconOffset for an enabled share.
  static qint32 NodeImageIndex(const TNetworkShare& Share, qint32 EnabledIconOffset);

  // The node pictures (first half off, second half on) and the offset of the "on" half.
  // A menu group has no type picture of its own: it shows GroupPictures (off, on), and
  // nothing without them.
  void SetNodePictures(const QList<QIcon>& Pictures, qint32 EnabledIconOffset, const QList<QIcon>& GroupPictures = {});
  qint32 EnabledIconOffset() const { return FEnabledIconOffset; }
  qint32 NodePictureCount() const { return qint32(FPictures.size()); }
  // An empty icon for an index outside the list.
  QIcon NodePicture(qint32 ImageIndex) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override { return {RowMimeType}; }
  QMimeData* mimeData(const QModelIndexList& Indexes) const override;
  // Drops are applied by the tree itself, by its own rule.
  bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

private:
  void NoteChangedRow(qint32 Index);
  void DropGUIDIndex();
  void CheckGUIDIndex() const;

  QList<TNetworkShare> FShares;
  // GUID -> first row, and the GUID each row was indexed under; rebuilt on demand after
  // changes that shift rows, checked row by row after writes through Share().
  mutable QHash<QString, qint32> FGUIDIndex;
  mutable QList<QString> FIndexedGUIDs;
  mutable std::vector<qint32> FChangedRows;
  mutable bool FAllRowsChanged = false; // more writes than rows: every row is checked
  mutable bool FGUIDIndexValid = false;
  QList<QIcon> FPictures;
  QList<QIcon> FGroupPictures;
  qint32 FEnabledIconOffset = 0;
  quint64 FGeneration = 0;
};

// The program's one share list.
TShareList& ShareList();
