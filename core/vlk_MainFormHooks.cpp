/*
 * Gives callers the registered hooks or a shared default object, so they need no null test.
 */
#include "core/vlk_MainFormHooks.h"

namespace {
TMainFormHooks DefaultHooks;
TMainFormHooks* Installed = nullptr;
} // namespace

void SetMainFormHooks(TMainFormHooks* Hooks)
{
  Installed = Hooks;
}

TMainFormHooks& MainFormHooks()
{
  return Installed ? *Installed : DefaultHooks;
}
