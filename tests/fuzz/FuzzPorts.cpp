/*
 * Cuts a fuzz target off from the system: sealing makes a private folder, points the environment
 * at it and installs four static ports that answer without touching anything outside. Sealing must
 * come first, since the file helper writes into that folder. For each input a target sets the tool
 * outputs, which the process runner then hands out call by call under a lock. A property that
 * fails ends the process.
 */
#include "FuzzPorts.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/MountTable.h"
#include "platform/ProcessRunner.h"
#include "platform/ProcessStarter.h"
#include "platform/SystemLog.h"

namespace {

QString Folder;

class ToolOutputs : public ProcessRunner
{
public:
  ProcessResult Run(const QString&, const QStringList&, int) override { return Next(); }
  ProcessResult RunWithEnvironment(const QString&, const QStringList&, const QMap<QString, QString>&, int) override
  {
    return Next();
  }
  void Set(const QList<QString>& Outputs, int ExitCode)
  {
    QMutexLocker L(&FLock);
    FOutputs = Outputs;
    FExitCode = ExitCode;
    // Back to the first output, so what an earlier operation consumed does not matter.
    FNext = 0;
  }

private:
  ProcessResult Next()
  {
    QMutexLocker L(&FLock);
    ProcessResult R;
    R.Started = true;
    R.ExitCode = FExitCode;
    if (!FOutputs.isEmpty())
      R.Output = FOutputs.at(qMin(FNext++, FOutputs.size() - 1));
    return R;
  }
  QMutex FLock;
  QList<QString> FOutputs;
  int FExitCode = 0;
  qsizetype FNext = 0;
};

class NoStarts : public ProcessStarter
{
public:
  bool Start(const QString&, const QStringList&, const QMap<QString, QString>&, qint64*) override { return false; }
};

class NoMounts : public MountTable
{
public:
  QList<MountEntry> Read() override { return {}; }
};

class NoSystemLog : public SystemLog
{
public:
  void Write(const QString&) override {}
};

ToolOutputs TheOutputs;
NoStarts TheStarter;
NoMounts TheMounts;
NoSystemLog TheLog;

} // namespace

void SealFuzzEnvironment()
{
  const char* Tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. It is read here, before the loop below overwrites it.
  QByteArray Template = QByteArray(Tmp && *Tmp ? Tmp : "/tmp") + "/velkaro-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place and returns a pointer into Template, which therefore has to
  // stay alive while Made is used.
  const char* Made = ::mkdtemp(Template.data());
  if (!Made) {
    std::perror("mkdtemp");
    std::abort();
  }
  Folder = QString::fromLocal8Bit(Made);
  // Folder was constructed before this registration, so at exit the handler runs before Folder is
  // destroyed.
  std::atexit([] { QDir(Folder).removeRecursively(); });
  const QByteArray F = Made;
  for (const char* Name : {"HOME", "TMPDIR"})
    ::setenv(Name, F.constData(), 1);
  ::setenv("XDG_CONFIG_HOME", (F + "/config").constData(), 1);
  ::setenv("XDG_DATA_HOME", (F + "/data").constData(), 1);
  ::setenv("XDG_RUNTIME_DIR", F.constData(), 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  SetProcessRunner(&TheOutputs);
  SetProcessStarter(&TheStarter);
  SetMountTable(&TheMounts);
  SetSystemLog(&TheLog);
}

QString FuzzFolder()
{
  return Folder;
}

void SetToolOutputs(const QList<QString>& Outputs, int ExitCode)
{
  TheOutputs.Set(Outputs, ExitCode);
}

QByteArray InputBytes(const uint8_t* Data, size_t Size)
{
  return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
}

QList<QString> InputParts(const uint8_t* Data, size_t Size, int MaxParts)
{
  QList<QString> Parts;
  for (const QByteArray& P : InputBytes(Data, Size).split('\0')) {
    // Further parts are dropped, not joined to the last: "a", "b" and "c" with MaxParts 2 give "a"
    // and "b". Empty input gives one empty part.
    if (Parts.size() == MaxParts)
      break;
    Parts << QString::fromUtf8(P);
  }
  return Parts;
}

QString WriteFuzzFile(const QString& Name, const QByteArray& Data)
{
  const QString Path = Folder + u'/' + Name;
  QFile F(Path);
  // Truncating keeps the tail of a longer earlier input out of this one. The file is closed on
  // return, before the caller opens the path.
  if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Data) != Data.size())
    FuzzCheck(false, "the private folder takes the input file");
  return Path;
}

void FuzzCheck(bool Holds, const char* What)
{
  if (Holds)
    return;
  std::fprintf(stderr, "fuzz property broken: %s\n", What);
  // An abort is what the fuzzer reports as a crash, keeping the input that caused it.
  std::abort();
}
