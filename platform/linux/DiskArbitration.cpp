/*
 * Resolves disk names through sysfs and unmounts or ejects disks, reporting each outcome later
 * through a callback. An unmount asks UDisks2 for its object list, picks the mounted file systems
 * of the disk and unmounts them one after the other. With no bus, no service or a disk the service
 * does not list, it uses the mount table and umount2 on a separate thread instead. Both ways share
 * a CompletionPoster, made at the start of the request, so the callback runs on the thread that
 * made it. D-Bus error names and errno values are mapped to the same DAReturn codes.
 */
#include "platform/linux/DiskArbitrationLinux.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"

namespace {

const QString UDisksService = QStringLiteral("org.freedesktop.UDisks2");

// Not owned: storing another pointer deletes nothing, so whoever installs an object must keep it
// alive while Disks() can hand it out.
std::atomic<DiskArbitration*> TheArbitration{nullptr};

// An unreadable file and an empty one both give an empty string, which callers take as no value.
// The trim removes the newline that ends a sysfs attribute; with it, "1" would not compare equal.
QString ReadSmallFile(const QString& Path)
{
  QFile F(Path);
  if (!F.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(F.read(4096)).trimmed();
}

// A kernel disk name never holds a slash and is never "." or ".."; anything else
// must not be spliced into a /sys path.
bool PlainDiskName(const QString& Name)
{
  // The first character must be a letter or digit and the set has no slash, so "sda1" and "dm-0"
  // pass while "", "." and "a/b" fail. "a..b" fits the pattern and is turned away by the second
  // test.
  static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.:+-]*$"));
  return Plain.match(Name).hasMatch() && !Name.contains(QStringLiteral(".."));
}

} // namespace

// Runs Done on the event loop of the thread that is current now.
class LinuxDiskArbitration::CompletionPoster
{
public:
  // The context object belongs to the thread that runs this constructor, and that decides where
  // Done will run. A poster serves one Post, because the posted lambda gets rid of the context.
  CompletionPoster() : FContext(new QObject) {}
  void Post(DiskArbitration::Completion Done, QString Disk, std::optional<DADissenter> Dissenter)
  {
    QObject* Ctx = FContext;
    // The queued connection carries the call from the worker thread to the context's thread. It
    // also delays a Post made on that same thread, so Done does not run inside the Unmount or
    // Eject call that was given it.
    QMetaObject::invokeMethod(
        Ctx,
        [Ctx, Done = std::move(Done), Disk = std::move(Disk), Dissenter = std::move(Dissenter)]() {
          // A null dissenter means success. Otherwise the pointer refers to the lambda's own copy
          // and is valid only while Done runs.
          if (Done)
            Done(Disk, Dissenter ? &*Dissenter : nullptr);
          Ctx->deleteLater();
        },
        Qt::QueuedConnection);
  }

private:
  // Deleted by the posted lambda on its own thread, not by this class, whose last reference may be
  // dropped on the worker thread.
  QObject* FContext;
};

LinuxDiskArbitration::LinuxDiskArbitration(const QDBusConnection& SystemBus, const QString& SysRoot,
                                           const QString& DevRoot)
    : FBus(SystemBus), FSys(SysRoot), FDev(DevRoot)
{
}

QString LinuxDiskArbitration::BlockDir(const QString& Disk) const
{
  return FSys + QStringLiteral("/class/block/") + Disk;
}

