#pragma once
// A repeating timer with start and stop events: OnStartTimer when it is switched on,
// OnStopTimer when it is switched off, each only on a real change. GUI thread only.

#include <QObject>
#include <QTimer>

class TIdleTimer : public QObject
{
  Q_OBJECT
public:
  explicit TIdleTimer(QObject* Parent = nullptr);

  bool Enabled() const { return FTimer.isActive(); }
  void SetEnabled(bool Value);
  qint32 Interval() const { return FTimer.interval(); }
  void SetInterval(qint32 MS) { FTimer.setInterval(MS); }

signals:
  void OnStartTimer();
  void OnStopTimer();
  void OnTimer();

private:
  QTimer FTimer;
};
