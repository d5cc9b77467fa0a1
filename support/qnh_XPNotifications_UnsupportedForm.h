#pragma once
// The program's own notification window: icon and bold title on top, message and
// grey comment below, 320 pixels wide, above all other windows. A click anywhere
// on it or its timer closes it.

#include <QTimer>
#include <QWidget>

class QLabel;

class Tqnh_notifyForm : public QWidget
{
public:
  explicit Tqnh_notifyForm(QWidget* Owner = nullptr);

  QLabel* imgIcon;
  QLabel* lblComment;
  QLabel* lblMessage;
  QTimer* CloseTimer;
  QLabel* lblTitle;
  QWidget* pnTopGroup;

  // Releases the form once the event being handled is done.
  void OnCloseWindow(QObject* Sender);

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
};
