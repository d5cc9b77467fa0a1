#pragma once
// Moves the calling thread into a private mount namespace for the object's lifetime.
// Threads and programs it starts meanwhile see the same mounts; all of them vanish
// with the namespace, and the thread returns to the namespace it came from.

#include <QByteArray>
#include <QString>
#include <vector>

class PrivateMountNamespace
{
public:
  PrivateMountNamespace();
  ~PrivateMountNamespace();
  PrivateMountNamespace(const PrivateMountNamespace&) = delete;
  PrivateMountNamespace& operator=(const PrivateMountNamespace&) = delete;
  bool Active() const { return FActive; }
  QString Error() const { return FError; }
  // Puts Source over Target (a file or a folder) inside the namespace.
  bool Bind(const QString& Source, const QString& Target);
  // A fresh folder Name in the desktop's media folder, where a file manager looks for
  // volumes; made on a tmpfs over /media, so nothing shows outside. Empty on failure.
  QString MediaFolder(const QString& Name);

private:
  std::vector<QByteArray> FBound;
  int FOriginal = -1;
  bool FActive = false;
  bool FMedia = false;
  QString FError;
};