// Tries the device node first and the sysfs name second. The node's number leads to a link under
// dev/block whose real folder carries the kernel's name: a by-label link to the node 8:17 is
// looked up as /sys/dev/block/8:17, which ends in a folder such as sdb1.
std::optional<QString> LinuxDiskArbitration::DiskFromBSDName(const QString& BSDName)
{
  // Slashes are allowed here, since by-label/y is a valid name, so ".." is refused to keep the
  // joined path from climbing out of FDev.
  if (BSDName.isEmpty() || BSDName.contains(QStringLiteral("..")))
    return std::nullopt;
  // A device node (also /dev/mapper/x or /dev/disk/by-label/y) names its disk by number.
  struct stat St;
  const QByteArray Node = QFile::encodeName(FDev + u'/' + BSDName);
  // stat follows links, so an alias is judged by the node it points to. Anything but a block
  // device falls through to the name lookup.
  if (::stat(Node.constData(), &St) == 0 && S_ISBLK(St.st_mode)) {
    const QString ByNumber =
        QStringLiteral("%1/dev/block/%2:%3").arg(FSys).arg(major(St.st_rdev)).arg(minor(St.st_rdev));
    const QString Real = QFileInfo(ByNumber).canonicalFilePath();
    if (!Real.isEmpty())
      return QFileInfo(Real).fileName();
  }
  // Reached when there is no such node or its number has no entry in sysfs. Only then is the text
  // itself taken as a kernel name.
  if (PlainDiskName(BSDName) && QFileInfo::exists(BlockDir(BSDName)))
    return BSDName;
  return std::nullopt;
}

std::optional<QString> LinuxDiskArbitration::WholeDisk(const QString& Disk)
{
  if (!PlainDiskName(Disk) || !QFileInfo::exists(BlockDir(Disk)))
    return std::nullopt;
  // sysfs puts this attribute in the folders of partitions, so sda returns here and sda1 goes on
  // to its parent.
  if (!QFileInfo::exists(BlockDir(Disk) + QStringLiteral("/partition")))
    return Disk;
  // A partition's sysfs folder sits inside its disk's folder.
  const QString Real = QFileInfo(BlockDir(Disk)).canonicalFilePath();
  if (Real.isEmpty())
    return std::nullopt;
  // For a real path ending in block/sda/sda1, path() cuts off sda1 and fileName() then gives sda.
  return QFileInfo(QFileInfo(Real).path()).fileName();
}

// The flag sits in the whole disk's folder, so sdb1 is answered from sdb/removable. An unknown
// disk or an unreadable flag gives nothing, which keeps "not known" apart from "not removable".
std::optional<bool> LinuxDiskArbitration::MediaRemovable(const QString& Disk)
{
  const std::optional<QString> Whole = WholeDisk(Disk);
  if (!Whole)
    return std::nullopt;
  const QString Flag = ReadSmallFile(BlockDir(*Whole) + QStringLiteral("/removable"));
  if (Flag.isEmpty())
    return std::nullopt;
  return Flag == QLatin1String("1");
}

// Collects "major:minor" strings, the form that UnmountDirectly compares with the mount table.
// With Whole, a partition is first traced to its disk: sdb1 on a disk 8:16 with two partitions
// gives 8:16, 8:17 and 8:18. An empty list means that no number could be read.
QStringList LinuxDiskArbitration::DeviceNumbersOf(const QString& Disk, bool Whole)
{
  QStringList Numbers;
  const std::optional<QString> WholeName = Whole ? WholeDisk(Disk) : std::optional<QString>(Disk);
  if (!WholeName)
    return Numbers;
  const QString Own = ReadSmallFile(BlockDir(*WholeName) + QStringLiteral("/dev"));
  if (!Own.isEmpty())
    Numbers << Own;
  if (Whole) {
    // The class/block entry is a link, so the real folder is listed. Its subfolders include
    // others, such as queue, and the partition attribute picks out the right ones.
    const QDir Dir(QFileInfo(BlockDir(*WholeName)).canonicalFilePath());
    for (const QString& Sub : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QFileInfo::exists(Dir.filePath(Sub) + QStringLiteral("/partition"))) {
        const QString N = ReadSmallFile(Dir.filePath(Sub) + QStringLiteral("/dev"));
        if (!N.isEmpty())
          Numbers << N;
      }
  }
  return Numbers;
}

