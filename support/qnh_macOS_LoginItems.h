#pragma once
// Start at login: the program adds itself to or removes itself from the user's login
// items, and reads the real state back. The program is known by its application name
// and the path of its executable. GUI thread; each call waits for the system.

#include <QString>

// The program's own login item is there (an item that merely mentions its name is not).
bool IsLoginItem();
// True when the program is a login item afterwards.
bool AddLoginItem();
// True when the program is no login item afterwards.
bool RemoveLoginItem();
