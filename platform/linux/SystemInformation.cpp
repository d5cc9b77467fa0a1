/*
 * Answers questions about the machine, the user and the program from kernel calls, the password
 * database, the os-release file and build constants. Nothing is cached, so each call asks its
 * source again. SystemInfo() hands out this implementation unless SetSystemInformation has stored
 * another; only the pointer is kept, so that object must outlive its use. ParseOSRelease takes
 * text instead of a path and so works on any os-release content.
 */
#include "platform/SystemInformation.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <atomic>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace {

// The first path that opens wins, even if its file is empty; if none opens, the result is empty
// too.
QByteArray ReadFirstFile(std::initializer_list<const char*> Paths)
{
  for (const char* P : Paths) {
    QFile F(QString::fromLatin1(P));
    if (F.open(QIODevice::ReadOnly))
      return F.readAll();
  }
  return QByteArray();
}

QString KernelRelease()
{
  utsname U{};
  return ::uname(&U) == 0 ? QString::fromUtf8(U.release) : QString();
}

class LinuxSystemInformation : public SystemInformation
{
public:
  // Counts configured processors, including those that are offline.
  std::int32_t ProcessorCount() override { return std::int32_t(get_nprocs_conf()); }
  std::uint64_t PhysicalMemory() override
  {
    struct sysinfo S
    {
    };
    // totalram is in units of mem_unit bytes; widening it before the multiplication keeps large
    // sizes from overflowing where long has 32 bits.
    return ::sysinfo(&S) == 0 ? std::uint64_t(S.totalram) * S.mem_unit : 0;
  }
  double SystemUptime() override
  {
    // The clock behind sysinfo's uptime, with its fractions.
    timespec T{};
    // CLOCK_BOOTTIME also counts the time spent suspended, which CLOCK_MONOTONIC leaves out.
    clock_gettime(CLOCK_BOOTTIME, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
  }
  QString OSVersionString() override
  {
    const QString Kernel = KernelRelease();
    return Kernel.isEmpty() ? QString() : QStringLiteral("Kernel ") + Kernel;
  }
  void OSVersion(std::int32_t& Major, std::int32_t& Minor, std::int32_t& Patch) override
  {
    Major = Minor = Patch = 0;
    // Only the first number is required, and a missing group converts to 0: "6.8.0-31-generic"
    // gives 6, 8, 0 and "6.8-rc1" also gives 6, 8, 0.
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(KernelRelease());
    if (M.hasMatch()) {
      Major = M.captured(1).toInt();
      Minor = M.captured(2).toInt();
      Patch = M.captured(3).toInt();
    }
  }
  QString HostName() override
  {
    char Buf[256] = {};
    // The last byte is withheld from the call, so the zeroed buffer stays terminated even if the
    // name is cut.
    return ::gethostname(Buf, sizeof Buf - 1) == 0 ? QString::fromUtf8(Buf) : QString();
  }
  QString UserName() override
  {
    const passwd* P = ::getpwuid(::geteuid());
    return P && P->pw_name ? QString::fromUtf8(P->pw_name) : QString();
  }
  QString FullUserName() override
  {
    const passwd* P = ::getpwuid(::geteuid());
    // The field is a comma-separated list with the full name first: "Test User,Room 5" gives "Test
    // User".
    return P && P->pw_gecos ? QString::fromUtf8(P->pw_gecos).section(u',', 0, 0) : QString();
  }
  QString InstalledOSName() override
  {
    const OSRelease R = ParseOSRelease(ReadFirstFile({"/etc/os-release", "/usr/lib/os-release"}));
    return !R.PrettyName.isEmpty() ? R.PrettyName : R.Name;
  }
  bool UsesMacReleaseNames() override { return false; }
  QString OSFamilyName() override { return QStringLiteral("Linux"); }
  QString WidgetSetName() override { return QGuiApplication::platformName(); }
  QString ExecutablePath() override { return QCoreApplication::applicationFilePath(); }
  TVersionResource VersionResource() override
  {
    // The build writes the version in; there is no resource of string values beyond it.
    TVersionResource R;
    R.Major = VELKARO_VERSION_MAJOR;
    R.Minor = VELKARO_VERSION_MINOR;
    R.Release = VELKARO_VERSION_PATCH;
    // toUShort gives 0 for a build text that is no number or is above 65535.
    R.Build = std::uint16_t(QByteArray(VELKARO_BUILD).toUShort());
    R.StringsRead = true;
    R.Strings.insert(QStringLiteral("ProductName"), QStringLiteral("Velkaro"));
    R.Strings.insert(QStringLiteral("ProductVersion"), QStringLiteral(VELKARO_VERSION));
    return R;
  }
};

LinuxSystemInformation TheSystemInfo;
std::atomic<SystemInformation*> TheInfo{nullptr};

QString Unquote(const QString& Raw)
{
  QString V = Raw.trimmed();
  // Single quotes keep their content literally, as in a shell; only double quotes have escapes to
  // undo.
  if (V.size() >= 2 && V.startsWith(u'\'') && V.endsWith(u'\''))
    return V.mid(1, V.size() - 2);
  if (V.size() >= 2 && V.startsWith(u'"') && V.endsWith(u'"')) {
    V = V.mid(1, V.size() - 2);
    QString Out;
    for (qsizetype I = 0; I < V.size(); ++I) {
      // A backslash is dropped only before a double quote, backslash, dollar sign or backtick: \$5
      // becomes $5, while \n stays two characters.
      if (V[I] == u'\\' && I + 1 < V.size() && QStringLiteral("\"\\$`").contains(V[I + 1]))
        ++I;
      Out += V[I];
    }
    return Out;
  }
  return V;
}

} // namespace

SystemInformation& SystemInfo()
{
  SystemInformation* I = TheInfo.load();
  return I ? *I : TheSystemInfo;
}

void SetSystemInformation(SystemInformation* Info)
{
  TheInfo.store(Info);
}

OSRelease ParseOSRelease(const QByteArray& Text)
{
  OSRelease R;
  for (const QString& Line : QString::fromUtf8(Text).split(u'\n')) {
    const QString L = Line.trimmed();
    if (L.isEmpty() || L.startsWith(u'#'))
      continue;
    const qsizetype Eq = L.indexOf(u'=');
    // Skips lines without an equals sign (-1) and lines with nothing before it (0).
    if (Eq <= 0)
      continue;
    const QString Key = L.left(Eq);
    const QString Value = Unquote(L.mid(Eq + 1));
    // A key that occurs twice keeps its last value, as when a shell reads the file.
    if (Key == QLatin1String("NAME"))
      R.Name = Value;
    else if (Key == QLatin1String("PRETTY_NAME"))
      R.PrettyName = Value;
    else if (Key == QLatin1String("VERSION_ID"))
      R.VersionID = Value;
  }
  return R;
}
