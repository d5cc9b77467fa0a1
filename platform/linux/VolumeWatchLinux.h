#pragma once
// The Linux volume watch: the kernel's mount table, narrowed to what counts as a volume,
// and the GVfs daemon's mounts from its tracker's signals.

#include <QDBusConnection>
#include <memory>

#include "platform/VolumeWatch.h"

// Bus: the session bus whose GVfs tracker is watched; a connection that is not
// connected watches the kernel's table only.
std::unique_ptr<VolumeWatch> MakeLinuxVolumeWatch(const QDBusConnection& Bus);
