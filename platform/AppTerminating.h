#pragma once
// One program-wide flag that says the application is shutting down. Waits that
// keep the GUI running and worker threads look at it and stop early.

bool ApplicationTerminating();
void SetApplicationTerminating(bool Value);
