#pragma once
// Stand-ins for the mount service, the unmount call and the terminal, recording what
// they were asked.

#include <QFile>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <functional>

#include "platform/NetworkMountService.h"
#include "platform/TerminalLauncher.h"
#include "platform/VolumeUnmount.h"

class FakeNetworkMountService : public NetworkMountService
{
public:
  FakeNetworkMountService() { SetNetworkMountService(this); }
  ~FakeNetworkMountService() override { SetNetworkMountService(nullptr); }
  qint32 MountURLSync(const NetworkMountRequest& Request) override
  {
    QMutexLocker L(&FLock);
    FRequests << Request;
    return Status;
  }
  QList<NetworkMountRequest> Requests() const
  {
    QMutexLocker L(&FLock);
    return FRequests;
  }
  qint32 Status = 0;

private:
  mutable QMutex FLock;
  QList<NetworkMountRequest> FRequests;
};

class FakeVolumeUnmounter : public VolumeUnmounter
{
public:
  FakeVolumeUnmounter() { SetVolumeUnmounter(this); }
  ~FakeVolumeUnmounter() override { SetVolumeUnmounter(nullptr); }
  int Unmount(const QString& MountPath) override
  {
    QMutexLocker L(&FLock);
    FCalls << MountPath;
    return Error;
  }
  QString ForcedUnmountCommand(const QString& QuotedPath) override
  {
    return QStringLiteral("umount -f \"") + QuotedPath + u'"';
  }
  // ForcesItself: answers as a mount that the unmounter forces without a shell.
  bool ForceUnmount(const QString& MountPath) override
  {
    QMutexLocker L(&FLock);
    if (ForcesItself)
      FForced << MountPath;
    return ForcesItself;
  }
  QStringList Forced() const
  {
    QMutexLocker L(&FLock);
    return FForced;
  }
  bool ForcesItself = false;
  QStringList Calls() const
  {
    QMutexLocker L(&FLock);
    return FCalls;
  }
  int Error = 0;

private:
  mutable QMutex FLock;
  QStringList FCalls, FForced;
};

// Records each script with its content at the time of the call; OnRun may act as the terminal.
class FakeTerminalLauncher : public TerminalLauncher
{
public:
  struct Launch
  {
    QString Script;
    QByteArray Content;
    QFile::Permissions Permissions;
  };
  FakeTerminalLauncher() { SetTerminalLauncher(this); }
  ~FakeTerminalLauncher() override { SetTerminalLauncher(nullptr); }
  bool RunScript(const QString& Script) override
  {
    QFile F(Script);
    // Read before OnRun, which may change or delete the script. A file that cannot be opened
    // leaves Content empty but is still logged as a launch.
    Launch L{Script, F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray(), F.permissions()};
    Launches << L;
    if (OnRun)
      OnRun(Script);
    return Succeeds;
  }
  QList<Launch> Launches;
  std::function<void(const QString&)> OnRun;
  bool Succeeds = true;
};
