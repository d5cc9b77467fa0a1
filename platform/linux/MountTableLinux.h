#pragma once
// The Linux mount table: this process's /proc/self/mountinfo, which Current() parses again
// only after the kernel signalled a change of it.

#include <memory>

#include "platform/MountTable.h"

std::unique_ptr<MountTable> MakeLinuxMountTable();
