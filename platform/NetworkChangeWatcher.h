#pragma once
// Reports that the global network state changed: the default route, its interface or
// that interface's addresses, for IPv4 or IPv6. A burst of kernel messages from one
// change is reported once, on the event loop of the thread that started the watch.

#include <QString>
#include <functional>

class NetworkChangeWatcher
{
public:
  virtual ~NetworkChangeWatcher() = default;
  // False, with the reason in Error, when the system cannot be watched.
  virtual bool Start(std::function<void()> OnChange, QString* Error) = 0;
  virtual void Stop() = 0;
  // How long the state must stay calm before a change is reported.
  static constexpr int QuietMS = 300;
  // The longest a report waits while messages keep coming.
  static constexpr int LongestDelayMS = 2000;
};

NetworkChangeWatcher& NetworkChanges();
// Installs Watcher (not owned); nullptr restores the system's.
void SetNetworkChangeWatcher(NetworkChangeWatcher* Watcher);
