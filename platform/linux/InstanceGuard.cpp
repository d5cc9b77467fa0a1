#include "platform/InstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/WholeFile.h"

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShownReply = "shown\n";
const QByteArray HiddenReply = "hidden\n";

// A request or a reply is one short line; a peer that says nothing in time is dropped.
QByteArray ReadLine(int Fd, int TimeoutMS)
{
  QByteArray Line;
  QDeadlineTimer Deadline(TimeoutMS);
  while (!Line.endsWith('\n') && Line.size() < 64) {
    pollfd P{Fd, POLLIN, 0};
    const int Ready = ::poll(&P, 1, int(qMax<qint64>(0, Deadline.remainingTime())));
    if (Ready < 0 && errno == EINTR)
      continue;
    if (Ready <= 0)
      break;
    char Buf[64];
    const ssize_t N = ::read(Fd, Buf, sizeof Buf);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      break;
    Line.append(Buf, int(N));
  }
  return Line;
}

// Only a program of the same user may ask, or answer.
bool SameUser(int Fd)
{
  ucred Peer{};
  socklen_t Size = sizeof Peer;
  return ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0 && Peer.uid == ::geteuid();
}

// The address of the socket file Path. A path too long for an address (a deep home folder)
// is reached through its folder, held open for the address's lifetime.
class SocketAddress
{
public:
  explicit SocketAddress(const QByteArray& Path)
  {
    FAddress.sun_family = AF_UNIX;
    QByteArray Name = Path;
    if (Path.size() >= qsizetype(sizeof FAddress.sun_path)) {
      const qsizetype Slash = Path.lastIndexOf('/');
      if (Slash < 0)
        return;
      FFolder = ::open(Slash == 0 ? "/" : Path.left(Slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (FFolder < 0)
        return;
      Name = "/proc/self/fd/" + QByteArray::number(FFolder) + Path.mid(Slash);
    }
    if (Name.isEmpty() || Name.size() >= qsizetype(sizeof FAddress.sun_path))
      return;
    std::memcpy(FAddress.sun_path, Name.constData(), size_t(Name.size()));
    FValid = true;
  }
  ~SocketAddress()
  {
    if (FFolder >= 0)
      ::close(FFolder);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool Valid() const { return FValid; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&FAddress); }
  socklen_t Size() const { return sizeof FAddress; }

private:
  sockaddr_un FAddress{};
  int FFolder = -1;
  bool FValid = false;
};

// The user's runtime folder when it is one (absolute, the user's, owner-only).
QString RuntimeFolder()
{
  const QByteArray Dir = qgetenv("XDG_RUNTIME_DIR");
  struct stat St;
  if (Dir.startsWith('/') && ::stat(Dir.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == ::geteuid() &&
      (St.st_mode & 077) == 0)
    return QFile::decodeName(Dir);
  return QString();
}

} // namespace

class InstanceGuard::TImpl
{
public:
  QString SettingsFile;
  QString LockFile;
  QString SocketFile;
  QString Text;
  int LockFd = -1;
  int ListenFd = -1;
  QSocketNotifier* Notifier = nullptr;
  bool Holding = false;

  void Serve(InstanceGuard& Guard);
  bool Listen(InstanceGuard& Guard);
  // Asks the holder to show itself: its reply, or empty when it did not answer.
  QByteArray AskHolder(int TimeoutMS) const;
};

InstanceGuard::InstanceGuard(const QString& SettingsFile) : FImpl(std::make_unique<TImpl>())
{
  // One name for the file however it is spelt: through its folder's real path.
  const QFileInfo Info(SettingsFile);
  QDir().mkpath(Info.path());
  const QString Folder = QFileInfo(Info.path()).canonicalFilePath();
  FImpl->SettingsFile = (Folder.isEmpty() ? Info.absolutePath() : Folder) + u'/' + Info.fileName();
  FImpl->LockFile = FImpl->SettingsFile + QStringLiteral(".lock");
  const QString Id = QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(FImpl->SettingsFile), QCryptographicHash::Sha256).toHex().left(16));
  const QString Runtime = RuntimeFolder();
  FImpl->SocketFile = Runtime.isEmpty() ? FImpl->SettingsFile + QStringLiteral(".sock")
                                        : Runtime + QStringLiteral("/velkaro-") + Id + QStringLiteral(".socket");
}

InstanceGuard::~InstanceGuard()
{
  TImpl& I = *FImpl;
  delete I.Notifier;
  if (I.ListenFd >= 0) {
    ::close(I.ListenFd);
    ::unlink(QFile::encodeName(I.SocketFile).constData());
  }
  if (I.LockFd >= 0) {
    if (I.Holding && ::ftruncate(I.LockFd, 0) != 0) {
      // the next holder writes its own address anyway
    }
    ::close(I.LockFd); // lets go of the lock
  }
}

QString InstanceGuard::Text() const
{
  return FImpl->Text;
}

