#pragma once
// Volumes mounted and unmounted anywhere on the system, and changes of the global
// network state, turned into calls of the main window's handlers on the GUI thread.

#include <QString>
#include <functional>

using TMountCallback = std::function<void(const QString& MountPath)>;
using TUnMountCallback = std::function<void(const QString& MountPath)>;
using TNetworkChangeCallback = std::function<void()>;

// Stores both callbacks and starts watching the volumes. False, with the reason in
// Error, when they cannot be watched here.
bool StartMountWatch(TMountCallback OnMount, TUnMountCallback OnUnmount, QString* Error = nullptr);
void StopMountWatch();

// Calls OnChange once for every batch of changes of the global network state.
bool StartNetworkChangeWatch(TNetworkChangeCallback OnChange, QString* Error = nullptr);
void StopNetworkChangeWatch();
