/*
 * Keeps one set of callbacks for the whole process and gives the platform watchers plain functions
 * that forward to them, so starting a watch again replaces its handler, while stopping leaves it
 * stored.
 */
#include "core/vlk_SystemNotifications.h"

#include "platform/NetworkChangeWatcher.h"
#include "platform/VolumeWatch.h"

namespace {

TMountCallback TheMountCallback;
TUnMountCallback TheUnmountCallback;
TNetworkChangeCallback TheNetworkCallback;

void DidMountNotification(const QString& MountPoint)
{
  if (TheMountCallback)
    TheMountCallback(MountPoint);
}

void DidUnmountNotification(const QString& MountPoint)
{
  if (TheUnmountCallback)
    TheUnmountCallback(MountPoint);
}

void DynamicStoreCallback()
{
  if (TheNetworkCallback)
    TheNetworkCallback();
}

} // namespace

bool StartMountWatch(TMountCallback OnMount, TUnMountCallback OnUnmount, QString* Error)
{
  // Both callbacks are stored before the watcher starts, so an event that arrives straight away
  // finds its handler; an empty callback makes the forwarder drop the event.
  TheMountCallback = std::move(OnMount);
  TheUnmountCallback = std::move(OnUnmount);
  return VolumeWatches().Start(DidMountNotification, DidUnmountNotification, Error);
}

void StopMountWatch()
{
  VolumeWatches().Stop();
}

bool StartNetworkChangeWatch(TNetworkChangeCallback OnChange, QString* Error)
{
  TheNetworkCallback = std::move(OnChange);
  return NetworkChanges().Start(DynamicStoreCallback, Error);
}

void StopNetworkChangeWatch()
{
  NetworkChanges().Stop();
}
