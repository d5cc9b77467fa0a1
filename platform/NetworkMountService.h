#pragma once
// The system's network-file-system mount service: one blocking call that mounts a
// share URL and answers with one status code (0 success, 17 already mounted,
// 60 server unreachable, 80 unknown user or bad password, other codes as errors).

#include <QString>
#include <optional>

struct NetworkMountOpenOptions
{
  std::optional<QString> UIOption; // "NoUI" or "ForceUI"
  std::optional<bool> Guest;
};

struct NetworkMountOptions
{
  std::optional<bool> MountAtMountDir; // true: mount on MountPath itself; false: in a folder inside it
  std::optional<qint32> MountFlags;    // 1: read-only
};

struct NetworkMountRequest
{
  // The share URL as text; the service parses it and refuses a text it cannot read (an SMB
  // URL may carry "DOMAIN;" in front of the server).
  QString URL;
  std::optional<QString> MountPath;
  std::optional<QString> User;
  std::optional<QString> Password;
  std::optional<NetworkMountOpenOptions> OpenOptions;
  std::optional<NetworkMountOptions> MountOptions;
};

class NetworkMountService
{
public:
  virtual ~NetworkMountService() = default;
  // Blocks until the mount is done or has failed; may run in any thread.
  virtual qint32 MountURLSync(const NetworkMountRequest& Request) = 0;
};

NetworkMountService& NetworkMounts();
void SetNetworkMountService(NetworkMountService* Service);

// Status codes the service answers with besides the ones above.
namespace NetworkMountStatus {
constexpr qint32 Success = 0;
constexpr qint32 AlreadyMounted = 17;
constexpr qint32 Unreachable = 60;
constexpr qint32 BadLogin = 80;
constexpr qint32 NotSupported = 45;       // no working mount helper for the scheme on this system
constexpr qint32 InvalidArgument = -3221; // a URL text that does not parse, or that the helper cannot use
constexpr qint32 NoSuchDirectory = -3201; // the mount folder is missing and cannot be made
constexpr qint32 MountFailed = -6602;     // the helper failed for another reason
} // namespace NetworkMountStatus
