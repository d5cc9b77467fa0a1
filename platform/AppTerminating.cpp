#include "platform/AppTerminating.h"

#include <atomic>

namespace {
std::atomic<bool> Terminating{false};
}

bool ApplicationTerminating() { return Terminating.load(); }
void SetApplicationTerminating(bool Value) { Terminating.store(Value); }
