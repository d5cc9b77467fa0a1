/*
 * Holds the shared settings object and checks it at each access.
 */
#include "core/vlk_ConfigIni.h"

#include <stdexcept>

std::unique_ptr<IniFile> ConfigIni;

IniFile& CurrentConfigIni()
{
  if (!ConfigIni)
    throw std::logic_error("no settings file is open");
  return *ConfigIni;
}
