/*
 * Moves the calling thread into its own mount namespace, where binds and a tmpfs can cover the
 * machine's paths. Bind and MediaFolder record each target they mount over, and the destructor
 * detaches these and returns to the first namespace. A namespace belongs to a thread, so the
 * object must go on the thread that made it. The first error stays and makes later calls fail.
 */
#include "harness/MountNamespace.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

PrivateMountNamespace::PrivateMountNamespace()
{
  // /proc/self would name the main thread, whose namespace may differ from this one's.
  FOriginal = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (FOriginal < 0) {
    FError = QStringLiteral("cannot open the mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    FError = QStringLiteral("unshare(CLONE_NEWNS): ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  // Set before the next mount, so that the destructor still goes back when that mount fails.
  FActive = true;
  // Nothing done here may leak back into the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    FError = QStringLiteral("making / private: ") + QString::fromLocal8Bit(std::strerror(errno));
}

PrivateMountNamespace::~PrivateMountNamespace()
{
  // Threads started meanwhile share this thread's file-system state, and then the
  // kernel refuses the way back: the binds come off in any case, so the namespace
  // left behind shows what the machine shows.
  for (auto T = FBound.crbegin(); T != FBound.crend(); ++T)
    ::umount2(T->constData(), MNT_DETACH);
  if (FActive)
    ::setns(FOriginal, CLONE_NEWNS);
  if (FOriginal >= 0)
    ::close(FOriginal);
}

bool PrivateMountNamespace::Bind(const QString& Source, const QString& Target)
{
  if (!FActive || !FError.isEmpty())
    return false;
  if (::mount(QFile::encodeName(Source).constData(), QFile::encodeName(Target).constData(), nullptr, MS_BIND,
              nullptr) != 0) {
    FError = QStringLiteral("bind %1 over %2: %3").arg(Source, Target, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  // Kept in mount order and undone backwards, so a bind below /media comes off before the tmpfs.
  FBound.push_back(QFile::encodeName(Target));
  return true;
}

QString PrivateMountNamespace::MediaFolder(const QString& Name)
{
  if (!FActive || !FError.isEmpty())
    return QString();
  // The tmpfs is mounted once, on the first call; asking for the same name again just returns the
  // same path.
  if (!FMedia) {
    if (::mount("velkaro-media", "/media", "tmpfs", 0, "size=1m,mode=0755") != 0) {
      FError = QStringLiteral("tmpfs over /media: ") + QString::fromLocal8Bit(std::strerror(errno));
      return QString();
    }
    FBound.push_back("/media");
    FMedia = true;
  }
  const QString Path = QStringLiteral("/media/") + Name;
  if (::mkdir(QFile::encodeName(Path).constData(), 0755) != 0 && errno != EEXIST) {
    FError = Path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
  }
  return Path;
}
