/*
 * Turns unmount and eject requests into calls on the disk service, and its answers into short
 * texts for the one registered callback. UnMountEject is where all requests meet: it settles which
 * disk is meant, starts an unmount and names the function that gets the answer. An eject therefore
 * takes two steps, the second started from the first one's completion. The volume list is
 * separate: it reads the mount table and asks the disk service only whether a local volume's
 * medium is removable.
 */
#include "support/qnh_macOS_DiskUtilities.h"

#include <QTimer>

#include "platform/DiskArbitration.h"
#include "platform/MountTable.h"
#include "support/qnh_AsciiCase.h"

namespace {

// Set once at start-up, before any request; completions read it on the requesting thread.
TUnMountEjectCallback TheCallback;

void Report(const QString& Disk, const QString& Message)
{
  if (TheCallback)
    TheCallback(QStringLiteral("/dev/") + Disk, Message);
}

void EjectDone(const QString& Disk, const DADissenter* Dissenter)
{
  if (Dissenter)
    Report(Disk, QStringLiteral("Eject Failed (") + DissenterStatusText(Dissenter) + u')');
  else
    Report(Disk, QStringLiteral("Disk Ejected"));
}

// Middle step of an eject: a refused unmount is reported and ends the chain, while a successful
// one says nothing and leaves the only report to EjectDone.
void UnmountForEjectDone(const QString& Disk, const DADissenter* Dissenter)
{
  if (Dissenter) {
    Report(Disk, QStringLiteral("Unmount for Eject Failed (") + DissenterStatusText(Dissenter) + u')');
    return;
  }
  // The eject follows whether or not anyone listens.
  Disks().Eject(Disk, EjectDone);
}

void UnmountDone(const QString& Disk, const DADissenter* Dissenter)
{
  if (Dissenter)
    Report(Disk, QStringLiteral("Unmount Failed (") + DissenterStatusText(Dissenter) + u')');
  else
    Report(Disk, QStringLiteral("Unmounted"));
}

// The letters-then-digits rule of disk names such as disk2s1.
QString WholeDiskByName(const QString& P)
{
  // "/dev/disk2s1" is read as "/dev/disk", then "2", and stops at the "s", which gives
  // "/dev/disk2". The slash counts as a letter so that the folder part is passed over.
  qsizetype i = 0;
  while (i < P.size() && (P[i] == u'/' || (P[i] >= u'a' && P[i] <= u'z')))
    ++i;
  while (i < P.size() && P[i] >= u'0' && P[i] <= u'9')
    ++i;
  return P.left(i);
}

QString BSDNameOf(const QString& Path)
{
  QString Name = Path;
  Name.remove(QStringLiteral("/dev/"), Qt::CaseInsensitive);
  return Name;
}

} // namespace

void SetUnMountEjectCallback(TUnMountEjectCallback Callback)
{
  TheCallback = std::move(Callback);
}

void EjectDisk(const QString& Path)
{
  UnMountEject(Path, utEject);
}

void UnMountDisk(const QString& Path, bool Whole)
{
  UnMountEject(Path, Whole ? utUnMountWhole : utUnMount);
}

void UnMountEject(const QString& Path, TUnMountEjectType Kind)
{
  // A request for one volume that names the whole disk is widened: "/dev/disk2" equals its own
  // whole-disk name and becomes utUnMountWhole, while "/dev/disk2s1" differs and stays a single
  // unmount.
  if (Kind == utUnMount) {
    QString Whole;
    GetWholeDiskName(Whole, Path);
    if (Path == Whole)
      Kind = utUnMountWhole;
  }
  const QString BSDName = BSDNameOf(Path);
  DiskArbitration& DA = Disks();
  std::optional<QString> Disk = DA.DiskFromBSDName(BSDName);
  // WholeDisk may also find nothing; Disk is then empty and the request is answered like one for
  // an unknown disk.
  if (Disk && Kind != utUnMount)
    Disk = DA.WholeDisk(*Disk);
  if (!Disk) {
    // Whoever asked is waiting for an answer: say that there is no such disk.
    const bool Ejecting = Kind == utEject || Kind == utEjectForced;
    const QString Message = (Ejecting ? QStringLiteral("Eject Failed (") : QStringLiteral("Unmount Failed (")) +
                            QStringLiteral("Bad Arguments, no such device)");
    // Posted to the event loop so that the callback does not run inside the caller's own request.
    // The texts are captured by value because this function has returned by then.
    QTimer::singleShot(0, [BSDName, Message]() { Report(BSDName, Message); });
    return;
  }
  switch (Kind) {
  case utEject:
    // Not forced: a volume still in use can refuse, and then the eject is not attempted.
    DA.Unmount(*Disk, DAUnmountOption::Whole, UnmountForEjectDone);
    break;
  case utEjectForced:
    DA.Unmount(*Disk, DAUnmountOption::WholeForce, UnmountForEjectDone);
    break;
  case utUnMount:
    // Without a Whole option only the named volume goes; UnmountDone reports and starts nothing
    // further.
    DA.Unmount(*Disk, DAUnmountOption::Force, UnmountDone);
    break;
  case utUnMountWhole:
    DA.Unmount(*Disk, DAUnmountOption::WholeForce, UnmountDone);
    break;
  }
}

