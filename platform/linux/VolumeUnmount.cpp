#include "platform/VolumeUnmount.h"

#include <QFile>
#include <QProcess>
#include <cerrno>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/MountTable.h"
#include "platform/linux/GvfsNetworkMount.h"
#include <atomic>

namespace {

// How the path is mounted: 0 not at all, 1 FUSE, 2 something else.
int MountKind(const QString& MountPath)
{
  for (const MountEntry& E : Mounts().Read())
    if (E.MountPoint == MountPath)
      return (E.KernelFSType == QLatin1String("fuse") || E.KernelFSType.startsWith(QLatin1String("fuse."))) ? 1 : 2;
  return 0;
}

// fusermount3 speaks only in messages; turn the usual ones back into error numbers.
int FusermountError(const QByteArray& Message)
{
  if (Message.contains("busy"))
    return EBUSY;
  if (Message.contains("No such file"))
    return ENOENT;
  if (Message.contains("not found in") || Message.contains("Invalid argument") || Message.contains("not mounted"))
    return EINVAL;
  if (Message.contains("too long"))
    return ENAMETOOLONG;
  return EPERM;
}

class LinuxUnmounter : public VolumeUnmounter
{
public:
  int Unmount(const QString& MountPath) override;
  QString ForcedUnmountCommand(const QString& QuotedPath) override;
  bool ForceUnmount(const QString& MountPath) override { return Gvfs::Unmount(MountPath, true).has_value(); }
};

int LinuxUnmounter::Unmount(const QString& MountPath)
{
  if (const std::optional<int> Gvfs = Gvfs::Unmount(MountPath, false))
    return *Gvfs;
  const QByteArray Path = QFile::encodeName(MountPath);
  if (::geteuid() == 0)
    return ::umount2(Path.constData(), 0) == 0 ? 0 : errno;
  // A normal user may unmount only the FUSE mounts it made, through the setuid helper.
  switch (MountKind(MountPath)) {
  case 0:
    // Not mounted: what umount2 would say, missing folder or no mount point.
    return ::access(Path.constData(), F_OK) != 0 ? errno : EINVAL;
  case 2:
    return EPERM;
  default:
    break;
  }
  QProcess P;
  P.setStandardInputFile(QProcess::nullDevice());
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(QStringLiteral("fusermount3"), {QStringLiteral("-u"), MountPath});
  if (!P.waitForStarted(10000))
    return EPERM;
  if (!P.waitForFinished(60000)) {
    P.kill();
    P.waitForFinished(1000);
    return EBUSY;
  }
  if (P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0)
    return 0;
  return FusermountError(P.readAll());
}

QString LinuxUnmounter::ForcedUnmountCommand(const QString& QuotedPath)
{
  // Only root may force an unmount; a user can still detach its own FUSE mount lazily.
  if (::geteuid() == 0)
    return QStringLiteral("umount -f \"") + QuotedPath + u'"';
  return QStringLiteral("fusermount3 -uz \"") + QuotedPath + u'"';
}

LinuxUnmounter TheLinuxUnmounter;
std::atomic<VolumeUnmounter*> TheUnmounter{nullptr};

} // namespace

VolumeUnmounter& Unmounter()
{
  VolumeUnmounter* U = TheUnmounter.load();
  return U ? *U : TheLinuxUnmounter;
}

void SetVolumeUnmounter(VolumeUnmounter* NewUnmounter)
{
  TheUnmounter.store(NewUnmounter);
}
