#pragma once
// Reports every volume that is mounted or unmounted anywhere on the system, by its
// mount point, on the event loop of the thread that started the watch.

#include <QString>
#include <functional>

class VolumeWatch
{
public:
  using Changed = std::function<void(const QString& MountPoint)>;
  virtual ~VolumeWatch() = default;
  // One OnMount call for each mount point that came, one OnUnmount call for each that
  // went. False, with the reason in Error, when the system cannot be watched.
  virtual bool Start(Changed OnMount, Changed OnUnmount, QString* Error) = 0;
  virtual void Stop() = 0;
};

VolumeWatch& VolumeWatches();
// Installs Watch (not owned); nullptr restores the system's.
void SetVolumeWatch(VolumeWatch* Watch);
