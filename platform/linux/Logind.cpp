/*
 * Answers whether the screen is locked and reports lock, sleep and wake events, using blocking
 * D-Bus calls for questions and signals for events. For the lock state the screen saver service is
 * asked first and the logind session second; while watching, signals of both end in one callback.
 * For sleep, a single PrepareForSleep signal is spread to numbered observers, and a delay lock is
 * held from the first will-sleep observer until the handlers have run, then taken again on wake.
 * ScreenLock and SleepWake hand out a replacement if one is set, or else an object built on first
 * use.
 */
#include "platform/linux/LogindLinux.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <atomic>
#include <unistd.h>

namespace {

const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString ManagerIface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionIface = QStringLiteral("org.freedesktop.login1.Session");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// Milliseconds for one blocking call. Calls made in sequence add up: LogindSessionPath can make
// three, so it may block for about 9 seconds if none is answered.
constexpr int CallTimeout = 3000;

std::atomic<ScreenLockState*> TheLockState{nullptr};
std::atomic<SleepWakeSource*> TheSleepSource{nullptr};

QDBusMessage CallLogind(const QDBusConnection& Bus, const QString& Path, const QString& Iface, const QString& Method,
                        const QVariantList& Args = {})
{
  QDBusMessage M = QDBusMessage::createMethodCall(Login1, Path, Iface, Method);
  M.setArguments(Args);
  return Bus.call(M, QDBus::Block, CallTimeout);
}

// Turns an error reply, a timeout or a reply without arguments into an empty path, which lets
// callers simply try the next way.
QString ObjectPathOf(const QDBusMessage& Reply)
{
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
    return QString();
  return qvariant_cast<QDBusObjectPath>(Reply.arguments().constFirst()).path();
}

// Properties.Get wraps the value in a D-Bus variant, hence the second unwrapping. Ok tells a
// failed call apart from a property whose value happens to be false or empty.
QVariant LogindProperty(const QDBusConnection& Bus, const QString& Path, const QString& Iface, const QString& Name,
                        bool* Ok)
{
  const QDBusMessage R =
      CallLogind(Bus, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {Iface, Name});
  *Ok = R.type() == QDBusMessage::ReplyMessage && !R.arguments().isEmpty();
  return *Ok ? qvariant_cast<QDBusVariant>(R.arguments().constFirst()).variant() : QVariant();
}

} // namespace

// Tries the session id from the environment, then the process id, then the list of sessions, from
// the most specific to the least. An id that logind does not know yields an empty path and so
// falls through to the next step.
QString LogindSessionPath(const QDBusConnection& SystemBus)
{
  if (!SystemBus.isConnected())
    return QString();
  const QString Id = qEnvironmentVariable("XDG_SESSION_ID");
  if (!Id.isEmpty()) {
    const QString P = ObjectPathOf(CallLogind(SystemBus, Login1Path, ManagerIface, QStringLiteral("GetSession"), {Id}));
    if (!P.isEmpty())
      return P;
  }
  QString P = ObjectPathOf(
      CallLogind(SystemBus, Login1Path, ManagerIface, QStringLiteral("GetSessionByPID"), {quint32(::getpid())}));
  if (!P.isEmpty())
    return P;
  // Last resort: the first session of this user.
  const QDBusMessage R = CallLogind(SystemBus, Login1Path, ManagerIface, QStringLiteral("ListSessions"));
  if (R.type() != QDBusMessage::ReplyMessage || R.arguments().isEmpty())
    return QString();
  const QDBusArgument A = qvariant_cast<QDBusArgument>(R.arguments().constFirst());
  A.beginArray();
  // Reads the array to its end even after a match; the test for an empty P keeps the first session
  // found.
  while (!A.atEnd()) {
    QString SessionId, User, Seat;
    quint32 Uid = 0;
    QDBusObjectPath Path;
    A.beginStructure();
    // The order and types must follow the reply's structure: string, unsigned number, string,
    // string, object path.
    A >> SessionId >> Uid >> User >> Seat >> Path;
    A.endStructure();
    if (P.isEmpty() && Uid == ::getuid())
      P = Path.path();
  }
  A.endArray();
  return P;
}

