/*
 * Registers the clock on construction and clears the registration on destruction.
 */
#include "fakes/FakeClock.h"

FakeClock::FakeClock(const QDateTime& Start) : FStart(Start) { SetClock(this); }
FakeClock::~FakeClock() { SetClock(nullptr); }
