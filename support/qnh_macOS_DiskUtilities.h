#pragma once
// Unmount and eject of local disks, and the list of mounted volumes.
// Requests return at once; each outcome reaches the registered callback later,
// on the event loop of the thread that made the request.

#include <QList>
#include <QString>
#include <functional>

struct DADissenter;

enum TUnMountEjectType {
  utEject,        // unmount every volume of the whole disk, then eject it
  utEjectForced,  // the same with a forced unmount
  utUnMount,      // forced unmount of the one volume
  utUnMountWhole, // forced unmount of every volume of the whole disk, no eject
};

// aDisk is "/dev/" + the disk's kernel name; ResultMsg one of the outcome texts.
using TUnMountEjectCallback = std::function<void(const QString& aDisk, const QString& ResultMsg)>;

struct TMacVolume
{
  QString MountPoint;
  QString FileSystem;
  QString Device;
  bool Removable = false;
  bool SystemVolume = false;
};
using TMacVolumes = QList<TMacVolume>;

void SetUnMountEjectCallback(TUnMountEjectCallback Callback);
void EjectDisk(const QString& Path);
void UnMountDisk(const QString& Path, bool Whole);
void UnMountEject(const QString& Path, TUnMountEjectType Kind);
void GetMountedVolumes(TMacVolumes& Volumes, bool OnlyRemovable, bool OnlyNonSystem);
bool IsRemovable(const QString& BSDName);
void GetWholeDiskName(QString& Name, const QString& Path);
QString DissenterStatusText(const DADissenter* Dissenter);
