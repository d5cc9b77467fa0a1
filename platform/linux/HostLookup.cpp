/*
 * Resolves host names to IPv4 addresses with the asynchronous resolver of glibc, so that a caller
 * can give up while a name server is still silent. A lookup starts a request on the heap, waits
 * for it in short steps and asks the caller between them whether to go on. The request is freed at
 * the end, or kept in a locked list when the resolver cannot let go of it. HostLookups picks the
 * object that answers: the one stored by SetHostLookup, or the built-in one.
 */
#include "platform/HostLookup.h"

#include <QMutex>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netdb.h>
#include <vector>

namespace {

// One request of the asynchronous resolver, with the storage it writes into.
struct PendingLookup
{
  QByteArray Name;
  addrinfo Hints{};
  gaicb Block{};
  // Points into the object itself, so a request must stay where it was allocated; a copy would
  // still point at the old Block.
  gaicb* List[1] = {&Block};
};

// Lookups given up while the resolver still worked on them: it may write into them
// later, so they are kept (and so never freed) until the program ends.
QMutex AbandonedLock;
std::vector<PendingLookup*> Abandoned;

class ResolverHostLookup : public HostLookup
{
public:
  std::optional<HostEntry> Lookup(const QString& Name, const std::function<bool()>& Abandon) override
  {
    if (Name.isEmpty())
      return std::nullopt;
    auto* P = new PendingLookup;
    P->Name = Name.toUtf8();
    P->Hints.ai_family = AF_INET;
    P->Hints.ai_socktype = SOCK_STREAM; // one entry per address
    P->Hints.ai_flags = AI_CANONNAME;
    // The request borrows the bytes of Name, which must stay unchanged until the resolver is done.
    P->Block.ar_name = P->Name.constData();
    P->Block.ar_request = &P->Hints;
    if (::getaddrinfo_a(GAI_NOWAIT, P->List, 1, nullptr) != 0) {
      delete P;
      return std::nullopt;
    }
    for (;;) {
      // Wakes after 100 ms at the latest, which bounds the delay before Abandon is asked again.
      // The result of the wait does not matter, since gai_error decides below.
      const timespec Step{0, 100 * 1000 * 1000};
      const gaicb* const Wait[1] = {&P->Block};
      ::gai_suspend(Wait, 1, &Step);
      if (::gai_error(&P->Block) != EAI_INPROGRESS)
        break;
      if (Abandon && Abandon()) {
        // If the request ended or was cancelled in the meantime, the normal path below reads its
        // outcome and frees it.
        if (::gai_cancel(&P->Block) == EAI_NOTCANCELED && ::gai_error(&P->Block) == EAI_INPROGRESS) {
          QMutexLocker L(&AbandonedLock);
          Abandoned.push_back(P);
          return std::nullopt;
        }
        break;
      }
    }
    std::optional<HostEntry> Result;
    if (::gai_error(&P->Block) == 0 && P->Block.ar_result) {
      HostEntry E;
      const addrinfo* First = P->Block.ar_result;
      // The resolver puts the canonical name into the first entry only.
      E.OfficialName = QString::fromUtf8(First->ai_canonname ? First->ai_canonname : P->Name.constData());
      for (const addrinfo* A = First; A; A = A->ai_next) {
        if (A->ai_family != AF_INET)
          continue;
        char Text[INET_ADDRSTRLEN] = {};
        const auto* In = reinterpret_cast<const sockaddr_in*>(A->ai_addr);
        if (::inet_ntop(AF_INET, &In->sin_addr, Text, sizeof Text)) {
          const QString T = QString::fromLatin1(Text);
          if (!E.Addresses.contains(T))
            E.Addresses << T;
        }
      }
      Result = E;
    }
    if (P->Block.ar_result)
      ::freeaddrinfo(P->Block.ar_result);
    delete P;
    return Result;
  }
};

ResolverHostLookup TheSystemLookup;
std::atomic<HostLookup*> TheLookup{nullptr};

} // namespace

HostLookup& HostLookups()
{
  HostLookup* L = TheLookup.load();
  return L ? *L : TheSystemLookup;
}

// Stores the bare pointer and takes no ownership: the object must outlive its use here. Null
// brings back the system lookup.
void SetHostLookup(HostLookup* Lookup)
{
  TheLookup.store(Lookup);
}

bool IsIPv4AddressText(const QString& Text)
{
  in_addr A;
  // The two encodings are equal only for pure ASCII, which rules out text that toLatin1 had to
  // alter.
  return ::inet_pton(AF_INET, Text.toLatin1().constData(), &A) == 1 && Text.toLatin1() == Text.toUtf8();
}
