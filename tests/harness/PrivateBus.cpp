/*
 * Runs D-Bus daemons and dbusmock services as child processes and talks to them over separate
 * connections. PrivateBus writes a configuration, starts dbus-daemon and reads the address it
 * prints; DBusMock passes that address to python and polls the bus until the wanted name has an
 * owner. Control calls to a mock go through CallOnBus, and the calls it recorded come back as
 * nested D-Bus values that PlainDBusValue unwraps. Constructors report failure through an error
 * text or a flag, so callers check those before going on.
 */
#include "harness/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <sys/types.h>

namespace {

void StopByPid(QProcess& P)
{
  // An ended process has pid 0 here, and kill() with pid 0 would signal the test's own process
  // group.
  if (P.state() == QProcess::NotRunning)
    return;
  ::kill(pid_t(P.processId()), SIGTERM);
  if (!P.waitForFinished(3000)) {
    ::kill(pid_t(P.processId()), SIGKILL);
    // Reaps the killed child, so that the QProcess is not destroyed while its program still runs.
    P.waitForFinished(3000);
  }
}

} // namespace

PrivateBus::PrivateBus(Flavour Kind)
{
  const QString Socket = FDir.filePath("bus");
  const QString Config = FDir.filePath("bus.conf");
  QFile C(Config);
  if (!C.open(QIODevice::WriteOnly)) {
    FError = "cannot write the bus configuration";
    return;
  }
  // %1 is the socket path and %2 the bus type, although %2 comes first in the text. Both go in
  // through one arg() call, so a percent sign in the path is not taken for a place marker. The
  // policy lets any user connect, own any name and listen in on messages.
  C.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>%2</type>\n"
                         "  <listen>unix:path=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "    <allow user=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n")
              .arg(Socket, Kind == Flavour::System ? QStringLiteral("system") : QStringLiteral("session"))
              .toUtf8());
  // Flushes the text to the file before the daemon reads it.
  C.close();
  FProc.setStandardInputFile(QProcess::nullDevice());
  FProc.setStandardErrorFile(QProcess::nullDevice());
  // With --nofork the daemon stays the direct child, so FProc's pid is the daemon's own.
  FProc.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + Config});
  if (!FProc.waitForStarted(5000)) {
    FError = "dbus-daemon cannot be started";
    return;
  }
  QElapsedTimer T;
  T.start();
  // Waits for a complete line, since a single read could bring just the first part of the address.
  while (!FProc.canReadLine() && T.elapsed() < 5000)
    FProc.waitForReadyRead(100);
  const QString Line = QString::fromUtf8(FProc.readLine()).trimmed();
  if (Line.isEmpty()) {
    FError = "dbus-daemon printed no address";
    return;
  }
  // Set last: Running() tests this string, so each early return above leaves the bus reported as
  // not running.
  FAddress = Line;
}

PrivateBus::~PrivateBus()
{
  StopByPid(FProc);
}

PrivateBus& PrivateBus::SharedSession()
{
  // Never destroyed: its QProcess would go after the application. The guard kills the
  // daemon by its pid at exit.
  static PrivateBus* Bus = [] {
    auto* B = new PrivateBus(Flavour::Session);
    // Exported before the caller gets the bus, so a session connection first opened afterwards
    // lands here. A failed start leaves the variable as it was.
    if (B->Running())
      qputenv("DBUS_SESSION_BUS_ADDRESS", B->Address().toUtf8());
    return B;
  }();
  // Holds a copy of the pid and so needs no QProcess at exit; a bus that failed to start gives 0,
  // which the destructor skips.
  static const struct KillAtExit
  {
    qint64 Pid;
    ~KillAtExit()
    {
      if (Pid > 0)
        ::kill(pid_t(Pid), SIGTERM);
    }
  } Guard{Bus->Running() ? Bus->Pid() : 0};
  return *Bus;
}

