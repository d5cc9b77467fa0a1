#pragma once
// Name resolution of the C library: a host's official name and IPv4 addresses.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct HostEntry
{
  QString OfficialName;  // as the resolver gives it, perhaps with a final "."
  QStringList Addresses; // IPv4 addresses in dotted decimal form, in the resolver's order
};

class HostLookup
{
public:
  virtual ~HostLookup() = default;
  // Nothing when the name does not resolve. Abandon, asked every 100 ms while the
  // resolver works, gives up the wait (nothing is returned then). Usable from any thread.
  virtual std::optional<HostEntry> Lookup(const QString& Name, const std::function<bool()>& Abandon) = 0;
};

HostLookup& HostLookups();
// Installs Lookup (not owned); nullptr restores the system's.
void SetHostLookup(HostLookup* Lookup);

// True when Text is an IPv4 address in dotted decimal form.
bool IsIPv4AddressText(const QString& Text);
