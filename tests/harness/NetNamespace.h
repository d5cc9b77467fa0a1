#pragma once
// Moves the calling thread into a network namespace of its own (loopback up) for the
// object's lifetime. Threads and programs started from this thread meanwhile share it;
// the thread goes back to its own namespace at the end, and the namespace with its
// links vanishes once the last program in it has ended.

#include <QString>
#include <QStringList>

class PrivateNetNamespace
{
public:
  PrivateNetNamespace();
  ~PrivateNetNamespace();
  PrivateNetNamespace(const PrivateNetNamespace&) = delete;
  PrivateNetNamespace& operator=(const PrivateNetNamespace&) = delete;
  bool Active() const { return FActive; }
  QString Error() const { return FError; }
  // Runs each line as one "ip" command, all in one go; False (with Error) when one fails.
  bool Ip(const QStringList& Commands);
  // A pair of links that are up, one with an address of the documentation range, so that
  // programs in the namespace see a network; no traffic leaves the namespace through it.
  bool AddLinkThatIsUp();

private:
  int FOriginal = -1;
  bool FActive = false;
  QString FError;
};