// Name is declared before Bus and is therefore ready when connectToBus reads it. The uuid keeps
// connections apart, because QtDBus hands back the existing connection for a name already in use.
BusConnection::BusConnection(const QString& Address)
    : Name("test-bus-" + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      Bus(QDBusConnection::connectToBus(Address, Name))
{
}

BusConnection::~BusConnection()
{
  QDBusConnection::disconnectFromBus(Name);
}

DBusMock::DBusMock(const PrivateBus& Bus, const QString& BusName, const QStringList& Arguments,
                   const QString& ObjectPath)
    : FBusName(BusName), FObjectPath(ObjectPath), FConnection(Bus.Address())
{
  if (!Bus.Running()) {
    FError = "no bus: " + Bus.Error();
    return;
  }
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  // Both variables lead to the same daemon, so the mock arrives there whichever of the two buses
  // its arguments choose.
  Env.insert("DBUS_SYSTEM_BUS_ADDRESS", Bus.Address());
  Env.insert("DBUS_SESSION_BUS_ADDRESS", Bus.Address());
  FProc.setProcessEnvironment(Env);
  FProc.setStandardInputFile(QProcess::nullDevice());
  FProc.setStandardOutputFile(QProcess::nullDevice());
  // Kept in a file so that the text can be quoted in FError when the name is not taken.
  FProc.setStandardErrorFile(FDir.filePath("stderr"));
  // Debian's python3-dbus is seen by the system interpreter only.
  FProc.start("/usr/bin/python3", QStringList{"-m", "dbusmock", "-l", FDir.filePath("calls")} + Arguments);
  if (!FProc.waitForStarted(5000)) {
    FError = "python3 -m dbusmock cannot be started";
    return;
  }
  QDBusConnectionInterface* Names = FConnection.Bus.interface();
  QElapsedTimer T;
  T.start();
  // Also ends when python exits, for instance because a module is missing, instead of using up the
  // 15 seconds.
  while (T.elapsed() < 15000 && FProc.state() == QProcess::Running) {
    if (FConnection.Bus.isConnected() && Names && Names->isServiceRegistered(BusName).value()) {
      FRunning = true;
      return;
    }
    QThread::msleep(50);
  }
  QFile E(FDir.filePath("stderr"));
  E.open(QIODevice::ReadOnly);
  FError = "dbusmock did not take the name " + BusName + ": " + QString::fromUtf8(E.readAll());
}

DBusMock::~DBusMock()
{
  StopByPid(FProc);
  // The next service of the same name must not find this one still holding it.
  QDBusConnectionInterface* Names = FConnection.Bus.interface();
  QDeadlineTimer Deadline(3000);
  while (FConnection.Bus.isConnected() && Names && !Deadline.hasExpired() &&
         Names->isServiceRegistered(FBusName).value())
    QThread::msleep(20);
}

QString DBusMock::CallLog() const
{
  QFile F(FDir.filePath("calls"));
  if (!F.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(F.readAll());
}

QDBusMessage DBusMock::MockCall(const QString& Method, const QVariantList& Arguments) const
{
  return CallOnBus(FConnection.Bus, FBusName, FObjectPath, "org.freedesktop.DBus.Mock", Method, Arguments);
}

bool DBusMock::AddMethod(const QString& Interface, const QString& Name, const QString& InSig, const QString& OutSig,
                         const QString& Code)
{
  return MockCall("AddMethod", {Interface, Name, InSig, OutSig, Code}).type() == QDBusMessage::ReplyMessage;
}

QList<QVariantList> DBusMock::Calls(const QString& Method) const
{
  QList<QVariantList> Result;
  const QDBusMessage Reply = MockCall("GetMethodCalls", {Method});
  // A failed request gives the same empty list as a method that was not called.
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
    return Result;
  const QDBusArgument A = Reply.arguments().at(0).value<QDBusArgument>();
  A.beginArray();
  while (!A.atEnd()) {
    quint64 Stamp = 0;
    QVariantList Args;
    // Each entry is a structure of time stamp and argument list: (1700000000, ["a", 3]) adds ["a",
    // 3] to the result, and the stamp is dropped.
    A.beginStructure();
    A >> Stamp >> Args;
    A.endStructure();
    for (QVariant& V : Args)
      V = PlainDBusValue(V);
    Result << Args;
  }
  A.endArray();
  return Result;
}

bool DBusMock::WaitForCalls(const QString& Method, int Count, int TimeoutMS) const
{
  QDeadlineTimer Deadline(TimeoutMS);
  for (;;) {
    // Counts from the start of the mock's record, not of the wait: with one earlier call and Count
    // 2, one more is enough. Tested before the deadline, so a timeout of 0 still checks once.
    if (Calls(Method).size() >= Count)
      return true;
    if (Deadline.hasExpired())
      return false;
    // Code under test in this process may need the event loop before it sends the awaited call.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// The old value is read in the initialisers, before the body overwrites it. FWasSet is needed
// because qgetenv gives an empty array both for an unset variable and for one set to nothing.
// Nested objects for the same variable must go in reverse order to restore it.
ScopedEnv::ScopedEnv(const char* Name, const QByteArray& Value)
    : FName(Name), FOld(qgetenv(Name)), FWasSet(qEnvironmentVariableIsSet(Name))
{
  qputenv(Name, Value);
}

ScopedEnv::~ScopedEnv()
{
  if (FWasSet)
    qputenv(FName.constData(), FOld);
  else
    qunsetenv(FName.constData());
}

BackgroundProcess::BackgroundProcess(const QString& Program, const QStringList& Arguments,
                                     const QProcessEnvironment& Env)
{
  FProc.setProcessEnvironment(Env);
  FProc.setStandardInputFile(QProcess::nullDevice());
  FProc.start(Program, Arguments);
  // Tells that the program was launched, not that it is ready to serve.
  FStarted = FProc.waitForStarted(5000);
}

BackgroundProcess::~BackgroundProcess()
{
  StopByPid(FProc);
}

QDBusMessage CallOnBus(const QDBusConnection& Bus, const QString& Service, const QString& Path,
                       const QString& Interface, const QString& Method, const QVariantList& Arguments)
{
  QDBusMessage M = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
  M.setArguments(Arguments);
  // Waits at most 5 seconds; a timeout comes back as an error message, which is why callers test
  // the type of the reply.
  return Bus.call(M, QDBus::Block, 5000);
}

bool EmitMockSignal(const QDBusConnection& Bus, const QString& Service, const QString& Path, const QString& Interface,
                    const QString& Name, const QString& Signature, const QVariantList& Arguments)
{
  QVariantList Wrapped;
  // The elements of a D-Bus array share one type, so arguments of mixed types are boxed as
  // variants.
  for (const QVariant& A : Arguments)
    Wrapped << QVariant::fromValue(QDBusVariant(A));
  const QDBusMessage R =
      CallOnBus(Bus, Service, Path, "org.freedesktop.DBus.Mock", "EmitSignal", {Interface, Name, Signature, Wrapped});
  return R.type() == QDBusMessage::ReplyMessage;
}

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMS)
{
  QElapsedTimer T;
  T.start();
  while (!Done() && T.elapsed() < TimeoutMS)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more, so a condition met by the last round of events counts even after the time is
  // up. Done must therefore bear being called again after it has returned true.
  return Done();
}

// Recurses until no D-Bus wrapper is left: a variant holding the structures (1, "a") and (2, "b")
// in an array becomes the list [[1, "a"], [2, "b"]]. Arrays and structures both end up as
// QVariantList, so the result no longer tells them apart.
QVariant PlainDBusValue(const QVariant& Value)
{
  if (Value.canConvert<QDBusVariant>() && Value.userType() == qMetaTypeId<QDBusVariant>())
    return PlainDBusValue(Value.value<QDBusVariant>().variant());
  if (Value.userType() != qMetaTypeId<QDBusArgument>())
    return Value;
  const QDBusArgument A = Value.value<QDBusArgument>();
  switch (A.currentType()) {
  case QDBusArgument::ArrayType: {
    QVariantList List;
    A.beginArray();
    while (!A.atEnd())
      List << PlainDBusValue(A.asVariant());
    A.endArray();
    return List;
  }
  case QDBusArgument::MapType: {
    QVariantMap Map;
    A.beginMap();
    while (!A.atEnd()) {
      A.beginMapEntry();
      // Reading moves the argument on, so the key has to be taken before the value.
      const QVariant Key = PlainDBusValue(A.asVariant());
      const QVariant Val = PlainDBusValue(A.asVariant());
      A.endMapEntry();
      // Keys become text: the number 5 is found under "5".
      Map.insert(Key.toString(), Val);
    }
    A.endMap();
    return Map;
  }
  case QDBusArgument::StructureType: {
    QVariantList List;
    A.beginStructure();
    while (!A.atEnd())
      List << PlainDBusValue(A.asVariant());
    A.endStructure();
    return List;
  }
  default:
    // A basic value comes back plain and ends the recursion at the type test above; a variant is
    // unwrapped by the first test.
    return PlainDBusValue(A.asVariant());
  }
}
