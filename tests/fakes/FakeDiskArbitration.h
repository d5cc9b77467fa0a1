/*
 * Answers disk queries from a table filled by AddDisk and lets unmount and eject requests end as
 * the test chose. A disk's handle is its own name, so DiskFromBSDName, WholeDisk and
 * MediaRemovable share one lookup key, and an unknown name gives no value. Requests are logged at
 * once, while their completions need a running event loop.
 */
#pragma once
// A disk service with a table of disks and scripted answers; records every request.
// Completions arrive on the next pass of the event loop, as the real ones do.

#include <QMap>
#include <QStringList>
#include <QTimer>

#include "platform/DiskArbitration.h"

class FakeDiskArbitration : public DiskArbitration
{
public:
  struct Disk
  {
    QString Whole;
    bool Removable = false;
  };
  FakeDiskArbitration() { SetDiskArbitration(this); }
  ~FakeDiskArbitration() override { SetDiskArbitration(nullptr); }

  // Adds a whole disk and its partitions ("sdb", {"sdb1", "sdb2"}).
  void AddDisk(const QString& Whole, const QStringList& Partitions, bool Removable)
  {
    // The whole disk is an entry of its own too: with the example above, sdb, sdb1 and sdb2 all
    // answer sdb as their whole disk.
    FDisks[Whole] = Disk{Whole, Removable};
    for (const QString& P : Partitions)
      FDisks[P] = Disk{Whole, Removable};
  }

  std::optional<QString> DiskFromBSDName(const QString& BSDName) override
  {
    if (!FDisks.contains(BSDName))
      return std::nullopt;
    return BSDName;
  }
  std::optional<QString> WholeDisk(const QString& D) override
  {
    if (!FDisks.contains(D))
      return std::nullopt;
    return FDisks[D].Whole;
  }
  std::optional<bool> MediaRemovable(const QString& D) override
  {
    if (!FDisks.contains(D))
      return std::nullopt;
    return FDisks[D].Removable;
  }
  void Unmount(const QString& D, DAUnmountOption Options, Completion Done) override
  {
    Requests << QStringLiteral("unmount %1 %2").arg(D, OptionName(Options));
    // The status is taken now, so a change to UnmountStatus before the completion runs has no
    // effect on it. The disk table is neither consulted nor changed.
    Answer(D, UnmountStatus.value(D, DAReturn::Success), std::move(Done));
  }
  void Eject(const QString& D, Completion Done) override
  {
    Requests << QStringLiteral("eject %1").arg(D);
    Answer(D, EjectStatus.value(D, DAReturn::Success), std::move(Done));
  }

  QStringList Requests;
  QMap<QString, quint32> UnmountStatus; // by disk; missing means success
  QMap<QString, quint32> EjectStatus;

private:
  static QString OptionName(DAUnmountOption O)
  {
    switch (O) {
    case DAUnmountOption::Default:
      return QStringLiteral("default");
    case DAUnmountOption::Whole:
      return QStringLiteral("whole");
    case DAUnmountOption::Force:
      return QStringLiteral("force");
    case DAUnmountOption::WholeForce:
      return QStringLiteral("whole+force");
    }
    return QString();
  }
  void Answer(const QString& D, quint32 Status, Completion Done)
  {
    QTimer::singleShot(0, [D, Status, Done = std::move(Done)]() {
      if (Status == DAReturn::Success) {
        Done(D, nullptr);
      } else {
        // Lives only during the call, so Done must not keep the pointer.
        const DADissenter Dis{Status, QString()};
        Done(D, &Dis);
      }
    });
  }
  QMap<QString, Disk> FDisks;
};
