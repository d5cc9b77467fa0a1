#pragma once
// Hands memory the program has freed back to the system, so that a resident program
// does not keep what a large load or start-up needed for a moment.

void ReleaseFreeMemory();
