#pragma once
// avahi-daemon in a network namespace of its own that holds only a multicast-capable
// loopback, on a private system bus, with /run and /etc/nsswitch.conf of the test's own
// in a private mount namespace (so ".local" names resolve through it). Needs root.
// Everything goes when the object goes, also when a test fails.
//
//   AvahiNamespace Avahi;
//   if (!Avahi.Start())
//     VELKARO_E2E_SKIP(Avahi.Error());
//   Avahi.Publish("Velkaro Test NAS", "_smb._tcp", 4455);

#include <QString>
#include <QTemporaryDir>
#include <memory>

class BackgroundProcess;
class PrivateBus;
class PrivateMountNamespace;
class ScopedEnv;

class AvahiNamespace
{
public:
  AvahiNamespace();
  ~AvahiNamespace();
  AvahiNamespace(const AvahiNamespace&) = delete;
  AvahiNamespace& operator=(const AvahiNamespace&) = delete;

  // False, with Error(), when this machine cannot run it.
  bool Start();
  // Publishes a service under this host until the object goes; waits until it is listed.
  bool Publish(const QString& Name, const QString& Type, quint16 Port);
  QString Error() const { return FError; }
  // The host name the daemon announces, without ".local".
  QString HostName() const { return FHost; }

private:
  QTemporaryDir FDir;
  QString FHost;
  QString FNetNamespace;
  QString FError;
  std::unique_ptr<PrivateBus> FBus;
  std::unique_ptr<ScopedEnv> FSystemBus, FNoWarning;
  std::unique_ptr<PrivateMountNamespace> FMounts;
  std::unique_ptr<BackgroundProcess> FDaemon, FPublish;
};