quint32 LinuxDiskArbitration::StatusFromErrno(int Error)
{
  switch (Error) {
  case 0:
    return DAReturn::Success;
  case EBUSY:
    return DAReturn::Busy;
  case EPERM:
    return DAReturn::NotPrivileged;
  case EACCES:
    return DAReturn::NotPermitted;
  // umount2 gives EINVAL for a target that is not a mount point.
  case EINVAL:
    return DAReturn::NotMounted;
  case ENOENT:
    return DAReturn::NotFound;
  case ENOMEM:
    return DAReturn::NoResources;
  case EROFS:
    return DAReturn::NotWritable;
  default:
    return DAReturn::Error;
  }
}

// Asks the service what is mounted and passes the result to UnmountThroughService, or turns to
// UnmountDirectly when the service cannot help. The reply handler uses this object, which must
// therefore outlive the pending call.
void LinuxDiskArbitration::Unmount(const QString& Disk, DAUnmountOption Options, Completion Done)
{
  // Made here, on the caller's thread. Made inside the worker, it would post to a thread without
  // an event loop and Done would never run.
  auto Poster = std::make_shared<CompletionPoster>();
  if (!FBus.isConnected()) {
    UnmountDirectly(Disk, Options, std::move(Done), Poster);
    return;
  }
  // The disk service unmounts on the user's behalf, as the desktop does; a normal user
  // may not unmount a desktop-mounted stick himself.
  QDBusMessage List = QDBusMessage::createMethodCall(UDisksService, QStringLiteral("/org/freedesktop/UDisks2"),
                                                     QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                     QStringLiteral("GetManagedObjects"));
  // A timeout also arrives as an error reply. Its name is none that StatusFromDBusError knows, so
  // it is reported as DAReturn::Error and does not lead to a direct unmount.
  auto* Watch = new QDBusPendingCallWatcher(FBus.asyncCall(List, 25000));
  QObject::connect(
      Watch, &QDBusPendingCallWatcher::finished,
      [this, Disk, Options, Poster, Done = std::move(Done)](QDBusPendingCallWatcher* W) mutable {
        // Deleted later because the watcher is still emitting its signal while this handler runs.
        W->deleteLater();
        const QDBusMessage Reply = W->reply();
        if (Reply.type() == QDBusMessage::ErrorMessage) {
          // Without the service the volumes come off as before (which needs root).
          if (StatusFromDBusError(Reply.errorName()) == DAReturn::Unsupported)
            UnmountDirectly(Disk, Options, std::move(Done), Poster);
          else
            Poster->Post(std::move(Done), Disk,
                         DADissenter{StatusFromDBusError(Reply.errorName()), Reply.errorMessage()});
          return;
        }
        // Nothing and an empty list differ: nothing means the service has no object for the disk,
        // while an empty list means a known disk without mounted file systems.
        const std::optional<QStringList> Mounted =
            Reply.arguments().isEmpty()
                ? std::nullopt
                : MountedFilesystems(Reply.arguments().constFirst(), Disk,
                                     Options == DAUnmountOption::Whole || Options == DAUnmountOption::WholeForce);
        if (!Mounted) {
          // A disk the service does not know (or hides): unmounted directly.
          UnmountDirectly(Disk, Options, std::move(Done), Poster);
          return;
        }
        const bool Whole = Options == DAUnmountOption::Whole || Options == DAUnmountOption::WholeForce;
        // For a single volume, having nothing mounted is a refusal. For a whole disk it is the
        // state asked for, and UnmountThroughService turns the empty list into success.
        if (Mounted->isEmpty() && !Whole) {
          Poster->Post(std::move(Done), Disk, DADissenter{DAReturn::NotMounted, QStringLiteral("not mounted")});
          return;
        }
        const bool Force = Options == DAUnmountOption::Force || Options == DAUnmountOption::WholeForce;
        UnmountThroughService(FBus, Disk, *Mounted, Force, std::move(Done), Poster);
      });
}

