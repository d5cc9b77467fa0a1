#pragma once
// DNS Service Discovery: browse for services of a type, resolve a service to its host.
// Requests are driven by their owner: wait for an answer, then process it, which
// calls the request's reply function on the owner's thread.

#include <QString>
#include <functional>
#include <memory>

class DNSSDRequest
{
public:
  virtual ~DNSSDRequest() = default; // ends the request
  // Waits up to TimeoutMS for an answer; true when one is ready.
  virtual bool WaitReadable(int TimeoutMS) = 0;
  // Processes one answer; the reply function runs inside. False on an error.
  virtual bool ProcessResult() = 0;
};

class ServiceDiscovery
{
public:
  // Error is 0 for a good reply. Reported for services that appear and that go away.
  using BrowseReply = std::function<void(int Error, quint32 Interface, const QString& Name, const QString& Type,
                                         const QString& Domain)>;
  // HostTarget is the host's name, such as "nas.local.".
  using ResolveReply = std::function<void(int Error, const QString& HostTarget)>;

  virtual ~ServiceDiscovery() = default;
  // On all interfaces in the default domains; nothing when the browse cannot start.
  virtual std::unique_ptr<DNSSDRequest> Browse(const QString& Type, BrowseReply Reply) = 0;
  // Nothing when the resolve cannot start.
  virtual std::unique_ptr<DNSSDRequest> Resolve(quint32 Interface, const QString& Name, const QString& Type,
                                                const QString& Domain, ResolveReply Reply) = 0;
};

ServiceDiscovery& DNSSD();
// Installs Discovery (not owned); nullptr restores the system's.
void SetServiceDiscovery(ServiceDiscovery* Discovery);