LinuxScreenLockState::LinuxScreenLockState(const QDBusConnection& SystemBus, const QDBusConnection& SessionBus)
    : FSystem(SystemBus), FSession(SessionBus)
{
}

// The interface pointer is null on a bus that is not connected, so both tests come before the
// question about the service.
bool LinuxScreenLockState::ScreenSaverPresent()
{
  return FSession.isConnected() && FSession.interface() &&
         FSession.interface()->isServiceRegistered(ScreenSaverService).value();
}

bool LinuxScreenLockState::IsLocked()
{
  if (ScreenSaverPresent()) {
    QDBusMessage M = QDBusMessage::createMethodCall(ScreenSaverService, ScreenSaverPath, ScreenSaverService,
                                                    QStringLiteral("GetActive"));
    const QDBusReply<bool> R = FSession.call(M, QDBus::Block, CallTimeout);
    // An error or timeout here is no answer, so the logind session is asked instead.
    if (R.isValid())
      return R.value();
  }
  const QString Session = LogindSessionPath(FSystem);
  if (Session.isEmpty())
    return false;
  bool Ok = false;
  const QVariant V = LogindProperty(FSystem, Session, SessionIface, QStringLiteral("LockedHint"), &Ok);
  // When nobody can tell, the screen counts as unlocked.
  return Ok && V.toBool();
}

// Ends an earlier watch first, so that a second start does not deliver signals twice. True means
// that at least one source is connected. With both connected, one lock of the screen may call
// OnChange twice with the same value, so the callback has to tolerate repeats.
bool LinuxScreenLockState::StartWatch(Changed OnChange)
{
  StopWatch();
  FOnChange = std::move(OnChange);
  // The empty object path accepts the signal from whichever path the service sends it.
  if (ScreenSaverPresent())
    FWatchingScreenSaver = FSession.connect(ScreenSaverService, QString(), ScreenSaverService,
                                            QStringLiteral("ActiveChanged"), this, SLOT(ActiveChanged(bool)));
  const QString Session = LogindSessionPath(FSystem);
  if (!Session.isEmpty()) {
    const bool L = FSystem.connect(Login1, Session, SessionIface, QStringLiteral("Lock"), this, SLOT(SessionLocked()));
    const bool U =
        FSystem.connect(Login1, Session, SessionIface, QStringLiteral("Unlock"), this, SLOT(SessionUnlocked()));
    if (L && U)
      FWatchedSession = Session;
  }
  return FWatchingScreenSaver || !FWatchedSession.isEmpty();
}

void LinuxScreenLockState::StopWatch()
{
  // The arguments have to match those of the connect call, or the subscription stays. Without a
  // running watch both conditions are false and nothing happens.
  if (FWatchingScreenSaver)
    FSession.disconnect(ScreenSaverService, QString(), ScreenSaverService, QStringLiteral("ActiveChanged"), this,
                        SLOT(ActiveChanged(bool)));
  if (!FWatchedSession.isEmpty()) {
    FSystem.disconnect(Login1, FWatchedSession, SessionIface, QStringLiteral("Lock"), this, SLOT(SessionLocked()));
    FSystem.disconnect(Login1, FWatchedSession, SessionIface, QStringLiteral("Unlock"), this, SLOT(SessionUnlocked()));
  }
  FWatchingScreenSaver = false;
  FWatchedSession.clear();
}

void LinuxScreenLockState::ActiveChanged(bool Active)
{
  if (FOnChange)
    FOnChange(Active);
}

// Lock and Unlock carry no argument, so the two session slots supply the value that ActiveChanged
// gets from its signal.
void LinuxScreenLockState::SessionLocked()
{
  if (FOnChange)
    FOnChange(true);
}

void LinuxScreenLockState::SessionUnlocked()
{
  if (FOnChange)
    FOnChange(false);
}

LinuxSleepWakeSource::LinuxSleepWakeSource(const QDBusConnection& SystemBus) : FBus(SystemBus)
{
}

bool LinuxSleepWakeSource::LogindPresent()
{
  if (!FBus.isConnected())
    return false;
  bool Ok = false;
  // Only the success of the read counts: it shows that the manager answers on this bus. The value
  // is dropped.
  LogindProperty(FBus, Login1Path, ManagerIface, QStringLiteral("PreparingForSleep"), &Ok);
  return Ok;
}

