#include "platform/linux/LateLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <vector>

QString OpenLateLibrary(const char* Library, std::initializer_list<LateFunction> Functions)
{
  // Local: the library's names stay out of the program's own.
  void* Handle = ::dlopen(Library, RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* Why = ::dlerror();
    return QStringLiteral("cannot open ") + QString::fromLocal8Bit(Library) + QStringLiteral(": ") +
           (Why ? QString::fromLocal8Bit(Why) : QStringLiteral("unknown error"));
  }
  // Looked up in full first, so that a library without one of them changes nothing.
  std::vector<void*> Found;
  Found.reserve(Functions.size());
  for (const LateFunction& F : Functions) {
    void* Address = ::dlsym(Handle, F.Name);
    if (!Address) {
      ::dlclose(Handle);
      return QString::fromLocal8Bit(Library) + QStringLiteral(" has no ") + QString::fromLatin1(F.Name);
    }
    Found.push_back(Address);
  }
  // Never closed: a library may keep threads and types of its own once it has run.
  auto Next = Found.cbegin();
  for (const LateFunction& F : Functions)
    std::memcpy(F.Pointer, &*Next++, sizeof(void*));
  return QString();
}
