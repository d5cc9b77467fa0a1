#pragma once
// The current screen-lock state, and a call on every screen lock and unlock.

#include <functional>

using TScreenLockUnlockCallback = std::function<void(bool isScreenLocked)>;

// False when the screen is unlocked or nothing can tell.
bool IsScreenLocked();
// Stores Callback and watches lock and unlock. False when this desktop reports neither;
// nothing is watched then.
bool StartScreenLockWatch(TScreenLockUnlockCallback Callback);
void StopScreenLockWatch();
