// The retry timer and automatic mounting of the main window.

#include <QLabel>

#include "app/main/main.h"
#include "core/vlk_MountControl.h"

// Passes the retry timer's ticks, starts and stops, and the automatic mounting calls, straight on
// to FMountControl. The methods add no checks and keep no state, so FMountControl must exist
// before the first call.
void TVelkaro::MountAttemptTimer()
{
  FMountControl->MountAttemptTimer();
}

void TVelkaro::MountAttemptsIdleTimerStartTimer()
{
  FMountControl->RetryTimerStarted();
}

void TVelkaro::MountAttemptsIdleTimerStopTimer()
{
  FMountControl->RetryTimerStopped();
}

void TVelkaro::AutoMountAtStartup()
{
  FMountControl->AutoMountAtStartup();
}

void TVelkaro::AutoMountOnNetworkChange()
{
  FMountControl->AutoMountOnNetworkChange();
}

void TVelkaro::UpdateMountOnAppearList()
{
  FMountControl->UpdateMountOnAppearList();
}