QString DissenterStatusText(const DADissenter* Dissenter)
{
  // A null dissenter means that nobody objected, so it reads as success.
  if (!Dissenter)
    return QStringLiteral("OK");
  switch (Dissenter->Status) {
  case DAReturn::Success:
    return QStringLiteral("OK");
  case DAReturn::Error:
    return QStringLiteral("Error");
  case DAReturn::Busy:
    return QStringLiteral("Device Busy");
  case DAReturn::BadArgument:
    return QStringLiteral("Bad Arguments, no such device");
  case DAReturn::ExclusiveAccess:
    return QStringLiteral("Exclusive Access");
  case DAReturn::NoResources:
    return QStringLiteral("Resource not found");
  case DAReturn::NotFound:
    return QStringLiteral("Device not found");
  case DAReturn::NotMounted:
    return QStringLiteral("Not Found");
  case DAReturn::NotPermitted:
    return QStringLiteral("Not Permitted");
  case DAReturn::NotPrivileged:
    return QStringLiteral("Not Prviliged");
  case DAReturn::NotReady:
    return QStringLiteral("Not Ready");
  case DAReturn::NotWritable:
    return QStringLiteral("Not Writeable");
  case DAReturn::Unsupported:
    return QStringLiteral("Unsupported");
  default:
    return QStringLiteral("Unknown Status");
  }
}

bool IsRemovable(const QString& BSDName)
{
  DiskArbitration& DA = Disks();
  const std::optional<QString> Disk = DA.DiskFromBSDName(BSDName);
  if (!Disk)
    return false;
  // When the service cannot tell, the disk counts as not removable.
  return DA.MediaRemovable(*Disk).value_or(false);
}

void GetMountedVolumes(TMacVolumes& Volumes, bool OnlyRemovable, bool OnlyNonSystem)
{
  Volumes.clear();
  for (const MountEntry& E : Mounts().Read()) {
    TMacVolume V;
    V.MountPoint = E.MountPoint;
    V.FileSystem = E.FSType;
    V.Device = E.From;
    // A network share may be named like a disk; only local volumes can sit on removable media.
    V.Removable = E.Local && IsRemovable(E.From.section(u'/', -1));
    const QString Lower = AsciiLower(E.MountPoint);
    // "/System/Volumes/Data" matches by its beginning, but "/" and "/dev" must match whole, as
    // every mount point begins with "/".
    V.SystemVolume =
        Lower.startsWith(QLatin1String("/system")) || Lower == QLatin1String("/") || Lower == QLatin1String("/dev");
    // Each filter applies only when its flag is set; with both set, a volume must be removable and
    // also no system volume.
    if ((!OnlyNonSystem || !V.SystemVolume) && (!OnlyRemovable || V.Removable))
      Volumes << V;
  }
}

void GetWholeDiskName(QString& Name, const QString& Path)
{
  const QString P = AsciiLower(Path.trimmed());
  // Text without "/dev/" comes back merely trimmed and in lower case.
  if (!P.contains(QStringLiteral("/dev/"))) {
    Name = P;
    return;
  }
  // The disk service knows how this system numbers partitions; the name rule serves
  // for disks it does not know.
  if (P.startsWith(QLatin1String("/dev/"))) {
    DiskArbitration& DA = Disks();
    // Five characters are the length of "/dev/", so "/dev/disk2s1" is looked up as "disk2s1".
    const std::optional<QString> Disk = DA.DiskFromBSDName(P.mid(5));
    const std::optional<QString> Whole = Disk ? DA.WholeDisk(*Disk) : std::nullopt;
    if (Whole) {
      Name = QStringLiteral("/dev/") + *Whole;
      return;
    }
  }
  Name = WholeDiskByName(P);
}
