/*
 * Passes the timeouts of a QTimer on as OnTimer. The timer's own active state is the on/off state,
 * so the two cannot differ.
 */
#include "core/vlk_IdleTimer.h"

TIdleTimer::TIdleTimer(QObject* Parent) : QObject(Parent)
{
  connect(&FTimer, &QTimer::timeout, this, &TIdleTimer::OnTimer);
}

void TIdleTimer::SetEnabled(bool Value)
{
  if (Value == FTimer.isActive())
    return;
  if (Value) {
    FTimer.start();
    emit OnStartTimer();
  } else {
    FTimer.stop();
    emit OnStopTimer();
  }
}
