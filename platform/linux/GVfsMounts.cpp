/*
 * Keeps a copy of the mount list of the GVfs tracker and asks the daemon again once something was
 * announced. Signals are not used to patch the list: they set FChanged, and the next Current()
 * then goes through Read(). FLock guards the other state but is released during the blocking D-Bus
 * call, so tickets decide which of several overlapping answers is kept. The same record decoder
 * serves the list reply and the signals.
 */
#include "platform/GVfsMounts.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QThread>
#include <atomic>

#include "platform/linux/GVfsLinux.h"
#include "platform/linux/SessionBus.h"

namespace {

// The tracker's byte strings end with a NUL.
QString FromBytes(QByteArray Bytes)
{
  // At most one NUL is taken off, and bytes without one pass unchanged.
  if (Bytes.endsWith('\0'))
    Bytes.chop(1);
  return QString::fromUtf8(Bytes);
}

// Unwraps nested variants by recursion. Byte strings may arrive decoded or still marshalled, and
// both lose their NUL in FromBytes; other values use their text form.
QString FromVariant(const QVariant& Value)
{
  if (Value.userType() == qMetaTypeId<QDBusVariant>())
    return FromVariant(Value.value<QDBusVariant>().variant());
  if (Value.userType() == QMetaType::QByteArray)
    return FromBytes(Value.toByteArray());
  if (Value.userType() == qMetaTypeId<QDBusArgument>()) {
    QByteArray Bytes;
    Value.value<QDBusArgument>() >> Bytes;
    return FromBytes(Bytes);
  }
  return Value.toString();
}

std::atomic<GVfsMountList*> TheList{nullptr};

} // namespace

// The signature is checked before anything is read, since the reads below must follow it field by
// field. On false, neither the cursor nor Mount has changed.
bool GVfs::ReadMount(const QDBusArgument& A, GVfsMount& Mount)
{
  if (A.currentSignature() != QLatin1String("(sossssssbay(aya{sv})ay)"))
    return false;
  Mount = GVfsMount();
  // Most of these are not used afterwards, but each must be read to bring the cursor to the next
  // field.
  QString DBusID, Content, Icon, SymbolicIcon, Encoding;
  QDBusObjectPath Object;
  QByteArray Fuse, Prefix, DefaultLocation;
  A.beginStructure();
  A >> DBusID >> Object >> Mount.DisplayName >> Mount.StableName >> Content >> Icon >> SymbolicIcon >> Encoding >>
      Mount.UserVisible >> Fuse;
  A.beginStructure();
  A >> Prefix;
  A.beginMap();
  while (!A.atEnd()) {
    QString Key;
    QDBusVariant Value;
    A.beginMapEntry();
    A >> Key >> Value;
    A.endMapEntry();
    Mount.Keys.insert(Key, FromVariant(Value.variant()));
  }
  A.endMap();
  A.endStructure();
  A >> DefaultLocation;
  A.endStructure();
  Mount.FusePath = FromBytes(Fuse);
  Mount.Prefix = FromBytes(Prefix);
  // The type is an entry of the map and not a field of the record; without that entry it stays
  // empty.
  Mount.Type = Mount.Keys.value(QStringLiteral("type"));
  return true;
}

// An error reply or a foreign signature gives an empty list, just like a daemon without mounts.
// Ask tells the two apart through Answered.
QList<GVfsMount> GVfs::ReadMountList(const QDBusMessage& Reply)
{
  QList<GVfsMount> Mounts;
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty() ||
      Reply.signature() != QLatin1String("a(sossssssbay(aya{sv})ay)"))
    return Mounts;
  const QDBusArgument A = Reply.arguments().first().value<QDBusArgument>();
  A.beginArray();
  while (!A.atEnd()) {
    GVfsMount M;
    // A rejected record leaves the cursor where it was, so going on would loop for ever.
    if (!ReadMount(A, M))
      break;
    Mounts << M;
  }
  A.endArray();
  return Mounts;
}

TGVfsTrackerList::TGVfsTrackerList(const QDBusConnection& Bus) : FBus(Bus)
{
}

