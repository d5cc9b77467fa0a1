/*
 * Keeps an open descriptor of the calling thread's network namespace, unshares into a new one and
 * goes back through the descriptor at the end. Links are set up by the ip program, a child that
 * inherits the new namespace. Both calls act on the calling thread alone, so the object has to be
 * destroyed on the thread that made it.
 */
#include "harness/NetNamespace.h"

#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

PrivateNetNamespace::PrivateNetNamespace()
{
  FOriginal = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (FOriginal < 0) {
    FError = QStringLiteral("cannot open the network namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    FError = QStringLiteral("unshare(CLONE_NEWNET): ") + QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  FActive = true;
  Ip({QStringLiteral("link set lo up")});
}

PrivateNetNamespace::~PrivateNetNamespace()
{
  if (FActive)
    ::setns(FOriginal, CLONE_NEWNET);
  if (FOriginal >= 0)
    ::close(FOriginal);
}

bool PrivateNetNamespace::Ip(const QStringList& Commands)
{
  if (!FActive)
    return false;
  QProcess P;
  P.setProcessChannelMode(QProcess::MergedChannels);
  P.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
  if (!P.waitForStarted(10000)) {
    FError = QStringLiteral("ip cannot be started");
    return false;
  }
  // ip takes one command per line from standard input, and closing the channel gives it the end of
  // input it waits for.
  P.write((Commands.join(u'\n') + u'\n').toUtf8());
  P.closeWriteChannel();
  if (!P.waitForFinished(10000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0) {
    FError = QStringLiteral("ip -batch: ") + QString::fromLocal8Bit(P.readAll()).trimmed();
    return false;
  }
  return true;
}

bool PrivateNetNamespace::AddLinkThatIsUp()
{
  return Ip({QStringLiteral("link add vlkn0 type veth peer name vlkn1"), QStringLiteral("link set vlkn0 up"),
             QStringLiteral("link set vlkn1 up"), QStringLiteral("addr add 192.0.2.1/24 dev vlkn0")});
}
