/*
 * Turns a mouse or key release on a widget into a call of a stored function, through an event
 * filter object that is the widget's child and so is deleted with it.
 */
#include "app/main/WidgetEvents.h"

#include <QMouseEvent>

TWidgetEvents::TWidgetEvents(QWidget* Control) : QObject(Control)
{
  Control->installEventFilter(this);
}

void TWidgetEvents::OnClick(QWidget* Control, std::function<void()> Handler)
{
  (new TWidgetEvents(Control))->FClick = std::move(Handler);
}

void TWidgetEvents::OnKeyUp(QWidget* Control, std::function<void(QKeyEvent*)> Handler)
{
  (new TWidgetEvents(Control))->FKeyUp = std::move(Handler);
}

bool TWidgetEvents::eventFilter(QObject* Watched, QEvent* Event)
{
  auto* Control = static_cast<QWidget*>(parent());
  if (Watched != Control)
    return false;
  if (FClick && Event->type() == QEvent::MouseButtonRelease) {
    auto* Mouse = static_cast<QMouseEvent*>(Event);
    if (Mouse->button() == Qt::LeftButton && Control->isEnabled() &&
        Control->rect().contains(Mouse->position().toPoint())) {
      FClick();
      // True ends the event here, so the label or other control does not get this release itself.
      return true;
    }
  }
  if (FKeyUp && Event->type() == QEvent::KeyRelease) {
    // The text has changed with the key press already.
    FKeyUp(static_cast<QKeyEvent*>(Event));
  }
  return false;
}