TGVfsTrackerList::~TGVfsTrackerList()
{
  // The watch may live on the application's thread, and a QObject must be deleted on its own
  // thread. Until a queued deletion runs, its callbacks still write to FChanged, which they keep
  // alive themselves.
  if (FWatch != nullptr && FWatch->thread() == QThread::currentThread())
    delete FWatch;
  else if (FWatch != nullptr)
    FWatch->deleteLater();
}

QList<GVfsMount> TGVfsTrackerList::Read()
{
  quint64 Ticket;
  {
    QMutexLocker L(&FLock);
    // Following starts before the daemon is asked, so a mount that appears in between sets
    // FChanged instead of being missed.
    Follow();
    // Whatever was announced before this point is in the answer.
    FChanged->store(false);
    // Suppose reads 1 and 2 overlap and 2 finishes first: FStored becomes 2, and when 1 returns,
    // its older answer goes to its caller but is not kept.
    Ticket = ++FAsked;
  }
  bool Answered = false;
  const QList<GVfsMount> Mounts = Ask(Answered);
  QMutexLocker L(&FLock);
  if (!Answered)
    FChanged->store(true); // asked again next time
  // Of two reads at once, the one asked last tells the list.
  if (Ticket > FStored) {
    FStored = Ticket;
    // An unanswered read stores its empty list as well; FChanged, set above, keeps Current() from
    // serving it.
    FLast = Mounts;
  }
  return Mounts;
}

QList<GVfsMount> TGVfsTrackerList::Current()
{
  {
    QMutexLocker L(&FLock);
    // A read in progress has already cleared FChanged while FLast is still old, and FStored ==
    // FAsked fails for that time. A lost bus brings no announcements, so the kept list is not
    // trusted then.
    if (Follow() && !FChanged->load() && FStored == FAsked && FBus.isConnected())
      return FLast;
  }
  return Read();
}

// Call it with FLock held. The watch is made once: if its signals could not be connected it is not
// tried again, and each Current() asks the daemon. Without a bus or an application nothing is
// made, and a later call tries again.
bool TGVfsTrackerList::Follow()
{
  if (FFollowing || FWatch != nullptr || !FBus.isConnected())
    return FFollowing;
  QCoreApplication* App = QCoreApplication::instance();
  if (App == nullptr)
    return false;
  const std::shared_ptr<std::atomic<bool>> Changed = FChanged;
  const auto Note = [Changed](const GVfsMount&) { Changed->store(true); };
  auto* Signals = new TGVfsTrackerSignals(FBus, Note, Note);
  FWatch = Signals;
  // A daemon that starts or quits changes the list without a Mounted or Unmounted signal. As a
  // child of Signals, this watcher moves to the other thread and is deleted with it.
  auto* Owner = new QDBusServiceWatcher(GVfs::DaemonName, FBus, QDBusServiceWatcher::WatchForOwnerChange, Signals);
  QObject::connect(Owner, &QDBusServiceWatcher::serviceOwnerChanged, Signals, [Changed] { Changed->store(true); });
  // Announcements are taken on the thread with the event loop. One that came before the
  // move is older than the read that follows.
  if (Signals->thread() != App->thread())
    Signals->moveToThread(App->thread());
  FFollowing = Signals->Connected();
  return FFollowing;
}

// An empty list with Answered true means there are no mounts; with false, after a timeout for
// example, it means nothing is known. The call blocks the calling thread for up to ReadTimeoutMS.
QList<GVfsMount> TGVfsTrackerList::Ask(bool& Answered)
{
  Answered = false;
  if (!FBus.isConnected())
    return {};
  QDBusMessage Call =
      QDBusMessage::createMethodCall(GVfs::DaemonName, GVfs::TrackerPath, GVfs::TrackerInterface, "ListMounts2");
  Call << true; // the user's own mounts only
  // A session without a running daemon has no GVfs mounts: asking must not start one.
  Call.setAutoStartService(false);
  const QDBusMessage Reply = FBus.call(Call, QDBus::Block, ReadTimeoutMS);
  // No daemon is an answer too: its coming is announced.
  Answered = Reply.type() == QDBusMessage::ReplyMessage ||
             Reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
             Reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
  return GVfs::ReadMountList(Reply);
}

