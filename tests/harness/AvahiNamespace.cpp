/*
 * Runs a real avahi-daemon apart from the host's, with its own system bus, /run and network
 * namespace. Start builds these layers in order, each relying on the ones before, and stops at the
 * first that fails with the reason in FError. Publish needs a successful Start and waits until the
 * service can be browsed. What a failed Start has already made stays until the destructor takes it
 * down.
 */
#include "harness/AvahiNamespace.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <unistd.h>

#include "harness/MountNamespace.h"
#include "harness/PrivateBus.h"
#include "platform/ProcessRunner.h"

namespace {

bool WriteFile(const QString& Path, const QByteArray& Text)
{
  QFile F(Path);
  return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size();
}

// The sbin folders are searched as well, since an ordinary user's PATH often lacks them.
bool Installed(const char* Tool)
{
  return !QStandardPaths::findExecutable(Tool).isEmpty() ||
         !QStandardPaths::findExecutable(Tool, {"/usr/sbin", "/sbin"}).isEmpty();
}

} // namespace

// Ten hex digits of a fresh UUID keep host names of parallel runs apart.
AvahiNamespace::AvahiNamespace() : FHost("velkaro-" + QUuid::createUuid().toString(QUuid::Id128).left(10))
{
}

AvahiNamespace::~AvahiNamespace()
{
  FPublish.reset();
  FDaemon.reset();
  // The name is set only once "ip netns add" has succeeded, so nothing is deleted after an earlier
  // failure. This must come after the daemon has gone and before FMounts is released, because the
  // namespace's handle lives in the private /run.
  if (!FNetNamespace.isEmpty())
    Processes().Run("ip", {"netns", "del", FNetNamespace}, 10000);
  FMounts.reset();
  FNoWarning.reset();
  FSystemBus.reset();
  FBus.reset();
}

bool AvahiNamespace::Start()
{
  for (const char* Tool : {"avahi-daemon", "avahi-publish", "avahi-browse", "ip"})
    if (!Installed(Tool)) {
      FError = QString("%1 is not installed").arg(Tool);
      return false;
    }
  // The daemon is limited to loopback, and the private bus is how clients reach it. The nsswitch
  // line sends host lookups to the files first and then to multicast DNS, where "not found" ends
  // the search.
  if (!WriteFile(FDir.filePath("avahi.conf"), QString("[server]\n"
                                                      "host-name=%1\n"
                                                      "use-ipv4=yes\n"
                                                      "use-ipv6=no\n"
                                                      "allow-interfaces=lo\n"
                                                      "enable-dbus=yes\n"
                                                      "[wide-area]\n"
                                                      "enable-wide-area=no\n"
                                                      "[publish]\n"
                                                      "publish-workstation=no\n"
                                                      "publish-hinfo=no\n")
                                                  .arg(FHost)
                                                  .toUtf8()) ||
      !WriteFile(FDir.filePath("nsswitch.conf"), "hosts: files mdns4_minimal [NOTFOUND=return]\n") ||
      !QDir().mkpath(FDir.filePath("run"))) {
    FError = "cannot write the daemon's files";
    return false;
  }

  FBus = std::make_unique<PrivateBus>(PrivateBus::Flavour::System);
  if (FBus->Address().isEmpty()) {
    FError = "no private system bus: " + FBus->Error();
    return false;
  }
  FSystemBus = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", FBus->Address().toUtf8());
  FNoWarning = std::make_unique<ScopedEnv>("AVAHI_COMPAT_NOWARN", "1");

  // A /run of our own: the daemon's socket and pid file and the network namespace's
  // handle stay in our mount namespace, apart from any other daemon, and go with it.
  FMounts = std::make_unique<PrivateMountNamespace>();
  // The order matters: once the private folder is bound over /run, the avahi-daemon folder is
  // created inside it and not in the system's /run.
  if (!FMounts->Active() || !FMounts->Error().isEmpty() || !FMounts->Bind(FDir.filePath("run"), "/run") ||
      !QDir().mkpath("/run/avahi-daemon") || !FMounts->Bind(FDir.filePath("nsswitch.conf"), "/etc/nsswitch.conf")) {
    FError = "private mount namespace: " + FMounts->Error();
    return false;
  }

  // The process id keeps test programs running side by side from choosing the same name.
  const QString Name = "velkaro-av-" + QString::number(::getpid());
  if (!Processes().Run("ip", {"netns", "add", Name}, 10000).Success()) {
    FError = "ip netns cannot make a namespace here";
    return false;
  }
  FNetNamespace = Name;
  // A new network namespace starts with its loopback down, and loopback does not have multicast on
  // by default, which mDNS needs.
  if (!Processes().Run("ip", {"netns", "exec", Name, "ip", "link", "set", "lo", "up"}, 10000).Success() ||
      !Processes().Run("ip", {"netns", "exec", Name, "ip", "link", "set", "lo", "multicast", "on"}, 10000).Success()) {
    FError = "the namespace's loopback does not come up";
    return false;
  }
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("DBUS_SYSTEM_BUS_ADDRESS", FBus->Address());
  // "ip netns exec" puts the daemon into the new network. It keeps its user and skips the chroot,
  // so the paths bound above stay visible to it.
  FDaemon = std::make_unique<BackgroundProcess>("ip",
                                                QStringList{"netns", "exec", Name, "avahi-daemon", "-f",
                                                            FDir.filePath("avahi.conf"), "--no-drop-root",
                                                            "--no-chroot", "--no-rlimits"},
                                                Env);
  if (!FDaemon->Started()) {
    FError = "avahi-daemon did not start";
    return false;
  }
  FDaemon->Process().setStandardErrorFile(QProcess::nullDevice());
  BusConnection C(FBus->Address());
  // A started process is not yet a ready one; clients can use the daemon only once it owns its bus
  // name.
  if (!PumpUntil([&]() { return C.Bus.interface()->isServiceRegistered("org.freedesktop.Avahi").value(); }, 10000)) {
    FError = "avahi-daemon did not come up on the bus";
    return false;
  }
  return true;
}

bool AvahiNamespace::Publish(const QString& Name, const QString& Type, quint16 Port)
{
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("DBUS_SYSTEM_BUS_ADDRESS", FBus->Address());
  // The publisher is kept as a member because avahi-publish withdraws the service when it ends. It
  // runs outside the network namespace, as it only talks to the daemon over the bus.
  FPublish =
      std::make_unique<BackgroundProcess>("avahi-publish", QStringList{"-s", Name, Type, QString::number(Port)}, Env);
  if (!FPublish->Started()) {
    FError = "avahi-publish did not start";
    return false;
  }
  // Published once the daemon lists it (the name is probed first).
  QString Listed = Name;
  // The parsable output writes a blank as a backslash and its decimal code, so "My Disk" is listed
  // as "My\032Disk".
  Listed.replace(' ', "\\032");
  if (!PumpUntil(
          [&]() {
            return Processes()
                .Run("avahi-browse", {"--parsable", "--terminate", "--no-db-lookup", Type}, 5000)
                .Output.contains(Listed);
          },
          10000)) {
    FError = "avahi-publish's service did not show up";
    return false;
  }
  return true;
}
