#include "harness/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <csignal>

namespace {

void StopByPid(QProcess& P)
{
  if (P.state() == QProcess::NotRunning)
    return;
  ::kill(pid_t(P.processId()), SIGTERM);
  if (!P.waitForFinished(3000)) {
    ::kill(pid_t(P.processId()), SIGKILL);
    P.waitForFinished(3000);
  }
}

} // namespace

PrivateBus::PrivateBus()
{
  const QString Socket = FDir.filePath("bus");
  const QString Config = FDir.filePath("bus.conf");
  QFile C(Config);
  if (!C.open(QIODevice::WriteOnly)) {
    FError = "cannot write the bus configuration";
    return;
  }
  C.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:path=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "    <allow user=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n")
              .arg(Socket)
              .toUtf8());
  C.close();
  FProc.setStandardInputFile(QProcess::nullDevice());
  FProc.setStandardErrorFile(QProcess::nullDevice());
  FProc.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + Config});
  if (!FProc.waitForStarted(5000)) {
    FError = "dbus-daemon cannot be started";
    return;
  }
  QElapsedTimer T;
  T.start();
  while (!FProc.canReadLine() && T.elapsed() < 5000)
    FProc.waitForReadyRead(100);
  const QString Line = QString::fromUtf8(FProc.readLine()).trimmed();
  if (Line.isEmpty()) {
    FError = "dbus-daemon printed no address";
    return;
  }
  FAddress = Line;
}

PrivateBus::~PrivateBus()
{
  StopByPid(FProc);
}

DBusMock::DBusMock(const QString& Address, const QStringList& Arguments, const QString& WaitForName)
{
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("DBUS_SYSTEM_BUS_ADDRESS", Address);
  Env.insert("DBUS_SESSION_BUS_ADDRESS", Address);
  FProc.setProcessEnvironment(Env);
  FProc.setStandardInputFile(QProcess::nullDevice());
  FProc.setStandardOutputFile(QProcess::nullDevice());
  FProc.setStandardErrorFile(FDir.filePath("stderr"));
  // Debian's python3-dbus is seen by the system interpreter only.
  FProc.start("/usr/bin/python3", QStringList{"-m", "dbusmock", "-l", FDir.filePath("calls")} + Arguments);
  if (!FProc.waitForStarted(5000)) {
    FError = "python3 -m dbusmock cannot be started";
    return;
  }
  const QString Conn = "dbusmock-wait-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QDBusConnection Bus = QDBusConnection::connectToBus(Address, Conn);
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < 15000 && FProc.state() == QProcess::Running) {
      if (Bus.isConnected() && Bus.interface()->isServiceRegistered(WaitForName)) {
        FRunning = true;
        break;
      }
      QThread::msleep(50);
    }
  }
  QDBusConnection::disconnectFromBus(Conn);
  if (!FRunning) {
    QFile E(FDir.filePath("stderr"));
    E.open(QIODevice::ReadOnly);
    FError = "dbusmock did not come up: " + QString::fromUtf8(E.readAll());
  }
}

DBusMock::~DBusMock()
{
  StopByPid(FProc);
}

QString DBusMock::CallLog() const
{
  QFile F(FDir.filePath("calls"));
  if (!F.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(F.readAll());
}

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
  return Bus.call(M, QDBus::Block, 5000);
}

bool EmitMockSignal(const QDBusConnection& Bus, const QString& Service, const QString& Path, const QString& Interface,
                    const QString& Name, const QString& Signature, const QVariantList& Arguments)
{
  QVariantList Wrapped;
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
  return Done();
}