bool LinuxSleepWakeSource::HasObservers(Event E) const
{
  for (const Observer& O : FObservers)
    if (O.Kind == E)
      return true;
  return false;
}

void LinuxSleepWakeSource::TakeInhibitor()
{
  // Holding a delay lock lets the will-sleep handlers finish before the machine sleeps.
  const QDBusMessage R =
      CallLogind(FBus, Login1Path, ManagerIface, QStringLiteral("Inhibit"),
                 {QStringLiteral("sleep"), QStringLiteral("Velkaro"),
                  QStringLiteral("Remember and eject volumes before sleep"), QStringLiteral("delay")});
  // The reply carries a file descriptor, and logind keeps the delay for as long as it stays open.
  // If the call fails, observers are still told, but sleep is not held back for them.
  if (R.type() == QDBusMessage::ReplyMessage && !R.arguments().isEmpty())
    FInhibitor = qvariant_cast<QDBusUnixFileDescriptor>(R.arguments().constFirst());
}

// Returns an id of 1 or more, or 0 when logind does not answer or the signal cannot be connected.
// Observers share one signal connection and one delay lock; wake observers alone need no lock.
int LinuxSleepWakeSource::AddObserver(Event E, std::function<void()> Handler)
{
  if (!LogindPresent())
    return 0;
  if (!FConnected)
    FConnected = FBus.connect(Login1, Login1Path, ManagerIface, QStringLiteral("PrepareForSleep"), this,
                              SLOT(PrepareForSleep(bool)));
  if (!FConnected)
    return 0;
  const int Id = FNextId++;
  FObservers.insert(Id, Observer{E, std::move(Handler)});
  if (E == Event::WillSleep && !FInhibitor.isValid())
    TakeInhibitor();
  return Id;
}

void LinuxSleepWakeSource::RemoveObserver(int Id)
{
  FObservers.remove(Id);
  // Assigning an empty descriptor drops the held one, which closes it and releases the delay once
  // no will-sleep observer is left.
  if (!HasObservers(Event::WillSleep))
    FInhibitor = QDBusUnixFileDescriptor();
  if (FObservers.isEmpty() && FConnected) {
    FBus.disconnect(Login1, Login1Path, ManagerIface, QStringLiteral("PrepareForSleep"), this,
                    SLOT(PrepareForSleep(bool)));
    FConnected = false;
  }
}

void LinuxSleepWakeSource::PrepareForSleep(bool Sleeping)
{
  const Event E = Sleeping ? Event::WillSleep : Event::DidWake;
  // The lock was given up when the machine went to sleep, so it is taken again on wake, before the
  // handlers run, to cover the next sleep.
  if (!Sleeping && HasObservers(Event::WillSleep) && !FInhibitor.isValid())
    TakeInhibitor();
  // A handler may remove observers: call a copy.
  const QMap<int, Observer> Now = FObservers;
  // Handlers run one after another in the order of their ids. Work that must be done before sleep
  // has to finish inside the handler, because the lock is released right after this loop. An
  // observer removed by an earlier handler is still called in this round.
  for (const Observer& O : Now)
    if (O.Kind == E && O.Handler)
      O.Handler();
  if (Sleeping)
    FInhibitor = QDBusUnixFileDescriptor(); // done: the machine may sleep now
}

ScreenLockState& ScreenLock()
{
  ScreenLockState* S = TheLockState.load();
  if (S)
    return *S;
  // Built on the first call that finds no replacement, so with one set beforehand the buses are
  // not touched from here.
  static LinuxScreenLockState TheSystem(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
  return TheSystem;
}

// The caller keeps ownership and must keep the object alive while it is set. Null returns to the
// system's source.
void SetScreenLockState(ScreenLockState* State)
{
  TheLockState.store(State);
}

SleepWakeSource& SleepWake()
{
  SleepWakeSource* S = TheSleepSource.load();
  if (S)
    return *S;
  static LinuxSleepWakeSource TheSystem(QDBusConnection::systemBus());
  return TheSystem;
}

void SetSleepWakeSource(SleepWakeSource* Source)
{
  TheSleepSource.store(Source);
}
