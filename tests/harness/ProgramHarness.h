#pragma once
// Pieces that end-to-end tests of the whole program share: what an SSHFS mount needs,
// an SSHFS share of an sshd's data folder, a wait that keeps asking for status reports,
// and a sweep of the mounts left in a test's folder.

#include <QString>
#include <functional>

#include "core/vlk_networkshares.h"

class SshdServer;
class TVelkaro;

// Empty when sshfs, sshpass and /dev/fuse are there, else what is missing.
QString SSHFSFacilitiesMissing();

// An SSHFS share "Data" of Server's folder "data" with the user's password, mounted
// under MountFolder, one attempt, no delay, no request running.
TNetworkShare SSHFSShareOf(const SshdServer& Server, const QString& MountFolder);

// Waits while the GUI runs until Done holds, asking Form's status thread for a report
// now and then; the last value of Done.
bool WaitWithReports(TVelkaro& Form, const std::function<bool()>& Done, int TimeoutMS = 30000);

// Whatever is still mounted below Folder goes when the object goes, failed test or not.
struct MountSweeper
{
  QString Folder;
  ~MountSweeper();
};
