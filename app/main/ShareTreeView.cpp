/*
 * Shows the share tree and turns left-button releases, drags and drops into calls to the callbacks
 * set on the view. A drag starts from the selected row with the model's data; OnDragOver is asked
 * on enter, on each move and again at the drop, and OnDragDrop then does the work. With OnDragOver
 * unset, drops are refused.
 */
#include "app/main/ShareTreeView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include "app/main/TreeImages.h"

TShareTreeView::TShareTreeView(QWidget* Parent) : QTreeView(Parent)
{
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(TreeImageWidth, TreeImageHeight));
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
  // The view shows no menu itself; it emits customContextMenuRequested for its owner to answer.
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void TShareTreeView::mouseReleaseEvent(QMouseEvent* Event)
{
  // The base class goes first, so OnClick runs after the view has finished with the release.
  QTreeView::mouseReleaseEvent(Event);
  if (Event->button() == Qt::LeftButton && OnClick)
    OnClick(Event->position().toPoint());
}

void TShareTreeView::startDrag(Qt::DropActions SupportedActions)
{
  // The drop handler moves the record itself, so the drag never removes rows afterwards
  // (which the item view would do for a finished move).
  const QModelIndexList Rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
  if (Rows.isEmpty() || !model())
    return;
  QMimeData* Data = model()->mimeData(Rows);
  if (!Data)
    return;
  // QDrag takes ownership of Data, and Qt deletes the drag object once it has ended; neither is
  // freed here.
  auto* Drag = new QDrag(this);
  Drag->setMimeData(Data);
  Drag->setPixmap(model()->data(Rows.first(), Qt::DecorationRole).value<QIcon>().pixmap(iconSize()));
  Drag->exec(SupportedActions & Qt::MoveAction ? Qt::MoveAction : SupportedActions, Qt::MoveAction);
}

void TShareTreeView::dragEnterEvent(QDragEnterEvent* Event)
{
  if (OnDragOver && OnDragOver(Event->source()))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TShareTreeView::dragMoveEvent(QDragMoveEvent* Event)
{
  if (OnDragOver && OnDragOver(Event->source())) {
    // Keeps the view's drop indicator and auto-scroll.
    QTreeView::dragMoveEvent(Event);
    // Comes after the base call, which may have ignored the event by the model's own rules;
    // OnDragOver has the last word.
    Event->acceptProposedAction();
  } else {
    Event->ignore();
  }
}

void TShareTreeView::dropEvent(QDropEvent* Event)
{
  if (!OnDragOver || !OnDragOver(Event->source())) {
    Event->ignore();
    return;
  }
  if (OnDragDrop)
    OnDragDrop(Event->source(), Event->position().toPoint());
  // The record was moved already; the drag source has nothing left to do.
  Event->setDropAction(Qt::CopyAction);
  // accept() keeps the action set above; acceptProposedAction() would put the proposed one back.
  Event->accept();
  // QTreeView::dropEvent is not called, so its clean-up is done here; otherwise auto-scroll and
  // the dragging state could stay on after the drop.
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}
