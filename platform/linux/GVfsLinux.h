#pragma once
// The GVfs mount tracker on a session bus: its mount list, and its signals for mounts
// that come and go.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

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
  explicit TGVfsTrackerList(const QDBusConnection& Bus);
  ~TGVfsTrackerList() override;
  QList<GVfsMount> Read() override;
  // Follows the tracker's signals and the daemon's name on the application's thread, from
  // the first call on; without an application every call asks the daemon.
  QList<GVfsMount> Current() override;
  // The longest wait for the daemon's answer.
  static constexpr int ReadTimeoutMS = 2000;

private:
  // Answered: the daemon answered, or the bus said there is none.
  QList<GVfsMount> Ask(bool& Answered);
  bool Follow();

  QDBusConnection FBus;
  QMutex FLock;
  // Set by every announcement; shared with the watch, which may outlive the list.
  std::shared_ptr<std::atomic<bool>> FChanged = std::make_shared<std::atomic<bool>>(true);
  QObject* FWatch = nullptr;
  bool FFollowing = false;
  quint64 FAsked = 0, FStored = 0; // reads begun; the last one whose answer is kept
  QList<GVfsMount> FLast;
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
