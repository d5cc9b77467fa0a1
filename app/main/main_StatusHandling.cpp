// The main window's side of the status thread's reports and its steering calls.

#include "app/main/MainFormMountPorts.h"
#include "app/main/main.h"
#include "core/vlk_StatusThread.h"
#include "core/vlk_preferences.h"
#include "platform/MemoryRelease.h"

void TVelkaro::StatusUpdate(const QString& Status)
{
  const bool First = FMountControl->InitialStatusRound;
  FMountControl->StatusUpdate(Status);
  // The first report matches and redraws every share at once; what that needed for a
  // moment is not kept while the program sits idle.
  if (First)
    ReleaseFreeMemory();
}

void TVelkaro::StatusThreadClearStatus()
{
  if (TStatusThread* T = StatusThread())
    T->ClearStatus();
}

bool TVelkaro::MatchMountedShare(const TMountedShare& Share)
{
  return FMountControl->MatchMountedShare(Share);
}

void TVelkaro::MountStatusUpdate(const QString& Status)
{
  FMountControl->MountStatusUpdate(Status);
}

void TVelkaro::UnmountStatusUpdate(const QString& Status)
{
  FMountControl->UnmountStatusUpdate(Status);
}

void TVelkaro::ForceStatusUpdate()
{
  FMountControl->ForceStatusUpdate();
}

void TVelkaro::SetStatusInterval(qint32 Seconds)
{
  if (TStatusThread* T = StatusThread())
    T->SetIntervalMS(qint64(Seconds) * 1000); // a 32-bit product turns negative above 2147483 s
}

void TVelkaro::ApplyPollingInterval()
{
  if (TStatusThread* T = StatusThread())
    T->SetIntervalMS(qint64(Preferences.PollingSeconds) * 1000);
}

void TVelkaro::SetRawStatusDumps(bool Enabled)
{
  if (TStatusThread* T = StatusThread())
    T->SetRawDumps(Enabled);
}

void TVelkaro::ApplyHideDesktopIcon(TNetworkShare Share)
{
  FMountControl->ApplyHideDesktopIcon(Share);
}
