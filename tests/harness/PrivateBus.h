#pragma once
// A D-Bus daemon of the test's own, and mock services on it (python3-dbusmock).
// Both are stopped by their pid when the object goes, also when a test fails.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>

class PrivateBus
{
public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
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

// Runs "python3 -m dbusmock" with Arguments on the bus at Address, which it treats as
// the system bus unless the arguments say --session.
class DBusMock
{
public:
  DBusMock(const QString& Address, const QStringList& Arguments, const QString& WaitForName);
  ~DBusMock();
  DBusMock(const DBusMock&) = delete;
  DBusMock& operator=(const DBusMock&) = delete;
  bool Running() const { return FRunning; }
  QString Error() const { return FError; }
  // What the mock logged of the calls it received.
  QString CallLog() const;

private:
  QTemporaryDir FDir;
  QProcess FProc;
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

class QDBusConnection;
class QDBusMessage;
// A blocking method call on Bus; the reply (or error) message.
QDBusMessage CallOnBus(const QDBusConnection& Bus, const QString& Service, const QString& Path,
                       const QString& Interface, const QString& Method, const QVariantList& Arguments = {});
// Emits a signal from a dbusmock object (its Mock.EmitSignal); Arguments are plain values.
bool EmitMockSignal(const QDBusConnection& Bus, const QString& Service, const QString& Path, const QString& Interface,
                    const QString& Name, const QString& Signature, const QVariantList& Arguments);
// Runs the event loop until Done() holds or TimeoutMS passed; the last value of Done().
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMS = 5000);
