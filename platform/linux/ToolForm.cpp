/*
 * Reports the Linux build and the kernel's id of the calling thread.
 */
#include "platform/ToolForm.h"

#include <unistd.h>

TToolForm BuildToolForm()
{
  return TToolForm::Linux;
}

qint64 CurrentThreadNumber()
{
  return qint64(::gettid());
}