// Connected() is true only when both signals are connected. The slots are found by the names in
// the SLOT strings, so renaming one means changing its string here and in the destructor.
TGVfsTrackerSignals::TGVfsTrackerSignals(const QDBusConnection& Bus, Changed OnMount, Changed OnUnmount,
                                         QObject* Parent)
    : QObject(Parent), FBus(Bus), FOnMount(std::move(OnMount)), FOnUnmount(std::move(OnUnmount))
{
  // Naming the daemon makes the bus library drop signals that anyone else sends.
  FConnected = FBus.isConnected() &&
               FBus.connect(GVfs::DaemonName, GVfs::TrackerPath, GVfs::TrackerInterface, QStringLiteral("Mounted"),
                            this, SLOT(Mounted(QDBusMessage))) &&
               FBus.connect(GVfs::DaemonName, GVfs::TrackerPath, GVfs::TrackerInterface, QStringLiteral("Unmounted"),
                            this, SLOT(Unmounted(QDBusMessage)));
}

TGVfsTrackerSignals::~TGVfsTrackerSignals()
{
  if (FBus.isConnected()) {
    FBus.disconnect(GVfs::DaemonName, GVfs::TrackerPath, GVfs::TrackerInterface, QStringLiteral("Mounted"), this,
                    SLOT(Mounted(QDBusMessage)));
    FBus.disconnect(GVfs::DaemonName, GVfs::TrackerPath, GVfs::TrackerInterface, QStringLiteral("Unmounted"), this,
                    SLOT(Unmounted(QDBusMessage)));
  }
}

namespace {
// The tests go from left to right: an argument must exist before its type is checked, and the type
// must fit before it is decoded. Hidden mounts stop here and so do not mark the list as changed.
bool MountOfSignal(const QDBusMessage& Message, GVfsMount& Mount)
{
  return !Message.arguments().isEmpty() && Message.arguments().first().userType() == qMetaTypeId<QDBusArgument>() &&
         GVfs::ReadMount(Message.arguments().first().value<QDBusArgument>(), Mount) && Mount.UserVisible;
}
} // namespace

void TGVfsTrackerSignals::Mounted(const QDBusMessage& Message)
{
  GVfsMount M;
  if (MountOfSignal(Message, M) && FOnMount)
    FOnMount(M);
}

void TGVfsTrackerSignals::Unmounted(const QDBusMessage& Message)
{
  GVfsMount M;
  if (MountOfSignal(Message, M) && FOnUnmount)
    FOnUnmount(M);
}

// The variable is taken as it stands. Otherwise the socket in the runtime folder must exist:
// /run/user/1000 gives unix:path=/run/user/1000/bus. An empty result means no session bus.
QString SessionBusAddress()
{
  const QString Address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (!Address.isEmpty())
    return Address;
  const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!Runtime.isEmpty() && QFileInfo::exists(Runtime + QStringLiteral("/bus")))
    return QStringLiteral("unix:path=") + Runtime + QStringLiteral("/bus");
  return QString();
}

bool SessionBusAvailable()
{
  // Without an address the bus library would try to launch a bus of its own.
  return !SessionBusAddress().isEmpty() && QDBusConnection::sessionBus().isConnected();
}

// Without a session bus the list gets a connection name under which nothing is registered; it is
// never connected, so reads are empty. The choice is made on first use and kept. The list is not
// deleted, so it can still be used while the program shuts down.
GVfsMountList& GVfsMounts()
{
  if (GVfsMountList* L = TheList.load())
    return *L;
  // Made on first use; the bus connection is shared by every thread.
  static TGVfsTrackerList* Session =
      new TGVfsTrackerList(SessionBusAvailable() ? QDBusConnection::sessionBus()
                                                 : QDBusConnection(QStringLiteral("velkaro-no-session-bus")));
  return *Session;
}

// Null brings back the session's own list. The pointer is not owned, and the caller keeps the
// object alive while it is installed.
void SetGVfsMounts(GVfsMountList* List)
{
  TheList.store(List);
}
