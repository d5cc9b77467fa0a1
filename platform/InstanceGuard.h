#pragma once
// One running program per settings file. Each copy saves its own state at quit, so a
// second copy on the same file would undo the first one's edits: a later start hands
// over to the running program instead (which shows its window) and ends.
//
// The claim is a lock on a file beside the settings file, which the system lets go when
// the program ends in any way, so a program that died never blocks the next start. The
// running program answers later starts on a socket of its own user's, in the user's
// runtime folder (the settings folder where there is none); no session bus is needed.

#include <QString>
#include <functional>
#include <memory>

class InstanceGuard
{
public:
  enum class TOutcome {
    First,      // this program holds the settings file now
    HandedOver, // the running program was asked to show itself; this one ends
    Failed      // another program holds the file but did not answer
  };

  explicit InstanceGuard(const QString& SettingsFile);
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Claims the settings file, or hands over to its holder; waits at most TimeoutMS for a
  // holder that is still starting or ending.
  TOutcome Acquire(int TimeoutMS = 10000);
  // What Acquire did, in words for the user (or the log).
  QString Text() const;

  // While this program holds the file: runs on the event loop for every later start; its
  // result (whether the window is shown now) goes back to that start.
  std::function<bool()> OnShowRequest;

  class TImpl;

private:
  std::unique_ptr<TImpl> FImpl;
};
