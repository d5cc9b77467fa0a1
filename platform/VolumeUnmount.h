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
  // Forces the unmount itself where no shell command reaches the mount (one of the desktop's
  // user-level mount service); False leaves it to ForcedUnmountCommand. What the forced
  // unmount achieved shows in the next look at the mounts, as with the command.
  virtual bool ForceUnmount(const QString& MountPath) { return false; }
};

VolumeUnmounter& Unmounter();
void SetVolumeUnmounter(VolumeUnmounter* NewUnmounter);
