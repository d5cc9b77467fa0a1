#include "platform/MountTable.h"

#include "platform/WholeFile.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QVarLengthArray>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/linux/MountTableLinux.h"

namespace {

constexpr auto ProcSuperMagic = 0x9fa0;

// The status thread reads the table every pass, mostly to find it as it was. The kernel
// flags a change of it through poll's exceptional condition on every open descriptor of
// it, so until then the entries parsed last are what a fresh read would give (but for the
// paths of mount points below a renamed folder).
class LinuxMountTable : public MountTable
{
public:
  ~LinuxMountTable() override
  {
    Close();
    if (FProcessFd >= 0)
      ::close(FProcessFd);
  }

  QList<MountEntry> Read() override { return Load(true); }
  QList<MountEntry> Current() override { return Load(false); }

private:
  QList<MountEntry> Load(bool Fresh)
  {
    QMutexLocker L(&FLock);
    // Asked first in any case: it takes the kernel's notice.
    if (!Unchanged() || Fresh) {
      FValid = false;
      if (FFd < 0) // no table to follow (no /proc): read it as it comes
        return ReadMountInfoFile();
      const QByteArray Text = ReadWholeDescriptor(FFd);
      FEntries = ParseMountInfo(Text);
      FValid = !Text.isEmpty(); // a failed read is tried again next time
    }
    return FEntries;
  }

  // Whether the entries parsed last still hold. /proc/self names the main thread's table,
  // which a call of unshare or setns can swap for another: that counts as a change.
  bool Unchanged()
  {
    const QByteArray Namespace = CurrentNamespace();
    if (FFd >= 0 && (Namespace.isEmpty() || Namespace != FNamespace))
      Close();
    if (FFd < 0) {
      FFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
      struct statfs FS
      {
      };
      // Only the kernel's own table signals changes; anything else is read every time.
      if (FFd >= 0 && (Namespace.isEmpty() || ::fstatfs(FFd, &FS) != 0 || FS.f_type != ProcSuperMagic))
        Close();
      FNamespace = Namespace;
      return false;
    }
    if (!FValid)
      return false;
    pollfd P{FFd, POLLPRI, 0};
    return ::poll(&P, 1, 0) >= 0 && (P.revents & (POLLPRI | POLLERR | POLLNVAL)) == 0;
  }

  // "mnt:[4026531841]", through the process's folder kept open: a fraction of the cost of
  // a look-up of the whole path. Empty when it cannot be told.
  QByteArray CurrentNamespace()
  {
    if (FProcessFd < 0)
      FProcessFd = ::open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC);
    char Link[64];
    const ssize_t N = FProcessFd < 0 ? -1 : ::readlinkat(FProcessFd, "ns/mnt", Link, sizeof Link);
    return N > 0 && N < ssize_t(sizeof Link) ? QByteArray(Link, N) : QByteArray();
  }

  void Close()
  {
    if (FFd >= 0)
      ::close(FFd);
    FFd = -1;
    FValid = false;
  }

  QMutex FLock;
  int FFd = -1;
  int FProcessFd = -1;
  QByteArray FNamespace;
  bool FValid = false;
  QList<MountEntry> FEntries;
};

std::atomic<MountTable*> TheTable{nullptr};

// Per-mount options and the statvfs flag each one sets.
quint64 FlagsFromOptions(const QString& Options)
{
  static const QHash<QString, quint64> Known = {
      {QStringLiteral("ro"), 1},         {QStringLiteral("nosuid"), 2},        {QStringLiteral("nodev"), 4},
      {QStringLiteral("noexec"), 8},     {QStringLiteral("sync"), 16},         {QStringLiteral("mand"), 64},
      {QStringLiteral("noatime"), 1024}, {QStringLiteral("nodiratime"), 2048}, {QStringLiteral("relatime"), 4096},
  };
  quint64 Flags = 0;
  for (const QString& O : Options.split(u',', Qt::SkipEmptyParts))
    Flags |= Known.value(O, 0);
  return Flags;
}

} // namespace

std::unique_ptr<MountTable> MakeLinuxMountTable()
{
  return std::make_unique<LinuxMountTable>();
}

MountTable& Mounts()
{
  MountTable* T = TheTable.load();
  if (T)
    return *T;
  // Never destroyed: a thread may still read it while the program ends.
  static LinuxMountTable* TheSystemTable = new LinuxMountTable;
  return *TheSystemTable;
}

void SetMountTable(MountTable* Table)
{
  TheTable.store(Table);
}

QString DecodeMountEscapes(QByteArrayView Field)
{
  if (!Field.contains('\\'))
    return QString::fromUtf8(Field);
  QByteArray Out;
  Out.reserve(Field.size());
  for (qsizetype i = 0; i < Field.size(); ++i) {
    const char C = Field[i];
    if (C == '\\' && Field.size() - i >= 4) {
      const char A = Field[i + 1], B = Field[i + 2], D = Field[i + 3];
      if (A >= '0' && A <= '3' && B >= '0' && B <= '7' && D >= '0' && D <= '7') {
        Out += char(((A - '0') << 6) | ((B - '0') << 3) | (D - '0'));
        i += 3;
        continue;
      }
    }
    Out += C;
  }
  return QString::fromUtf8(Out);
}

