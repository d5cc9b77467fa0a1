#pragma once
// Disks by their kernel names: whole disk, removable media, unmount and eject.
// Requests are asynchronous; each completion runs later on the event loop of the
// thread that made the request.

#include <QString>
#include <functional>
#include <optional>

// Return codes of a refused request, as the disk arbitration service numbers them.
namespace DAReturn {
constexpr quint32 Success = 0;
constexpr quint32 Error = 0xF8DA0001;
constexpr quint32 Busy = 0xF8DA0002;
constexpr quint32 BadArgument = 0xF8DA0003;
constexpr quint32 ExclusiveAccess = 0xF8DA0004;
constexpr quint32 NoResources = 0xF8DA0005;
constexpr quint32 NotFound = 0xF8DA0006;
constexpr quint32 NotMounted = 0xF8DA0007;
constexpr quint32 NotPermitted = 0xF8DA0008;
constexpr quint32 NotPrivileged = 0xF8DA0009;
constexpr quint32 NotReady = 0xF8DA000A;
constexpr quint32 NotWritable = 0xF8DA000B;
constexpr quint32 Unsupported = 0xF8DA000C;
} // namespace DAReturn

// Who refused a request, and why. A completion without a dissenter means success.
struct DADissenter
{
  quint32 Status = DAReturn::Error;
  QString Detail; // the system's own words, for diagnostics only
};

enum class DAUnmountOption { Default = 0, Whole = 1, Force = 2, WholeForce = 3 };

class DiskArbitration
{
public:
  // Disk is the kernel name of the disk the completion concerns ("sdb", "sdb1").
  // Dissenter is null on success and only valid during the call.
  using Completion = std::function<void(const QString& Disk, const DADissenter* Dissenter)>;

  virtual ~DiskArbitration() = default;
  // The kernel name of the disk object for BSDName (a name under /dev, such as "sdb1" or
  // "mapper/x"); nothing when there is no such disk.
  virtual std::optional<QString> DiskFromBSDName(const QString& BSDName) = 0;
  // The whole disk that Disk belongs to (Disk itself for a whole disk); nothing when unknown.
  virtual std::optional<QString> WholeDisk(const QString& Disk) = 0;
  // Whether Disk's media is removable; nothing when Disk cannot be described.
  virtual std::optional<bool> MediaRemovable(const QString& Disk) = 0;
  // Unmounts the volume Disk, or with Whole every volume of Disk's whole disk.
  virtual void Unmount(const QString& Disk, DAUnmountOption Options, Completion Done) = 0;
  // Ejects the whole disk Disk.
  virtual void Eject(const QString& Disk, Completion Done) = 0;
};

// The disk service every unit uses; tests replace it.
DiskArbitration& Disks();
// Installs Arbitration (not owned); nullptr restores the system's.
void SetDiskArbitration(DiskArbitration* Arbitration);

// Whether Path ("/dev/" + a kernel name) names a whole disk that the disk service knows:
// the only names worth an eject request.
bool IsWholeDiskDeviceName(const QString& Path);
