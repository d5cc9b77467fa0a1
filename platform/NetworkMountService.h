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

// The parts the URL text was made of, as the share gave them (nothing encoded). A service
// that builds its own address uses these, so that no field can spill into another part.
struct NetworkMountAddress
{
  QString Scheme;  // "smb", "afp", "nfs", "http", "https" or "ftp"
  QString Domain;  // SMB only
  QString Server;  // as typed; may carry ":port"
  qint32 Port = 0; // 0: none
  QString Path;    // begins with "/"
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
  std::optional<NetworkMountAddress> Address;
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

// Which form of the service this session gets: the desktop's user-level mount service
// (GVfs) where the session has it, else the mount helpers, which need root.
enum class NetworkMountRoute { GVfs, Helpers };
struct NetworkMountRouteChoice
{
  NetworkMountRoute Route = NetworkMountRoute::Helpers;
  QString Reason; // one line for the start-up log
};
// Decided once, on the first call; later calls answer the same.
const NetworkMountRouteChoice& ChosenNetworkMountRoute();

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
constexpr qint32 Cancelled = 89;          // the login was cancelled, or the program quit meanwhile
constexpr qint32 GuestNotAllowed = 549;   // the server refused a guest login
constexpr qint32 ShareNotAvailable = -6003;
constexpr qint32 GuestNotSupported = -6004;
constexpr qint32 InternalError = -6600;
} // namespace NetworkMountStatus
