/*
 * Reads descriptors to their end and writes buffers out in full, retrying interrupted calls; a
 * failed read returns an empty array, just as an empty file does.
 */
#include "platform/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

QByteArray ReadWholeFileAt(int DirFd, const QByteArray& Path)
{
  const int Fd = ::openat(DirFd, Path.constData(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return {};
  QByteArray Data = ReadWholeDescriptor(Fd);
  ::close(Fd);
  return Data;
}

QByteArray ReadWholeDescriptor(int Fd)
{
  QByteArray Data;
  // Rewinding lets one descriptor be read repeatedly; pipes and sockets give ESPIPE and are read
  // from where they stand.
  if (::lseek(Fd, 0, SEEK_SET) < 0 && errno != ESPIPE)
    return Data;
  char Buf[65536];
  for (;;) {
    const ssize_t N = ::read(Fd, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return {}; // a part of a table would pass for the whole
    if (N == 0)
      break;
    Data.append(Buf, N);
  }
  return Data;
}

QByteArray ReadWholeFile(const QByteArray& Path)
{
  return ReadWholeFileAt(AT_FDCWD, Path);
}

bool WriteWholeDescriptor(int Fd, QByteArrayView Data, bool Socket)
{
  qsizetype Done = 0;
  while (Done < Data.size()) {
    const size_t Left = size_t(Data.size() - Done);
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    const ssize_t N =
        Socket ? ::send(Fd, Data.data() + Done, Left, MSG_NOSIGNAL) : ::write(Fd, Data.data() + Done, Left);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    // After a short write of 4 bytes from 10, the next pass sends the remaining 6.
    Done += N;
  }
  return true;
}
