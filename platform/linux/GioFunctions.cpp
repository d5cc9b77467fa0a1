#include "platform/linux/GioFunctions.h"

#include <dlfcn.h>

namespace Gvfs {

#define VELKARO_GIO_POINTER(Name) decltype(&::Name) Name = nullptr;
VELKARO_GIO_FUNCTIONS(VELKARO_GIO_POINTER)
#undef VELKARO_GIO_POINTER

QString LoadGioFrom(const char* Library)
{
  // Local: GIO's names stay out of the program's own; its modules link it themselves.
  void* Handle = ::dlopen(Library, RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* Why = ::dlerror();
    return QStringLiteral("cannot open ") + QString::fromLocal8Bit(Library) + QStringLiteral(": ") +
           (Why ? QString::fromLocal8Bit(Why) : QStringLiteral("unknown error"));
  }
  // Looked up in full first, so that a library without one of them changes nothing.
  struct Found
  {
#define VELKARO_GIO_POINTER(Name) decltype(&::Name) Name = nullptr;
    VELKARO_GIO_FUNCTIONS(VELKARO_GIO_POINTER)
#undef VELKARO_GIO_POINTER
  } F;
  QString Missing;
#define VELKARO_GIO_LOOKUP(Name)                                                                                       \
  F.Name = reinterpret_cast<decltype(F.Name)>(::dlsym(Handle, #Name));                                                 \
  if (!F.Name && Missing.isEmpty())                                                                                    \
    Missing = QStringLiteral(#Name);
  VELKARO_GIO_FUNCTIONS(VELKARO_GIO_LOOKUP)
#undef VELKARO_GIO_LOOKUP
  if (!Missing.isEmpty()) {
    ::dlclose(Handle);
    return QString::fromLocal8Bit(Library) + QStringLiteral(" has no ") + Missing;
  }
  // Never closed: GIO keeps threads and types of its own once it has run.
#define VELKARO_GIO_STORE(Name) Gvfs::Name = F.Name;
  VELKARO_GIO_FUNCTIONS(VELKARO_GIO_STORE)
#undef VELKARO_GIO_STORE
  return QString();
}

const QString& LoadGio()
{
  static const QString Error = LoadGioFrom("libgio-2.0.so.0");
  return Error;
}

} // namespace Gvfs
