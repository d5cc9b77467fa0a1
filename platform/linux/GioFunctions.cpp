/*
 * One macro list both defines the pointers and names the entries to look up, so they cannot drift
 * apart.
 */
#include "platform/linux/GioFunctions.h"

#include "platform/linux/LateLibrary.h"

namespace Gvfs {

VELKARO_GIO_FUNCTIONS(VELKARO_LATE_POINTER)

QString LoadGioFrom(const char* Library)
{
  return OpenLateLibrary(Library, {VELKARO_GIO_FUNCTIONS(VELKARO_LATE_ENTRY)});
}

const QString& LoadGio()
{
  static const QString Error = LoadGioFrom("libgio-2.0.so.0");
  return Error;
}

} // namespace Gvfs
