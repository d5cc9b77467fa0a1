#pragma once
// Small event hooks for controls that have no signal for what the form needs: a click
// on a label, a key released in an edit, a control being left.

#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class TWidgetEvents : public QObject
{
public:
  // Handler runs when a left click is released over Control.
  static void OnClick(QWidget* Control, std::function<void()> Handler);
  // Handler runs when a key is released in Control; the control handles the key as well.
  static void OnKeyUp(QWidget* Control, std::function<void(QKeyEvent*)> Handler);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  explicit TWidgetEvents(QWidget* Control);
  std::function<void()> FClick;
  std::function<void(QKeyEvent*)> FKeyUp;
};
