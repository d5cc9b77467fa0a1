#pragma once
// Recording stand-ins for the system log, the process starter and the mount table.

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include "platform/GVfsMounts.h"
#include "platform/MountTable.h"
#include "platform/ProcessStarter.h"
#include "platform/SystemLog.h"

class FakeSystemLog : public SystemLog
{
public:
  FakeSystemLog() { SetSystemLog(this); }
  ~FakeSystemLog() override { SetSystemLog(nullptr); }
  void Write(const QString& Text) override
  {
    QMutexLocker L(&FLock);
    FLines << Text;
  }
  QStringList Lines() const
  {
    QMutexLocker L(&FLock);
    return FLines;
  }

private:
  mutable QMutex FLock;
  QStringList FLines;
};

class FakeProcessStarter : public ProcessStarter
{
public:
  struct StartCall
  {
    QString Program;
    QStringList Arguments;
    QMap<QString, QString> Environment;
  };
  FakeProcessStarter() { SetProcessStarter(this); }
  ~FakeProcessStarter() override { SetProcessStarter(nullptr); }
  bool Start(const QString& Program, const QStringList& Arguments, const QMap<QString, QString>& Environment,
             qint64* PID) override
  {
    QMutexLocker L(&FLock);
    FStarts << StartCall{Program, Arguments, Environment};
    // The PID is written even when Succeeds is false, and NextPID does not advance: two starts
    // both report 4242 unless the test changes it.
    if (PID)
      *PID = NextPID;
    return Succeeds;
  }
  using Starts = QList<StartCall>;
  Starts Started() const
  {
    QMutexLocker L(&FLock);
    return FStarts;
  }
  bool Succeeds = true;
  qint64 NextPID = 4242;

private:
  mutable QMutex FLock;
  Starts FStarts;
};

// The session's GVfs mounts, as a test sets them.
class FakeGVfsMounts : public GVfsMountList
{
public:
  FakeGVfsMounts() { SetGVfsMounts(this); }
  ~FakeGVfsMounts() override { SetGVfsMounts(nullptr); }
  QList<GVfsMount> Read() override
  {
    QMutexLocker L(&FLock);
    ++FReads;
    return FMounts;
  }
  void SetMounts(const QList<GVfsMount>& Mounts)
  {
    QMutexLocker L(&FLock);
    FMounts = Mounts;
  }
  int Reads() const
  {
    QMutexLocker L(&FLock);
    return FReads;
  }

private:
  mutable QMutex FLock;
  QList<GVfsMount> FMounts;
  int FReads = 0;
};

// The kernel's table as a test sets it; the session's GVfs mounts are faked with it, so
// that no test sees the mounts of the session it runs in.
class FakeMountTable : public MountTable
{
public:
  FakeMountTable() { SetMountTable(this); }
  ~FakeMountTable() override { SetMountTable(nullptr); }
  QList<MountEntry> Read() override
  {
    QMutexLocker L(&FLock);
    return FEntries;
  }
  void SetEntries(const QList<MountEntry>& Entries)
  {
    QMutexLocker L(&FLock);
    FEntries = Entries;
  }
  // Adds an entry the way the kernel table would show it.
  void Add(const QString& From, const QString& MountPoint, const QString& KernelType,
           const QString& Options = QStringLiteral("rw,nosuid,nodev,relatime"))
  {
    const QByteArray Line = QStringLiteral("1 1 0:1 / %1 %2 - %3 %4 rw\n")
                                .arg(Escape(MountPoint), Options, KernelType, Escape(From))
                                .toUtf8();
    QMutexLocker L(&FLock);
    FEntries += ParseMountInfo(Line);
  }

  FakeGVfsMounts GVfs;

private:
  static QString Escape(QString S)
  {
    return S.replace(u'\\', QStringLiteral("\\134")).replace(u' ', QStringLiteral("\\040"));
  }
  mutable QMutex FLock;
  QList<MountEntry> FEntries;
};
