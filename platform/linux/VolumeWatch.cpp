#include "platform/VolumeWatch.h"
#include "platform/linux/VolumeWatchLinux.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/MountTable.h"
#include "platform/WholeFile.h"
#include "platform/linux/GVfsLinux.h"

namespace {

// One mounted volume: the kernel's mount id with its mount point. A volume mounted again
// at the same place gets a new id, so it counts as gone and come.
struct Snapshot
{
  QList<QPair<qint64, QString>> Keys; // in table order
  QSet<QPair<qint64, QString>> Set;
};

// Only volumes: the other mounts of the machine (bind mounts, containers, tmpfs) come
// and go all the time and are nothing the user mounted.
Snapshot Parse(const QByteArray& Text)
{
  Snapshot S;
  for (const MountEntry& E : ParseMountInfo(Text)) {
    if (!IsVolumeEntry(E))
      continue;
    const QPair<qint64, QString> K(E.MountID, E.MountPoint);
    if (!S.Set.contains(K)) {
      S.Set.insert(K);
      S.Keys << K;
    }
  }
  return S;
}

// The kernel flags the table as changed through poll's exceptional condition; reading it
// again through the same descriptor clears the flag.
class MountInfoWatch : public VolumeWatch
{
public:
  // Bus: nullptr picks the session bus at each start, when the session has one.
  explicit MountInfoWatch(const QDBusConnection* Bus = nullptr)
  {
    if (Bus)
      FBus = std::make_unique<QDBusConnection>(*Bus);
  }
  ~MountInfoWatch() override { Stop(); }

  bool Start(Changed OnMount, Changed OnUnmount, QString* Error) override
  {
    Stop();
    FFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
      if (Error)
        *Error = QStringLiteral("/proc/self/mountinfo: ") + QString::fromLocal8Bit(std::strerror(errno));
      return false;
    }
    FOnMount = std::move(OnMount);
    FOnUnmount = std::move(OnUnmount);
    FLast = Parse(ReadWholeDescriptor(FFd));
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Exception);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this]() { TableChanged(); });
    const QDBusConnection Bus = FBus                    ? *FBus
                                : SessionBusAvailable() ? QDBusConnection::sessionBus()
                                                        : QDBusConnection(QStringLiteral("velkaro-no-session-bus"));
    if (Bus.isConnected())
      FGVfs = std::make_unique<TGVfsTrackerSignals>(
          Bus, [this](const GVfsMount& M) { GVfsChanged(M, true); },
          [this](const GVfsMount& M) { GVfsChanged(M, false); });
    return true;
  }

  void Stop() override
  {
    FGVfs.reset();
    delete FNotifier;
    FNotifier = nullptr;
    if (FFd >= 0)
      ::close(FFd);
    FFd = -1;
    FOnMount = nullptr;
    FOnUnmount = nullptr;
  }

private:
  void TableChanged()
  {
    const QByteArray Text = ReadWholeDescriptor(FFd);
    if (Text.isEmpty())
      return; // not read: no volume went
    Snapshot Now = Parse(Text);
    QStringList Gone, Came;
    for (const auto& K : FLast.Keys)
      if (!Now.Set.contains(K))
        Gone << K.second;
    for (const auto& K : Now.Keys)
      if (!FLast.Set.contains(K))
        Came << K.second;
    FLast = std::move(Now);
    // A callback may stop the watch: keep copies.
    const Changed Mounted = FOnMount, Unmounted = FOnUnmount;
    for (const QString& P : Gone)
      if (Unmounted)
        Unmounted(P);
    for (const QString& P : Came)
      if (Mounted)
        Mounted(P);
  }

  // A GVfs mount is reported by gvfsd-fuse's folder for it, the path the user opens; one
  // without a folder (no gvfsd-fuse) has no path to report.
  void GVfsChanged(const GVfsMount& Mount, bool Came)
  {
    const Changed Call = Came ? FOnMount : FOnUnmount;
    if (Call && !Mount.FusePath.isEmpty())
      Call(Mount.FusePath);
  }

  std::unique_ptr<QDBusConnection> FBus;
  std::unique_ptr<TGVfsTrackerSignals> FGVfs;
  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  Snapshot FLast;
  Changed FOnMount, FOnUnmount;
};

std::atomic<VolumeWatch*> TheWatch{nullptr};

} // namespace

VolumeWatch& VolumeWatches()
{
  // Never destroyed: its bus connection and notifier must not outlive the application.
  static MountInfoWatch* TheSystem = new MountInfoWatch;
  VolumeWatch* W = TheWatch.load();
  return W ? *W : *TheSystem;
}

std::unique_ptr<VolumeWatch> MakeLinuxVolumeWatch(const QDBusConnection& Bus)
{
  return std::make_unique<MountInfoWatch>(&Bus);
}

void SetVolumeWatch(VolumeWatch* Watch)
{
  TheWatch.store(Watch);
}
