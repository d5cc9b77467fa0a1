#pragma once
// A named pipe (FIFO) that hands one secret to another process without a file on disk.

#include <QByteArray>
#include <QString>
#include <sys/types.h>

class OwnerOnlyFIFO
{
public:
  // Makes a FIFO with read and write access for the owner only; a FIFO left over under that
  // name is removed first. Anything else under the name is left alone and Created() is false.
  explicit OwnerOnlyFIFO(const QString& Path);
  // Removes the FIFO when it is still the one made here.
  ~OwnerOnlyFIFO();
  OwnerOnlyFIFO(const OwnerOnlyFIFO&) = delete;
  OwnerOnlyFIFO& operator=(const OwnerOnlyFIFO&) = delete;

  bool Created() const { return FCreated; }
  const QString& Path() const { return FPath; }
  // Waits up to TimeoutMS for a reader to open the pipe (giving up early when the application
  // terminates), then writes Data and closes it. Writes only into the FIFO made here.
  bool WriteWhenOpened(const QByteArray& Data, int TimeoutMS);
  // Removes the FIFO now (when it is still ours).
  void Remove();

private:
  bool StillOurs() const;
  QString FPath;
  bool FCreated = false;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};
