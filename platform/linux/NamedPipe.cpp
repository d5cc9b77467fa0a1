#include "platform/NamedPipe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AppTerminating.h"

OwnerOnlyFIFO::OwnerOnlyFIFO(const QString& Path) : FPath(Path)
{
  const QByteArray P = QFile::encodeName(Path);
  struct stat St;
  if (::lstat(P.constData(), &St) == 0) {
    if (!S_ISFIFO(St.st_mode) || ::unlink(P.constData()) != 0)
      return;
  }
  if (::mkfifo(P.constData(), S_IRUSR | S_IWUSR) != 0)
    return;
  // mkfifo honours the umask; make sure nobody else gets in either way.
  if (::lstat(P.constData(), &St) != 0 || !S_ISFIFO(St.st_mode) || St.st_uid != ::geteuid() ||
      (St.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return;
  FDevice = St.st_dev;
  FInode = St.st_ino;
  FCreated = true;
}

OwnerOnlyFIFO::~OwnerOnlyFIFO()
{
  Remove();
}

bool OwnerOnlyFIFO::StillOurs() const
{
  struct stat St;
  return FCreated && ::lstat(QFile::encodeName(FPath).constData(), &St) == 0 && S_ISFIFO(St.st_mode) &&
         St.st_dev == FDevice && St.st_ino == FInode;
}

void OwnerOnlyFIFO::Remove()
{
  if (StillOurs())
    ::unlink(QFile::encodeName(FPath).constData());
  FCreated = false;
}

bool OwnerOnlyFIFO::WriteWhenOpened(const QByteArray& Data, int TimeoutMS)
{
  if (!StillOurs())
    return false;
  const QByteArray P = QFile::encodeName(FPath);
  const QDeadlineTimer Deadline(TimeoutMS);
  int Fd = -1;
  // A non-blocking open for writing fails with ENXIO until a reader has the pipe open.
  for (;;) {
    Fd = ::open(P.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (Fd >= 0 || errno != ENXIO || Deadline.hasExpired() || ApplicationTerminating())
      break;
    QThread::msleep(50);
  }
  if (Fd < 0)
    return false;
  struct stat St;
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISFIFO(St.st_mode) && St.st_dev == FDevice && St.st_ino == FInode;
  if (Ok) {
    // Back to blocking writes: the reader is there, and the secret is short.
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) & ~O_NONBLOCK);
    // A reader that goes away must not end the program with SIGPIPE: block it in this thread
    // and swallow one that came up.
    sigset_t Pipe, Old;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &Pipe, &Old);
    qsizetype Done = 0;
    while (Ok && Done < Data.size()) {
      const ssize_t N = ::write(Fd, Data.constData() + Done, size_t(Data.size() - Done));
      if (N < 0 && errno == EINTR)
        continue;
      Ok = N > 0;
      if (Ok)
        Done += N;
    }
    const timespec Zero{0, 0};
    while (sigtimedwait(&Pipe, nullptr, &Zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  }
  ::close(Fd);
  return Ok;
}