// Every path in Paths gets a Filesystem.Unmount, one after the other; the first refusal ends it.
void LinuxDiskArbitration::UnmountThroughService(QDBusConnection Bus, const QString& Disk, QStringList Paths,
                                                 bool Force, Completion Done,
                                                 const std::shared_ptr<CompletionPoster>& Poster)
{
  // The end of the chain. Each round takes one path off, so two file systems need three calls of
  // this method: two that unmount and a last one that posts success.
  if (Paths.isEmpty()) {
    Poster->Post(std::move(Done), Disk, std::nullopt);
    return;
  }
  const QString Path = Paths.takeFirst();
  QDBusMessage Call = QDBusMessage::createMethodCall(
      UDisksService, Path, QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"));
  QVariantMap Options;
  if (Force)
    Options.insert(QStringLiteral("force"), true);
  Call << Options;
  // Long enough for the user to answer an authentication prompt.
  auto* Watch = new QDBusPendingCallWatcher(Bus.asyncCall(Call, 120000));
  // The handler holds copies of all it needs and no pointer to the arbitration object, so a
  // running chain does not depend on that object.
  QObject::connect(Watch, &QDBusPendingCallWatcher::finished,
                   [Bus, Disk, Paths, Force, Poster, Done = std::move(Done)](QDBusPendingCallWatcher* W) mutable {
                     W->deleteLater();
                     const QDBusMessage Reply = W->reply();
                     // A volume that went away meanwhile is no refusal.
                     if (Reply.type() == QDBusMessage::ErrorMessage &&
                         StatusFromDBusError(Reply.errorName()) != DAReturn::NotMounted) {
                       // The remaining paths are dropped and nothing is mounted again. If the
                       // second of three volumes is busy, the first stays unmounted and the third
                       // is not asked.
                       Poster->Post(std::move(Done), Disk,
                                    DADissenter{StatusFromDBusError(Reply.errorName()), Reply.errorMessage()});
                       return;
                     }
                     UnmountThroughService(Bus, Disk, Paths, Force, std::move(Done), Poster);
                   });
}

namespace {

// A D-Bus value that may still be in its marshalled form.
QDBusObjectPath PathValue(const QVariant& V)
{
  if (V.canConvert<QDBusObjectPath>() && V.userType() == qMetaTypeId<QDBusObjectPath>())
    return qvariant_cast<QDBusObjectPath>(V);
  if (V.userType() == qMetaTypeId<QDBusArgument>()) {
    QDBusObjectPath P;
    qvariant_cast<QDBusArgument>(V) >> P;
    return P;
  }
  // An absent property comes as an invalid variant and ends here; MountedFilesystems reads the
  // empty path as no partition table.
  return QDBusObjectPath();
}

bool HasMountPoints(const QVariant& V)
{
  if (V.userType() != qMetaTypeId<QDBusArgument>())
    return !V.toList().isEmpty();
  const QDBusArgument A = qvariant_cast<QDBusArgument>(V);
  if (A.currentType() != QDBusArgument::ArrayType)
    return false;
  A.beginArray();
  // Taken before the loop, because atEnd() is true once the elements are read. The loop reads them
  // just to bring the cursor to the array's end.
  const bool Any = !A.atEnd();
  while (!A.atEnd()) {
    QByteArray Point;
    A >> Point;
  }
  A.endArray();
  return Any;
}

} // namespace

// Reads a map of object path to interfaces to properties. Everything is gathered first and
// searched afterwards, because the volumes that belong together can be picked only once the table
// of Disk is known, and it may come late in the reply.
std::optional<QStringList> LinuxDiskArbitration::MountedFilesystems(const QVariant& ManagedObjects, const QString& Disk,
                                                                    bool Whole)
{
  // Any other value is treated like an unknown disk, which sends Unmount to the direct way.
  if (ManagedObjects.userType() != qMetaTypeId<QDBusArgument>())
    return std::nullopt;
  struct Object
  {
    QString Table; // the whole disk's object, for a partition
    bool Mounted = false;
  };
  QMap<QString, Object> Objects;
  const QDBusArgument A = qvariant_cast<QDBusArgument>(ManagedObjects);
  A.beginMap();
  while (!A.atEnd()) {
    A.beginMapEntry();
    QDBusObjectPath Path;
    A >> Path;
    Object O;
    // The reply also holds objects that are no block devices, such as drives; they are read to
    // move the cursor on but not kept.
    bool Block = false;
    A.beginMap();
    while (!A.atEnd()) {
      A.beginMapEntry();
      QString Interface;
      QVariantMap Properties;
      A >> Interface >> Properties;
      A.endMapEntry();
      // One object can have several of these interfaces. A formatted partition has all three, so O
      // is filled over several rounds.
      if (Interface == QLatin1String("org.freedesktop.UDisks2.Block"))
        Block = true;
      else if (Interface == QLatin1String("org.freedesktop.UDisks2.Partition"))
        O.Table = PathValue(Properties.value(QStringLiteral("Table"))).path();
      else if (Interface == QLatin1String("org.freedesktop.UDisks2.Filesystem"))
        O.Mounted = HasMountPoints(Properties.value(QStringLiteral("MountPoints")));
    }
    A.endMap();
    A.endMapEntry();
    if (Block)
      Objects.insert(Path.path(), O);
  }
  A.endMap();

  const QString Own = UDisksBlockPath(Disk);
  const auto It = Objects.constFind(Own);
  if (It == Objects.cend())
    return std::nullopt;
  QStringList Mounted;
  if (!Whole) {
    if (It->Mounted)
      Mounted << Own;
    return Mounted;
  }
  // For sdb1 the table is the object of sdb, so the loop finds sdb1, sdb2 and any other mounted
  // sibling. For sdb itself there is no table and its own path serves. D-Bus has no empty object
  // path, so "/" stands for none.
  const QString WholeDisk = It->Table.isEmpty() || It->Table == QLatin1String("/") ? Own : It->Table;
  // The key test catches a file system placed straight on the disk, without partitions.
  for (auto O = Objects.cbegin(); O != Objects.cend(); ++O)
    if (O->Mounted && (O.key() == WholeDisk || O->Table == WholeDisk))
      Mounted << O.key();
  return Mounted;
}

// Reads the device numbers on the calling thread and leaves the unmounts to a detached one, which
// holds copies and no pointer to this object. Matching by number also finds a disk that is mounted
// in several places or through an alias of its node.
void LinuxDiskArbitration::UnmountDirectly(const QString& Disk, DAUnmountOption Options, Completion Done,
                                           const std::shared_ptr<CompletionPoster>& Poster)
{
  const bool Whole = Options == DAUnmountOption::Whole || Options == DAUnmountOption::WholeForce;
  const bool Force = Options == DAUnmountOption::Force || Options == DAUnmountOption::WholeForce;
  const QStringList Numbers = DeviceNumbersOf(Disk, Whole);
  // A known disk that is not mounted still has numbers and gets its answer further down, as
  // NotMounted or success.
  if (Numbers.isEmpty()) {
    Poster->Post(std::move(Done), Disk, DADissenter{DAReturn::BadArgument, QStringLiteral("no such disk")});
    return;
  }
  // Flushing a stick can take a while: the unmounts run beside the event loop.
  std::thread([Poster, Done = std::move(Done), Disk, Numbers, Whole, Force]() mutable {
    QList<MountEntry> Targets;
    for (const MountEntry& E : Mounts().Read())
      if (Numbers.contains(E.DeviceNumber))
        Targets.prepend(E); // the newest mounts go first, so stacked mounts come off in order
    if (Targets.isEmpty()) {
      if (Whole)
        Poster->Post(std::move(Done), Disk, std::nullopt);
      else
        Poster->Post(std::move(Done), Disk, DADissenter{DAReturn::NotMounted, QStringLiteral("not mounted")});
      return;
    }
    for (const MountEntry& E : Targets) {
      int Error = 0;
      // umount2 needs privileges that a normal user lacks, while fusermount3 lets him take off his
      // own FUSE mounts. The helper gives no errno, so each failure counts as busy, and Force has
      // no effect on this branch.
      if (::geteuid() != 0 && E.KernelFSType.startsWith(QLatin1String("fuse"))) {
        if (!Processes().Run(QStringLiteral("fusermount3"), {QStringLiteral("-u"), E.MountPoint}, 30000).Success())
          Error = EBUSY;
      } else if (::umount2(QFile::encodeName(E.MountPoint).constData(), Force ? MNT_FORCE : 0) != 0) {
        // Copied at once, before a later library call can overwrite errno.
        Error = errno;
      }
      // A mount that went away meanwhile is no refusal.
      if (Error != 0 && Error != EINVAL) {
        Poster->Post(std::move(Done), Disk,
                     DADissenter{StatusFromErrno(Error),
                                 E.MountPoint + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(Error))});
        return;
      }
    }
    Poster->Post(std::move(Done), Disk, std::nullopt);
  }).detach();
}

