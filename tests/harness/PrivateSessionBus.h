#pragma once
// A session bus of the test's own (dbus-daemon --session), with python3-dbusmock
// services on it. The bus is started once per test process, because QtDBus keeps
// its session connection for the whole run, and is killed by its pid at exit.

#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class PrivateSessionBus
{
public:
  // The bus of this test process, started on first use; empty Error() when it runs.
  static PrivateSessionBus& Shared();
  ~PrivateSessionBus();

  bool Running() const;
  QString Error() const;
  QString Address() const;
};

// One dbusmock service on the shared bus; stopped (by its pid) when the object goes.
class DBusMockService
{
public:
  // Starts "python3 -m dbusmock Arguments..." and waits until BusName is owned.
  DBusMockService(const QString& BusName, const QString& ObjectPath, const QStringList& Arguments);
  ~DBusMockService();
  bool Running() const { return FRunning; }
  QString Error() const { return FError; }

  // Adds a method to the mocked object (dbusmock's AddMethod).
  bool AddMethod(const QString& Interface, const QString& Name, const QString& InSig, const QString& OutSig,
                 const QString& Code = QString());
  // The argument lists of every recorded call of Method, oldest first.
  QList<QVariantList> Calls(const QString& Method) const;
  // Waits (processing events) until Method was called at least Count times.
  bool WaitForCalls(const QString& Method, int Count, int TimeoutMS = 5000) const;

private:
  QDBusMessage MockCall(const QString& Method, const QVariantList& Arguments) const;
  QString FBusName;
  QString FObjectPath;
  std::unique_ptr<QProcess> FProcess;
  bool FRunning = false;
  QString FError;
};

// Turns nested D-Bus values (arrays, dictionaries, variants) into plain QVariants.
QVariant PlainDBusValue(const QVariant& Value);
