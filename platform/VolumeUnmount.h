#pragma once
// Unmounting a mounted file system by its mount point.

#include <QString>

class VolumeUnmounter
{
public:
  virtual ~VolumeUnmounter() = default;
  // A regular (not forced) unmount. 0 on success, else the error number (EPERM, ENOENT,
  // EBUSY, EINVAL, ...) that says why not.
  virtual int Unmount(const QString& MountPath) = 0;
  // The shell command text that forces the unmount of a path. QuotedPath is already
  // shell-quoted and stands between double quotes in the result.
  virtual QString ForcedUnmountCommand(const QString& QuotedPath) = 0;
};

VolumeUnmounter& Unmounter();
void SetVolumeUnmounter(VolumeUnmounter* NewUnmounter);
