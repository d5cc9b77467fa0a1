#include "core/vlk_tools_and_constants.h"

quint8 UpdatingControls = 0;
bool SSHFSInstalled = false;
