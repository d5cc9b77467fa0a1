#pragma once
// Where this session's D-Bus is.

#include <QString>

// The address of this session's bus: the environment's, else the runtime folder's "bus";
// empty when there is neither.
QString SessionBusAddress();