// Characters other than ASCII letters and digits become an underscore and two hex digits, so dm-0
// gives dm_2d0. The underscore is escaped too: "a_2d" becomes "a_5f2d" and cannot be mistaken for
// "a-", which becomes "a_2d".
QString LinuxDiskArbitration::UDisksBlockPath(const QString& Disk)
{
  QString Escaped;
  for (const QChar C : Disk) {
    const ushort U = C.unicode();
    if ((U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || (U >= '0' && U <= '9'))
      Escaped += C;
    else
      Escaped += QStringLiteral("_%1").arg(U & 0xFF, 2, 16, QLatin1Char('0'));
  }
  return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + Escaped;
}

// Errors of UDisks2 are told apart by their last part, those of the bus by the full name.
// Unsupported carries extra weight: Unmount answers it with a direct unmount when the object list
// fails, so moving a name into or out of that group changes which way is taken.
quint32 LinuxDiskArbitration::StatusFromDBusError(const QString& ErrorName)
{
  const QString Last = ErrorName.section(u'.', -1);
  if (ErrorName.startsWith(QLatin1String("org.freedesktop.UDisks2.Error."))) {
    if (Last == QLatin1String("DeviceBusy"))
      return DAReturn::Busy;
    // The prefix also covers NotAuthorizedCanObtain and NotAuthorizedDismissed.
    if (Last.startsWith(QLatin1String("NotAuthorized")))
      return DAReturn::NotPrivileged;
    if (Last == QLatin1String("NotMounted"))
      return DAReturn::NotMounted;
    if (Last == QLatin1String("AlreadyUnmounting"))
      return DAReturn::Busy;
    if (Last == QLatin1String("MountedByOtherUser") || Last == QLatin1String("OptionNotPermitted"))
      return DAReturn::NotPermitted;
    if (Last == QLatin1String("NotSupported"))
      return DAReturn::Unsupported;
    return DAReturn::Error;
  }
  // Eject builds the object path from the disk's name, so a disk the service does not know can
  // show up as a missing object or interface.
  if (ErrorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
    return DAReturn::BadArgument;
  if (ErrorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
    return DAReturn::NotPermitted;
  // No service, no bus, or a service that cannot start: ejecting is not available here.
  if (ErrorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
      ErrorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
      ErrorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
    return DAReturn::Unsupported;
  return DAReturn::Error;
}

// Makes two calls in turn: one reads which drive is behind the block device, the other ejects that
// drive. A partition therefore ejects its whole drive. Nothing is unmounted here, and unlike
// Unmount there is no way around a missing service.
void LinuxDiskArbitration::Eject(const QString& Disk, Completion Done)
{
  auto Poster = std::make_shared<CompletionPoster>();
  if (!FBus.isConnected()) {
    Poster->Post(std::move(Done), Disk, DADissenter{DAReturn::Unsupported, QStringLiteral("no system bus")});
    return;
  }
  // Done is passed in, not captured, because it moves from this method to the first handler and
  // from there to the second.
  auto Fail = [Poster, Disk](Completion& D, const QDBusError& E) {
    Poster->Post(std::move(D), Disk, DADissenter{StatusFromDBusError(E.name()), E.message()});
  };
  QDBusMessage Get = QDBusMessage::createMethodCall(
      UDisksService, UDisksBlockPath(Disk), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  Get << QStringLiteral("org.freedesktop.UDisks2.Block") << QStringLiteral("Drive");
  auto* Watch = new QDBusPendingCallWatcher(FBus.asyncCall(Get, 25000));
  QDBusConnection Bus = FBus;
  QObject::connect(Watch, &QDBusPendingCallWatcher::finished,
                   [Bus, Poster, Disk, Fail, Done = std::move(Done)](QDBusPendingCallWatcher* W) mutable {
                     W->deleteLater();
                     QDBusPendingReply<QDBusVariant> Reply = *W;
                     if (Reply.isError()) {
                       Fail(Done, Reply.error());
                       return;
                     }
                     const QDBusObjectPath Drive = qvariant_cast<QDBusObjectPath>(Reply.value().variant());
                     // A block device without a drive, such as a loop device, has "/" here.
                     if (Drive.path().isEmpty() || Drive.path() == QLatin1String("/")) {
                       Poster->Post(std::move(Done), Disk,
                                    DADissenter{DAReturn::BadArgument, QStringLiteral("no drive behind this disk")});
                       return;
                     }
                     QDBusMessage Eject = QDBusMessage::createMethodCall(
                         UDisksService, Drive.path(), QStringLiteral("org.freedesktop.UDisks2.Drive"),
                         QStringLiteral("Eject"));
                     // The method expects a map of options, so an empty one must be sent for the
                     // signature to match.
                     Eject << QVariantMap();
                     auto* W2 = new QDBusPendingCallWatcher(Bus.asyncCall(Eject, 60000));
                     QObject::connect(W2, &QDBusPendingCallWatcher::finished,
                                      [Poster, Disk, Fail, Done = std::move(Done)](QDBusPendingCallWatcher* W) mutable {
                                        W->deleteLater();
                                        if (W->isError())
                                          Fail(Done, W->error());
                                        else
                                          Poster->Post(std::move(Done), Disk, std::nullopt);
                                      });
                   });
}

// An installed object wins on each call. The built-in one is made by the first call that finds
// none, so the system bus is not opened here while a replacement is in place.
DiskArbitration& Disks()
{
  DiskArbitration* D = TheArbitration.load();
  if (D)
    return *D;
  static LinuxDiskArbitration TheSystem(QDBusConnection::systemBus());
  return TheSystem;
}

// Null brings back the built-in object. References obtained earlier from Disks() still point to
// the previous one.
void SetDiskArbitration(DiskArbitration* Arbitration)
{
  TheArbitration.store(Arbitration);
}

// Compares the disk with its whole disk after resolving aliases: /dev/sdb gives sdb and sdb, so
// true; /dev/sdb1 gives sdb1 and sdb, so false. A path outside /dev/ or an unknown disk is false
// too.
bool IsWholeDiskDeviceName(const QString& Path)
{
  if (!Path.startsWith(QLatin1String("/dev/")))
    return false;
  DiskArbitration& DA = Disks();
  const std::optional<QString> Disk = DA.DiskFromBSDName(Path.mid(5));
  if (!Disk)
    return false;
  const std::optional<QString> Whole = DA.WholeDisk(*Disk);
  return Whole && *Whole == *Disk;
}
