// Mount and unmount requests of the main window; the decisions are TMountControl's.

#include <QLabel>
#include <QStatusBar>

#include "app/main/MainFormMountPorts.h"
#include "app/main/main.h"
#include "core/vlk_IdleTimer.h"
#include "core/vlk_ShareList.h"
#include "core/vlk_StatusThread.h"

// Must run before FormCreate, which already uses MountControl() and MountAttemptsIdleTimer. The
// build order is fixed: TMountControl is constructed on the ports object, and only then can the
// ports receive their plain pointer back to it. FMountControl keeps the ownership; that back
// pointer owns nothing.
void TVelkaro::SetUpMountControl()
{
  FMountPorts = std::make_unique<TMainFormMountPorts>(*this);
  FMountControl = std::make_unique<TMountControl>(*FMountPorts);
  FMountPorts->Control = FMountControl.get();

  MountAttemptsIdleTimer = new TIdleTimer(this);
  MountAttemptsIdleTimer->setObjectName(QStringLiteral("MountAttemptsIdleTimer"));
  MountAttemptsIdleTimer->SetInterval(30000);
  FMountPorts->RetryTimer = MountAttemptsIdleTimer;
  connect(MountAttemptsIdleTimer, &TIdleTimer::OnTimer, this, [this] { MountAttemptTimer(); });
  connect(MountAttemptsIdleTimer, &TIdleTimer::OnStartTimer, this, [this] { MountAttemptsIdleTimerStartTimer(); });
  connect(MountAttemptsIdleTimer, &TIdleTimer::OnStopTimer, this, [this] { MountAttemptsIdleTimerStopTimer(); });

  // Both labels stay in the status bar for good and are only shown or hidden; they start hidden
  // because nothing is known about network or retries yet.
  lblNetworkStatus = new QLabel(QStringLiteral("No network available"), this);
  lblNetworkStatus->setObjectName(QStringLiteral("lblNetworkStatus"));
  lblRetryMount = new QLabel(QStringLiteral("Retrying mounts"), this);
  lblRetryMount->setObjectName(QStringLiteral("lblRetryMount"));
  statusBar()->addPermanentWidget(lblNetworkStatus);
  statusBar()->addPermanentWidget(lblRetryMount);
  lblNetworkStatus->hide();
  lblRetryMount->hide();
}

TMountControl& TVelkaro::MountControl()
{
  return *FMountControl;
}

TStatusThread* TVelkaro::StatusThread() const
{
  return FMountPorts->StatusThread;
}

// The thread pointer lives in the ports object, so StatusThread() and the ports read the same one.
// Null is allowed and means there is no thread to use; the callback is set only on a real thread.
void TVelkaro::SetStatusThread(TStatusThread* Thread)
{
  FMountPorts->StatusThread = Thread;
  if (Thread)
    Thread->OnShowStatus = [this](const QString& Status) { StatusUpdate(Status); };
}

void TVelkaro::RequestMount(TNetworkShare& Share)
{
  FMountControl->RequestMount(Share);
}

void TVelkaro::RequestUnmount(TNetworkShare Share)
{
  FMountControl->RequestUnmount(Share);
}

void TVelkaro::UnmountAllShares()
{
  FMountControl->UnmountAllShares();
}

void TVelkaro::btnMountShareClick()
{
  FMountControl->MountByHand(SelectedNodeIndex());
}

// An invalid index, such as when no share is selected, does nothing. RequestUnmount takes its
// share by value, so it works on its own copy of the list entry.
void TVelkaro::btnUnmountShareClick()
{
  const qint32 Index = SelectedNodeIndex();
  // Whatever its state: the unmount thread reports what it finds.
  if (ShareList().IsValidIndex(Index))
    RequestUnmount(ShareList().Share(Index));
}