QString ProgramFSTypeName(const QString& KernelType)
{
  static const QHash<QString, QString> Names = {
      {QStringLiteral("cifs"), QStringLiteral("smbfs")},
      {QStringLiteral("smb3"), QStringLiteral("smbfs")},
      {QStringLiteral("nfs"), QStringLiteral("nfs")},
      {QStringLiteral("nfs4"), QStringLiteral("nfs")},
      {QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs")},
      {QStringLiteral("davfs"), QStringLiteral("webdav")},
      {QStringLiteral("fuse.davfs"), QStringLiteral("webdav")},
      {QStringLiteral("fuse.curlftpfs"), QStringLiteral("ftp")},
      {QStringLiteral("afpfs"), QStringLiteral("afpfs")},
  };
  return Names.value(KernelType, KernelType);
}

bool IsNetworkFSType(const QString& KernelType)
{
  static const QStringList Network = {
      QStringLiteral("cifs"),        QStringLiteral("smb3"),          QStringLiteral("smbfs"),
      QStringLiteral("nfs"),         QStringLiteral("nfs4"),          QStringLiteral("fuse.sshfs"),
      QStringLiteral("davfs"),       QStringLiteral("fuse.davfs"),    QStringLiteral("fuse.curlftpfs"),
      QStringLiteral("afpfs"),       QStringLiteral("fuse.smbnetfs"), QStringLiteral("fuse.afpfs"),
      QStringLiteral("9p"),          QStringLiteral("ceph"),          QStringLiteral("glusterfs"),
      QStringLiteral("fuse.rclone"),
  };
  return Network.contains(KernelType);
}

QList<MountEntry> ParseMountInfo(const QByteArray& Text)
{
  // <id> <parent> <major:minor> <root> <mount point> <options> [optional fields...] - <type> <source> <super options>
  // Every pass of the status thread reads the whole table: the fields are looked at where
  // they are, without a copy of each line and field.
  QList<MountEntry> Entries;
  QVarLengthArray<QByteArrayView, 16> F;
  for (qsizetype Start = 0; Start < Text.size();) {
    qsizetype End = Text.indexOf('\n', Start);
    if (End < 0)
      End = Text.size();
    const QByteArrayView Line(Text.constData() + Start, End - Start);
    Start = End + 1;
    F.clear();
    for (qsizetype At = 0; At <= Line.size();) {
      qsizetype Blank = Line.indexOf(' ', At);
      if (Blank < 0)
        Blank = Line.size();
      F.append(Line.sliced(At, Blank - At));
      At = Blank + 1;
    }
    if (F.size() < 10)
      continue;
    int Dash = -1;
    for (int i = 6; i < F.size(); ++i)
      if (F[i] == "-") {
        Dash = i;
        break;
      }
    if (Dash < 0 || Dash + 2 >= F.size())
      continue;
    MountEntry E;
    E.MountPoint = DecodeMountEscapes(F[4]);
    E.Options = QString::fromUtf8(F[5]);
    E.DeviceNumber = QString::fromUtf8(F[2]);
    E.MountID = F[0].toLongLong();
    E.KernelFSType = DecodeMountEscapes(F[Dash + 1]);
    E.From = DecodeMountEscapes(F[Dash + 2]);
    E.FSType = ProgramFSTypeName(E.KernelFSType);
    E.Local = !IsNetworkFSType(E.KernelFSType);
    // davfs2 on FUSE shows the plain type "fuse", with the share's URL as its source.
    if (E.KernelFSType == QLatin1String("fuse") &&
        (E.From.startsWith(QLatin1String("http://")) || E.From.startsWith(QLatin1String("https://")))) {
      E.FSType = QStringLiteral("webdav");
      E.Local = false;
    }
    E.Flags = FlagsFromOptions(E.Options);
    Entries << E;
  }
  return Entries;
}

bool BlockDeviceRemovable(const QString& Device)
{
  if (!Device.startsWith(QLatin1String("/dev/")))
    return false;
  // Only a plain kernel name makes a /sys path.
  const QString Name = Device.mid(5);
  if (Name.isEmpty() || Name.size() > 64)
    return false;
  for (const QChar C : Name)
    if (!(C.isLetterOrNumber() && C.unicode() < 128))
      return false;
  const QByteArray Base = "/sys/class/block/" + Name.toLatin1();
  // A partition has no flag of its own; its disk is the folder above it.
  for (const char* Flag : {"/removable", "/../removable"}) {
    const QByteArray Text = ReadWholeFile(Base + Flag).trimmed();
    if (!Text.isEmpty())
      return Text == "1";
  }
  return false;
}

bool IsVolumeEntry(const MountEntry& E, bool (*Removable)(const QString& Device))
{
  const QString& T = E.KernelFSType;
  // The desktop's own FUSE folders: GVfs's (its mounts are listed one by one from the
  // daemon) and the document portal's.
  if (T == QLatin1String("fuse.gvfsd-fuse") || T == QLatin1String("fuse.portal"))
    return false;
  if (!E.Local || IsNetworkFSType(T))
    return true;
  if (T == QLatin1String("fuse") || T == QLatin1String("fuseblk") || T.startsWith(QLatin1String("fuse.")))
    return true;
  for (const char* Root : {"/media/", "/run/media/"})
    if (E.MountPoint.startsWith(QLatin1String(Root)))
      return true;
  return Removable && Removable(E.From);
}

bool IsVolumeEntry(const MountEntry& Entry)
{
  return IsVolumeEntry(Entry, BlockDeviceRemovable);
}

QList<MountEntry> ReadMountInfoFile(const QString& Path)
{
  return ParseMountInfo(ReadWholeFile(QFile::encodeName(Path)));
}
