#pragma once
// What the worker threads share: the synchronise call to the GUI thread and the
// count of self-freeing workers still running, which the main form waits for at quit.

#include <functional>

// Runs Call in the GUI thread and blocks until it has returned. Called from the GUI thread
// (or without an application object) it runs Call directly. Once the application terminates
// nothing is delivered any more.
void SynchronizeWithGUI(const std::function<void()>& Call);

// Mount and unmount threads started and not yet freed.
int RunningWorkerThreads();
// GUI thread, at quit (after the terminating flag is set): processes events until no worker
// runs any more or TimeoutMS has passed; True when none is left.
bool WaitForWorkerThreads(int TimeoutMS);

// Bookkeeping of the count: one WorkerStarting() before a worker's start, one WorkerEnded()
// when the worker object is freed.
void WorkerStarting();
void WorkerEnded();
