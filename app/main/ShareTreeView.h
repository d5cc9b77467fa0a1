#pragma once
// The share tree's view: a flat, read-only tree whose clicks, drags and drops are
// decided by the main window.

#include <QTreeView>
#include <functional>

class TShareTreeView : public QTreeView
{
  Q_OBJECT
public:
  explicit TShareTreeView(QWidget* Parent = nullptr);

  // A left click was released at this point of the viewport.
  std::function<void(const QPoint& ViewportPos)> OnClick;
  // Whether a drag from Source may drop here.
  std::function<bool(QObject* Source)> OnDragOver;
  // A drop from Source at this point of the viewport.
  std::function<void(QObject* Source, const QPoint& ViewportPos)> OnDragDrop;

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void startDrag(Qt::DropActions SupportedActions) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};
