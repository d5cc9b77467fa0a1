#include "platform/VolumeWatch.h"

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

namespace {

// One mounted volume: the kernel's mount id with its raw mount-point field. A volume
// mounted again at the same place gets a new id, so it counts as gone and come.
using MountKey = QByteArray;

struct Snapshot
{
  QList<MountKey> Keys; // in table order
  QSet<MountKey> Set;
};

QByteArray ReadAll(int Fd)
{
  QByteArray Text;
  char Buffer[16384];
  if (::lseek(Fd, 0, SEEK_SET) < 0)
    return Text;
  for (;;) {
    const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Text.append(Buffer, N);
  }
  return Text;
}

Snapshot Parse(const QByteArray& Text)
{
  Snapshot S;
  for (const QByteArray& Line : Text.split('\n')) {
    const QList<QByteArray> F = Line.split(' ');
    if (F.size() < 5)
      continue;
    const MountKey K = F[0] + ' ' + F[4];
    if (!S.Set.contains(K)) {
      S.Set.insert(K);
      S.Keys << K;
    }
  }
  return S;
}

QString MountPointOf(const MountKey& K)
{
  return DecodeMountEscapes(K.mid(K.indexOf(' ') + 1));
}

// The kernel flags the table as changed through poll's exceptional condition; reading it
// again through the same descriptor clears the flag.
class MountInfoWatch : public VolumeWatch
{
public:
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
    FLast = Parse(ReadAll(FFd));
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Exception);
    QObject::connect(FNotifier, &QSocketNotifier::activated, FNotifier, [this]() { TableChanged(); });
    return true;
  }

  void Stop() override
  {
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
    Snapshot Now = Parse(ReadAll(FFd));
    QStringList Gone, Came;
    for (const MountKey& K : FLast.Keys)
      if (!Now.Set.contains(K))
        Gone << MountPointOf(K);
    for (const MountKey& K : Now.Keys)
      if (!FLast.Set.contains(K))
        Came << MountPointOf(K);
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

  int FFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  Snapshot FLast;
  Changed FOnMount, FOnUnmount;
};

std::atomic<VolumeWatch*> TheWatch{nullptr};

} // namespace

VolumeWatch& VolumeWatches()
{
  static MountInfoWatch TheSystem;
  VolumeWatch* W = TheWatch.load();
  return W ? *W : TheSystem;
}

void SetVolumeWatch(VolumeWatch* Watch)
{
  TheWatch.store(Watch);
}
