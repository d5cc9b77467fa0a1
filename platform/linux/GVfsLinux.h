#pragma once
// The GVfs mount tracker on a session bus: its mount list, and its signals for mounts
// that come and go.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <functional>

#include "platform/GVfsMounts.h"

namespace GVfs {
inline const QString DaemonName = QStringLiteral("org.gtk.vfs.Daemon");
inline const QString TrackerPath = QStringLiteral("/org/gtk/vfs/mounttracker");
inline const QString TrackerInterface = QStringLiteral("org.gtk.vfs.MountTracker");

// One mount record of the tracker, (sossssssbay(aya{sv})ay); false when it is no such record.
bool ReadMount(const QDBusArgument& Argument, GVfsMount& Mount);
// The records of a ListMounts2 reply.
QList<GVfsMount> ReadMountList(const QDBusMessage& Reply);
} // namespace GVfs

// The tracker's mount list on Bus. The daemon is never started for it: a session without
// one has no GVfs mounts.
class TGVfsTrackerList : public GVfsMountList
{
public:
  explicit TGVfsTrackerList(const QDBusConnection& Bus) : FBus(Bus) {}
  QList<GVfsMount> Read() override;
  // The longest wait for the daemon's answer.
  static constexpr int ReadTimeoutMS = 2000;

private:
  QDBusConnection FBus;
};

// Calls OnMount or OnUnmount with each user-visible mount that the tracker on Bus
// announces, on the thread that made the object. Only the daemon's own signals count.
class TGVfsTrackerSignals : public QObject
{
  Q_OBJECT
public:
  using Changed = std::function<void(const GVfsMount&)>;
  TGVfsTrackerSignals(const QDBusConnection& Bus, Changed OnMount, Changed OnUnmount, QObject* Parent = nullptr);
  ~TGVfsTrackerSignals() override;
  bool Connected() const { return FConnected; }

public Q_SLOTS:
  void Mounted(const QDBusMessage& Message);
  void Unmounted(const QDBusMessage& Message);

private:
  QDBusConnection FBus;
  Changed FOnMount, FOnUnmount;
  bool FConnected = false;
};

// The session bus, when this session has one; never autolaunched.
bool SessionBusAvailable();
