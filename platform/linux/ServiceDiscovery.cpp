/*
 * Browses for and resolves DNS-SD services through the dns_sd C interface, whose library is opened
 * at run time. Each started operation is an object that owns the library's reference and the
 * context its callback works on. The caller drives it: wait until the socket is readable, then
 * process the result, and the reply function runs inside that second call. The system
 * implementation serves unless another one has been set.
 */
#include "platform/ServiceDiscovery.h"

#include <atomic>
#include <dns_sd.h>
#include <poll.h>

#include "platform/linux/LateLibrary.h"

namespace {

// The DNS-SD library is opened with the first browse or resolve.
#define VELKARO_DNSSD_FUNCTIONS(F)                                                                                     \
  F(DNSServiceBrowse)                                                                                                  \
  F(DNSServiceResolve)                                                                                                 \
  F(DNSServiceRefSockFD)                                                                                               \
  F(DNSServiceProcessResult)                                                                                           \
  F(DNSServiceRefDeallocate)
// The list is expanded here and again in DnsSdLoaded(), so a function added to it reaches both
// places.
VELKARO_DNSSD_FUNCTIONS(VELKARO_LATE_POINTER)

bool DnsSdLoaded()
{
  // An empty result means success. The first outcome is kept, so a library that failed to open is
  // not tried again.
  static const bool Loaded = OpenLateLibrary("libdns_sd.so.1", {VELKARO_DNSSD_FUNCTIONS(VELKARO_LATE_ENTRY)}).isEmpty();
  return Loaded;
}

// Lives on the heap because the library keeps its address as the callback's Context; moving the
// unique_ptr leaves that address unchanged.
struct BrowseContext
{
  ServiceDiscovery::BrowseReply Reply;
  int Replies = 0;
};
struct ResolveContext
{
  ServiceDiscovery::ResolveReply Reply;
  int Replies = 0;
};

void DNSSD_API BrowseCallback(DNSServiceRef, DNSServiceFlags, uint32_t Interface, DNSServiceErrorType Error,
                              const char* Name, const char* Type, const char* Domain, void* Context)
{
  auto* C = static_cast<BrowseContext*>(Context);
  // Counted even for an error or without a reply function, as ProcessResult() tells from this
  // number that an answer came.
  ++C->Replies;
  if (C->Reply)
    C->Reply(int(Error), Interface, QString::fromUtf8(Name ? Name : ""), QString::fromUtf8(Type ? Type : ""),
             QString::fromUtf8(Domain ? Domain : ""));
}

void DNSSD_API ResolveCallback(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType Error, const char*,
                               const char* HostTarget, uint16_t, uint16_t, const unsigned char*, void* Context)
{
  auto* C = static_cast<ResolveContext*>(Context);
  ++C->Replies;
  if (C->Reply)
    C->Reply(int(Error), QString::fromUtf8(HostTarget ? HostTarget : ""));
}

template <typename Context> class Request : public DNSSDRequest
{
public:
  Request(DNSServiceRef Ref, std::unique_ptr<Context> Ctx) : FRef(Ref), FContext(std::move(Ctx)) {}
  // Runs before the members are destroyed, so the context is still there until the library has let
  // go of it.
  ~Request() override { DNSServiceRefDeallocate(FRef); }
  bool WaitReadable(int TimeoutMS) override
  {
    // poll, not select: the descriptor may lie beyond FD_SETSIZE.
    pollfd P{DNSServiceRefSockFD(FRef), POLLIN, 0};
    if (P.fd < 0)
      return false;
    // A timeout and a failed poll both give false; a negative TimeoutMS waits without limit.
    return ::poll(&P, 1, TimeoutMS) > 0 && (P.revents & POLLIN);
  }
  bool ProcessResult() override
  {
    // Avahi's layer also wakes the socket for its own bookkeeping: go on until one
    // answer has reached the reply function, as one answer does elsewhere.
    const int Before = FContext->Replies;
    // At most 10 rounds with up to 100 ms of waiting after each, so wake-ups without an answer add
    // about a second at most. The reply function must not destroy this request, because FContext
    // is read again after it returns.
    for (int Round = 0; Round < 10; ++Round) {
      if (DNSServiceProcessResult(FRef) != kDNSServiceErr_NoError)
        return false;
      if (FContext->Replies != Before || !WaitReadable(100))
        break;
    }
    // True means that the library reported no error, not that an answer arrived.
    return true;
  }

private:
  DNSServiceRef FRef;
  std::unique_ptr<Context> FContext;
};

class AvahiServiceDiscovery : public ServiceDiscovery
{
public:
  AvahiServiceDiscovery()
  {
    // The compatibility layer warns on every use otherwise.
    if (!qEnvironmentVariableIsSet("AVAHI_COMPAT_NOWARN"))
      qputenv("AVAHI_COMPAT_NOWARN", "1");
  }
  std::unique_ptr<DNSSDRequest> Browse(const QString& Type, BrowseReply Reply) override
  {
    auto Ctx = std::make_unique<BrowseContext>(BrowseContext{std::move(Reply), 0});
    DNSServiceRef Ref = nullptr;
    // Has to come before the first DNSService call, which needs the opened library.
    if (!DnsSdLoaded())
      return nullptr;
    // On failure Ctx frees the context on return; on success it moves into the Request, which then
    // owns both.
    if (DNSServiceBrowse(&Ref, 0, kDNSServiceInterfaceIndexAny, Type.toUtf8().constData(), nullptr, BrowseCallback,
                         Ctx.get()) != kDNSServiceErr_NoError ||
        !Ref)
      return nullptr;
    return std::make_unique<Request<BrowseContext>>(Ref, std::move(Ctx));
  }
  std::unique_ptr<DNSSDRequest> Resolve(quint32 Interface, const QString& Name, const QString& Type,
                                        const QString& Domain, ResolveReply Reply) override
  {
    auto Ctx = std::make_unique<ResolveContext>(ResolveContext{std::move(Reply), 0});
    DNSServiceRef Ref = nullptr;
    if (!DnsSdLoaded())
      return nullptr;
    if (DNSServiceResolve(&Ref, 0, Interface, Name.toUtf8().constData(), Type.toUtf8().constData(),
                          Domain.toUtf8().constData(), ResolveCallback, Ctx.get()) != kDNSServiceErr_NoError ||
        !Ref)
      return nullptr;
    return std::make_unique<Request<ResolveContext>>(Ref, std::move(Ctx));
  }
};

std::atomic<ServiceDiscovery*> TheDiscovery{nullptr};

} // namespace

ServiceDiscovery& DNSSD()
{
  ServiceDiscovery* D = TheDiscovery.load();
  if (D)
    return *D;
  // Built only when no other implementation is set at the time of a call, so until then the
  // environment is left alone.
  static AvahiServiceDiscovery TheSystem;
  return TheSystem;
}

void SetServiceDiscovery(ServiceDiscovery* Discovery)
{
  // Not owned: Discovery must outlive its use through DNSSD(). Null brings the system
  // implementation back.
  TheDiscovery.store(Discovery);
}
