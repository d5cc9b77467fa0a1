#pragma once
// A D-Bus daemon of the test's own, mock services on it (python3-dbusmock) and the calls
// they received. Daemon and services are stopped by their pid when the object goes, also
// when a test fails.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>

class PrivateBus
{
public:
  // Which well-known bus the daemon stands in for.
  enum class Flavour { Session, System };

  explicit PrivateBus(Flavour Kind = Flavour::Session);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // The session bus of this test process, started on first use and exported as
  // DBUS_SESSION_BUS_ADDRESS. QtDBus keeps its session connection for the whole run,
  // so this bus lives until the process exits and is killed by its pid then.
  static PrivateBus& SharedSession();

  bool Running() const { return !FAddress.isEmpty(); }
  // Empty when the daemon could not be started; Error() says why.
  QString Address() const { return FAddress; }
  QString Error() const { return FError; }
  qint64 Pid() const { return FProc.processId(); }

private:
  QTemporaryDir FDir;
  QProcess FProc;
  QString FAddress;
  QString FError;
};

// A connection of its own to the bus at Address, closed when the object goes.
class BusConnection
{
public:
  explicit BusConnection(const QString& Address);
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  QString Name;
  QDBusConnection Bus;
};

// Runs "/usr/bin/python3 -m dbusmock Arguments..." on Bus (which it treats as the system bus
// when the arguments say --system or name a system template) and waits until BusName is owned.
// ObjectPath is the mocked object that AddMethod and Calls talk to.
class DBusMock
{
public:
  DBusMock(const PrivateBus& Bus, const QString& BusName, const QStringList& Arguments,
           const QString& ObjectPath = QString());
  ~DBusMock();
  DBusMock(const DBusMock&) = delete;
  DBusMock& operator=(const DBusMock&) = delete;
  bool Running() const { return FRunning; }
  QString Error() const { return FError; }

  // What the mock logged of the calls it received.
  QString CallLog() const;
  // Adds a method to the mocked object (dbusmock's AddMethod).
  bool AddMethod(const QString& Interface, const QString& Name, const QString& InSig, const QString& OutSig,
                 const QString& Code = QString());
  // The argument lists of every recorded call of Method, oldest first, as plain values.
  QList<QVariantList> Calls(const QString& Method) const;
  // Waits (processing events) until Method was called at least Count times.
  bool WaitForCalls(const QString& Method, int Count, int TimeoutMS = 5000) const;

private:
  QDBusMessage MockCall(const QString& Method, const QVariantList& Arguments) const;
  QTemporaryDir FDir;
  QProcess FProc;
  QString FBusName;
  QString FObjectPath;
  BusConnection FConnection;
  bool FRunning = false;
  QString FError;
};

// Sets an environment variable for the object's lifetime.
class ScopedEnv
{
public:
  ScopedEnv(const char* Name, const QByteArray& Value);
  ~ScopedEnv();

private:
  QByteArray FName;
  QByteArray FOld;
  bool FWasSet;
};

// Starts a program in the background and stops it by its pid at the end.
class BackgroundProcess
{
public:
  BackgroundProcess(const QString& Program, const QStringList& Arguments,
                    const QProcessEnvironment& Env = QProcessEnvironment::systemEnvironment());
  ~BackgroundProcess();
  bool Started() const { return FStarted; }
  qint64 Pid() const { return FProc.processId(); }
  QProcess& Process() { return FProc; }

private:
  QProcess FProc;
  bool FStarted = false;
};

// A blocking method call on Bus; the reply (or error) message.
QDBusMessage CallOnBus(const QDBusConnection& Bus, const QString& Service, const QString& Path,
                       const QString& Interface, const QString& Method, const QVariantList& Arguments = {});
// Emits a signal from a dbusmock object (its Mock.EmitSignal); Arguments are plain values.
bool EmitMockSignal(const QDBusConnection& Bus, const QString& Service, const QString& Path, const QString& Interface,
                    const QString& Name, const QString& Signature, const QVariantList& Arguments);
// Runs the event loop until Done() holds or TimeoutMS passed; the last value of Done().
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMS = 5000);
// Turns nested D-Bus values (arrays, dictionaries, structures, variants) into plain QVariants.
QVariant PlainDBusValue(const QVariant& Value);
