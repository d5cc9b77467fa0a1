/*
 * Keeps one session bus for the whole test process and runs dbusmock services on it. The first
 * call of Shared() starts the daemon and exports its address; the bus state lives in variables of
 * this file, which the methods of PrivateSessionBus read. DBusMockService starts a mock with that
 * address and sends its control calls over QDBusConnection::sessionBus(). QtDBus keeps that
 * connection once it is made, so Shared() has to run before anything else in the process uses the
 * session bus.
 */
#include "harness/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace {

qint64 BusPID = 0;
QString BusAddress;
QString BusError;
bool BusTried = false;

void StartBus()
{
  // Set before the attempt, so a failed start is remembered: later calls of Shared() return at
  // once with the same error instead of trying again.
  BusTried = true;
  QProcess P;
  P.setStandardInputFile(QProcess::nullDevice());
  // With --fork the launched process exits as soon as the daemon runs by itself. That is why the
  // code waits for the end of P, and why the daemon's pid has to be read from the output.
  P.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                          QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
  if (!P.waitForFinished(10000) || P.exitCode() != 0) {
    BusError = QStringLiteral("dbus-daemon did not start: ") + QString::fromUtf8(P.readAllStandardError());
    return;
  }
  // Output such as "unix:path=/tmp/bus" and "4242" on two lines gives the address first and the
  // pid second; the empty piece after the last line break is dropped.
  const QStringList Lines = QString::fromUtf8(P.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  if (Lines.size() < 2) {
    BusError = QStringLiteral("dbus-daemon printed no address and pid");
    return;
  }
  BusAddress = Lines[0].trimmed();
  // Text that is no number gives 0, which Running() reports as not running.
  BusPID = Lines[1].trimmed().toLongLong();
  qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress.toUtf8());
}

} // namespace

PrivateSessionBus& PrivateSessionBus::Shared()
{
  static PrivateSessionBus Bus;
  if (!BusTried)
    StartBus();
  return Bus;
}

PrivateSessionBus::~PrivateSessionBus()
{
  // The forked daemon is not a child of this process, so it is signalled by pid and its end is not
  // waited for.
  if (BusPID > 0)
    ::kill(pid_t(BusPID), SIGTERM);
  BusPID = 0;
}

bool PrivateSessionBus::Running() const
{
  return BusPID > 0;
}
QString PrivateSessionBus::Error() const
{
  return BusError;
}
QString PrivateSessionBus::Address() const
{
  return BusAddress;
}

DBusMockService::DBusMockService(const QString& BusName, const QString& ObjectPath, const QStringList& Arguments)
    : FBusName(BusName), FObjectPath(ObjectPath)
{
  PrivateSessionBus& Bus = PrivateSessionBus::Shared();
  if (!Bus.Running()) {
    FError = Bus.Error();
    return;
  }
  // Created after the bus check, so a null pointer tells the destructor that there is no process
  // to stop.
  FProcess = std::make_unique<QProcess>();
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Bus.Address());
  FProcess->setProcessEnvironment(Env);
  FProcess->setStandardInputFile(QProcess::nullDevice());
  FProcess->setStandardOutputFile(QProcess::nullDevice());
  // Sends the mock's error output to that of the test, where a Python traceback can be read.
  FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The system interpreter: it is the one that has the dbus modules.
  FProcess->start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + Arguments);
  if (!FProcess->waitForStarted(5000)) {
    FError = QStringLiteral("python3-dbusmock did not start");
    return;
  }
  // Opened after Shared() has exported the address, so a first use here connects to the private
  // bus.
  QDBusConnectionInterface* Names = QDBusConnection::sessionBus().interface();
  QDeadlineTimer Deadline(10000);
  while (!Deadline.hasExpired()) {
    if (Names && Names->isServiceRegistered(BusName).value()) {
      FRunning = true;
      return;
    }
    // Checked after the name, so a mock that has died ends the wait early and leads to the error
    // below.
    if (FProcess->state() == QProcess::NotRunning)
      break;
    QThread::msleep(50);
  }
  FError = QStringLiteral("python3-dbusmock did not take the name ") + BusName;
}

DBusMockService::~DBusMockService()
{
  if (!FProcess)
    return;
  if (FProcess->state() != QProcess::NotRunning) {
    // Asks politely first and kills after 5 seconds; the name is looked at once the process has
    // been dealt with.
    FProcess->terminate();
    if (!FProcess->waitForFinished(5000)) {
      FProcess->kill();
      FProcess->waitForFinished(2000);
    }
  }
  // The next service of the same name must not find this one still holding it.
  QDBusConnectionInterface* Names = QDBusConnection::sessionBus().interface();
  QDeadlineTimer Deadline(3000);
  while (Names && !Deadline.hasExpired() && Names->isServiceRegistered(FBusName).value())
    QThread::msleep(20);
}

QDBusMessage DBusMockService::MockCall(const QString& Method, const QVariantList& Arguments) const
{
  QDBusMessage M =
      QDBusMessage::createMethodCall(FBusName, FObjectPath, QStringLiteral("org.freedesktop.DBus.Mock"), Method);
  M.setArguments(Arguments);
  // Blocks for up to 5 seconds. Failure arrives as a message of error type, which AddMethod turns
  // into false and Calls into an empty list.
  return QDBusConnection::sessionBus().call(M, QDBus::Block, 5000);
}

bool DBusMockService::AddMethod(const QString& Interface, const QString& Name, const QString& InSig,
                                const QString& OutSig, const QString& Code)
{
  return MockCall(QStringLiteral("AddMethod"), {Interface, Name, InSig, OutSig, Code}).type() ==
         QDBusMessage::ReplyMessage;
}

QList<QVariantList> DBusMockService::Calls(const QString& Method) const
{
  QList<QVariantList> Result;
  const QDBusMessage Reply = MockCall(QStringLiteral("GetMethodCalls"), {Method});
  if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
    return Result;
  const QDBusArgument A = Reply.arguments().at(0).value<QDBusArgument>();
  // The reply is an array of structures and has to be read in exactly that nesting, with each
  // begin matched by its end.
  A.beginArray();
  while (!A.atEnd()) {
    quint64 Stamp = 0;
    QVariantList Args;
    A.beginStructure();
    A >> Stamp >> Args;
    A.endStructure();
    // Arguments that are themselves containers can still be undecoded here; converting them lets
    // tests compare plain values.
    for (QVariant& V : Args)
      V = PlainDBusValue(V);
    Result << Args;
  }
  A.endArray();
  return Result;
}

bool DBusMockService::WaitForCalls(const QString& Method, int Count, int TimeoutMS) const
{
  QDeadlineTimer Deadline(TimeoutMS);
  for (;;) {
    // Each round asks the mock for its whole record again, so calls made before the wait count as
    // well.
    if (Calls(Method).size() >= Count)
      return true;
    if (Deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(20);
  }
}

// Peels off variants, then decodes containers element by element through itself. A dictionary
// {"size": variant 7} becomes a QVariantMap with "size" set to 7, and a value without any D-Bus
// wrapper is returned unchanged.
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
      const QVariant Key = PlainDBusValue(A.asVariant());
      const QVariant Val = PlainDBusValue(A.asVariant());
      A.endMapEntry();
      // QVariantMap has text keys, so other key types are converted; should two keys give the same
      // text, the later entry replaces the earlier.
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
    return PlainDBusValue(A.asVariant());
  }
}