bool InstanceGuard::TImpl::Listen(InstanceGuard& Guard)
{
  const QByteArray Path = QFile::encodeName(SocketFile);
  const SocketAddress Address(Path);
  if (!Address.Valid())
    return false;
  // A socket left by a program that died: the lock says it is nobody's now.
  ::unlink(Path.constData());
  ListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (ListenFd < 0)
    return false;
  if (::bind(ListenFd, Address.Get(), Address.Size()) != 0 || ::chmod(Path.constData(), 0600) != 0 ||
      ::listen(ListenFd, 8) != 0) {
    ::close(ListenFd);
    ListenFd = -1;
    return false;
  }
  // Later starts read where to ask from the lock file, whatever their own environment says.
  const QByteArray Note = Path + '\n' + QByteArray::number(qint64(::getpid())) + '\n';
  if (::ftruncate(LockFd, 0) != 0 || ::pwrite(LockFd, Note.constData(), size_t(Note.size()), 0) != Note.size()) {
    // a later start then finds no address and says so
  }
  Notifier = new QSocketNotifier(ListenFd, QSocketNotifier::Read);
  QObject::connect(Notifier, &QSocketNotifier::activated, [this, &Guard] { Serve(Guard); });
  return true;
}

void InstanceGuard::TImpl::Serve(InstanceGuard& Guard)
{
  for (;;) {
    const int Fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (Fd < 0)
      return;
    if (SameUser(Fd) && ReadLine(Fd, 1000) == ShowRequest) {
      // Showing may open a nested event loop (the administrator lock); no second request meanwhile.
      Notifier->setEnabled(false);
      const bool Shown = Guard.OnShowRequest && Guard.OnShowRequest();
      Notifier->setEnabled(true);
      WriteWholeDescriptor(Fd, Shown ? ShownReply : HiddenReply, true);
    }
    ::close(Fd);
  }
}

QByteArray InstanceGuard::TImpl::AskHolder(int TimeoutMS) const
{
  char Buf[512];
  const ssize_t N = ::pread(LockFd, Buf, sizeof Buf - 1, 0);
  if (N <= 0)
    return QByteArray();
  const QByteArray Path = QByteArray(Buf, int(N)).split('\n').value(0);
  const SocketAddress Address(Path);
  if (!Address.Valid())
    return QByteArray();
  const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0)
    return QByteArray();
  QByteArray Reply;
  if (::connect(Fd, Address.Get(), Address.Size()) == 0 && SameUser(Fd) && WriteWholeDescriptor(Fd, ShowRequest, true))
    Reply = ReadLine(Fd, TimeoutMS);
  ::close(Fd);
  return Reply;
}

InstanceGuard::TOutcome InstanceGuard::Acquire(int TimeoutMS)
{
  TImpl& I = *FImpl;
  const QByteArray Lock = QFile::encodeName(I.LockFile);
  I.LockFd = ::open(Lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (I.LockFd < 0) {
    // A settings folder that cannot take the lock must not keep the user from the program.
    I.Text = QStringLiteral("cannot lock ") + I.LockFile + QStringLiteral(": ") +
             QString::fromLocal8Bit(strerror(errno)) + QStringLiteral("; a second copy of the program is not detected");
    return TOutcome::First;
  }
  QDeadlineTimer Deadline(TimeoutMS);
  for (;;) {
    if (::flock(I.LockFd, LOCK_EX | LOCK_NB) == 0) {
      I.Holding = true;
      I.Text = I.Listen(*this)
                   ? QStringLiteral("settings file ") + I.SettingsFile + QStringLiteral(" taken")
                   : QStringLiteral("settings file ") + I.SettingsFile +
                         QStringLiteral(" taken; later starts cannot reach this program (") + I.SocketFile + u')';
      return TOutcome::First;
    }
    // Once it answers, the holder may still need time to show itself (a prompt of the lock).
    const QByteArray Reply = I.AskHolder(qMax(30000, int(Deadline.remainingTime())));
    if (Reply == ShownReply || Reply == HiddenReply) {
      I.Text = QStringLiteral("Velkaro is already running on ") + I.SettingsFile +
               (Reply == ShownReply ? QStringLiteral("; its window was shown.")
                                    : QStringLiteral("; it was asked to show its window."));
      return TOutcome::HandedOver;
    }
    if (Deadline.hasExpired()) {
      char Buf[512];
      const ssize_t N = ::pread(I.LockFd, Buf, sizeof Buf - 1, 0);
      const QByteArray Pid = N > 0 ? QByteArray(Buf, int(N)).split('\n').value(1) : QByteArray();
      I.Text = QStringLiteral("Velkaro is already running on ") + I.SettingsFile +
               (Pid.isEmpty() ? QString() : QStringLiteral(" (process ") + QString::fromLatin1(Pid) + u')') +
               QStringLiteral(" and does not answer; this start ends, so that the settings are not overwritten.");
      return TOutcome::Failed;
    }
    ::usleep(100 * 1000);
  }
}
