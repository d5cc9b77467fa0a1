#pragma once
// The one settings object shared by the readers and writers of preferences and
// share definitions. The settings-file handling of the main form opens it for a
// load, save or import and resets it afterwards (resetting writes it back when it
// was changed); between those operations it is null.

#include <memory>

#include "platform/IniFile.h"

extern std::unique_ptr<IniFile> ConfigIni;

// The open settings object; throws std::logic_error when none is open, so that the
// guard around a load or save reports it.
IniFile& CurrentConfigIni();
